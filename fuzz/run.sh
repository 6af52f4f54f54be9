#!/usr/bin/env bash
# Runs one fuzz target on its seed corpus: fuzz/run.sh <target> [seconds] [cpu]
# New inputs go to build-fuzz/corpus/<target> (not committed); crashes, leaks
# and timeouts are written to build-fuzz/findings/<target>/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
target="$1"
seconds="${2:-1200}"
cpu="${3:-1}"
work="$root/build-fuzz/corpus/$target"
findings="$root/build-fuzz/findings/$target"
mkdir -p "$work" "$findings"
seeds=("$root/fuzz/corpus/$target")
# The program's path reads the loader's files too: their seeds are its seeds.
if [[ "$target" == convert ]]; then seeds+=("$root/fuzz/corpus/load_audio"); fi
# -timeout catches hangs,
# -rss_limit_mb runaway allocations.
exec taskset -c "$cpu" "$root/build-fuzz/fuzz/fuzz_$target" "$work" "${seeds[@]}" \
    -max_total_time="$seconds" -rss_limit_mb=4096 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$findings/"
