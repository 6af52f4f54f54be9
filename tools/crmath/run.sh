#!/usr/bin/env bash
# Builds and runs the exhaustive checker of the core's correctly rounded float
# functions (all 2^32 inputs of each; several minutes on two cores).
#
#   tools/crmath/run.sh [crmath_check options]     e.g. --threads 2 --hard /tmp/hard.txt
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
need=()
for package in g++ cmake pkg-config libmpfr-dev; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || need+=("$package")
done
if [ ${#need[@]} -gt 0 ]; then
    sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}"
fi
build="$root/build-crmath-check"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --parallel 2 >/dev/null
exec "$build/crmath_check" "$@"
