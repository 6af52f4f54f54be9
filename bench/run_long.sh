#!/usr/bin/env bash
# Whole-program benchmark on long recordings: a 6-minute, a 60-minute and a
# 180-minute MP3 of rendered piano music (made once into bench/data/; the
# 180-minute one is the 60-minute one three times over), each converted
# several times. Prints the median wall time, the real-time factor, the peak
# memory, the time of each stage, and the time ffmpeg needs just to decode the
# file; at the end, a table of wall time and peak memory for 60 and 180
# minutes with their ratios, which show whether time grows in proportion to
# the length and memory does not grow with it.
#
#   bench/run_long.sh [RUNS]        (default 5 runs)
#
# Each file is measured in both modes (the default and --precise), and each
# mode twice: with one analysis thread (TONEWRIGHT_THREADS=1),
# pinned with ffmpeg's decoder to one core (BENCH_CPU, default 0), and with
# two analysis threads (TONEWRIGHT_THREADS=2), unpinned, against ffmpeg on the
# same cores. The per-stage times (stage_times, which holds the whole clip in
# memory) are left out for the 180-minute file. The builds use every core.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
runs="${1:-5}"
data="$root/bench/data"
soundfont=/usr/share/sounds/sf2/FluidR3_GM.sf2

need=()
command -v fluidsynth >/dev/null || need+=(fluidsynth)
[ -f "$soundfont" ] || need+=(fluid-soundfont-gm)
command -v ffmpeg >/dev/null || need+=(ffmpeg)
command -v python3 >/dev/null || need+=(python3)
if [ ${#need[@]} -gt 0 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

mkdir -p "$data"
if [ ! -f "$data/long60.mp3" ]; then
    echo "Rendering the 60-minute recording (once)..." >&2
    python3 "$root/bench/make_score.py" 60 "$data/long60.mid"
    fluidsynth -q -ni -g 0.7 -r 44100 -F "$data/long60.wav" "$soundfont" "$data/long60.mid" >/dev/null
    ffmpeg -v error -y -i "$data/long60.wav" -t 3600 -ac 2 -b:a 160k "$data/long60.mp3"
    rm -f "$data/long60.wav"
fi
if [ ! -f "$data/long6.mp3" ]; then
    ffmpeg -v error -y -i "$data/long60.mp3" -t 360 -c copy "$data/long6.mp3"
fi
if [ ! -f "$data/long180.mp3" ]; then
    list="$data/long180.txt"
    printf "file 'long60.mp3'\n%.0s" 1 2 3 >"$list"
    ffmpeg -v error -y -f concat -safe 0 -i "$list" -c copy "$data/long180.mp3"
    rm -f "$list"
fi

# The benchmarks are built without sanitizers and without the tests.
cmake -S "$root" -B "$root/build-bench" -DCMAKE_BUILD_TYPE=Release -DTONEWRIGHT_BENCH=ON \
    -DTONEWRIGHT_TESTS=OFF >/dev/null
cmake --build "$root/build-bench" --parallel "$(nproc)" >/dev/null

pin=()
command -v taskset >/dev/null && pin=(taskset -c "${BENCH_CPU:-0}")

# measure LABEL THREADS PIN...: ffmpeg's decode floor, the whole program and
# its stages, in $mode, with the given analysis threads ("" for the default)
# and pinning.
measure() {
    local label="$1" threads="$2"
    shift 2
    local mode_option=()
    [ "$mode" = precise ] && mode_option=(--precise)
    local run=("$@")
    local env=(env -u TONEWRIGHT_THREADS)
    [ -n "$threads" ] && env=(env "TONEWRIGHT_THREADS=$threads")
    read -r ff_median _ ff_cpu ff_all < <(python3 "$root/bench/measure.py" "$runs" \
        "${run[@]}" ffmpeg -v error -i "$mp3" -f null -)
    read -r tw_median tw_peak tw_cpu tw_all < <("${env[@]}" python3 "$root/bench/measure.py" \
        "$runs" "${run[@]}" "$root/build-bench/tonewright" -q "$mp3" -o /tmp/tonewright-bench.mid \
        --json /tmp/tonewright-bench.json "${mode_option[@]}")
    summary+=("$name $mode $threads $tw_median $tw_cpu $tw_peak")
    echo "-- $mode, $label"
    echo "ffmpeg decode only : median ${ff_median} s wall, ${ff_cpu} s CPU  (runs: $ff_all)"
    echo "tonewright         : median ${tw_median} s wall, ${tw_cpu} s CPU  (runs: $tw_all)"
    python3 - "$seconds" "$tw_median" "$tw_peak" "$ff_median" <<'PY'
import sys
audio, wall, peak, floor = map(float, sys.argv[1:])
clip_mb = audio * 44100 * 4 / 2**20
print(f"real-time factor   : {audio / wall:.0f}x  (decode floor alone: {audio / floor:.0f}x); "
      f"{wall / floor:.2f}x the decode floor")
print(f"peak memory        : {peak:.0f} MB  ({peak / clip_mb:.2f}x the clip's {clip_mb:.0f} MB of floats)")
PY
    if [ "$name" != long180 ]; then
        "${env[@]}" "${run[@]}" "$root/build-bench/bench/stage_times" "${mode_option[@]}" "$mp3"
    fi
    sha256sum /tmp/tonewright-bench.mid /tmp/tonewright-bench.json | sed "s|/tmp/tonewright-bench|$name.$mode|"
}

summary=()
for name in long6 long60 long180; do
    mp3="$data/$name.mp3"
    seconds=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$mp3")
    echo "== $name.mp3: $seconds s of audio, $runs runs; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
    for mode in default precise; do
        measure "one analysis thread, one core" 1 "${pin[@]}"
        measure "two analysis threads, all cores" 2
    done
done

echo "== 60 against 180 minutes (median wall and CPU time, peak memory); load after: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%s\n' "${summary[@]}" | python3 -c '
import sys
rows = {}
for line in sys.stdin:
    name, mode, threads, wall, cpu, peak = line.split()
    rows[(name, mode, threads)] = (float(wall), float(cpu), float(peak))
print("| mode | threads | 60 min | 180 min | wall ratio | CPU ratio | memory ratio |")
print("|---|---|---|---|---|---|---|")
for mode in ("default", "precise"):
    for threads in ("1", "2"):
        w60, c60, p60 = rows[("long60", mode, threads)]
        w180, c180, p180 = rows[("long180", mode, threads)]
        print(f"| {mode} | {threads} | {w60:.1f} s ({c60:.1f} s CPU), {p60:.0f} MB "
              f"| {w180:.1f} s ({c180:.1f} s CPU), {p180:.0f} MB "
              f"| {w180 / w60:.2f}x | {c180 / c60:.2f}x | {p180 / p60:.2f}x |")
'

