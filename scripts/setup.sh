# Shared by scripts/run and scripts/test: install what is missing, then
# configure and build what is out of date. Sourced, not run.

tonewright_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

tonewright_packages=(g++ cmake pkg-config libavformat-dev libavcodec-dev libavutil-dev
                     libgtest-dev libgmock-dev libbenchmark-dev)

tonewright_install_missing() {
    local missing=()
    local package
    for package in "${tonewright_packages[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}" >&2
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq >&2
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
        "${missing[@]}" >&2
}

# tonewright_build DIR [CMAKE OPTIONS...]: configure once, then build incrementally.
tonewright_build() {
    local dir="$1"
    shift
    if [ ! -f "$dir/CMakeCache.txt" ]; then
        cmake -S "$tonewright_root" -B "$dir" -DCMAKE_BUILD_TYPE=Release "$@" >&2
    fi
    cmake --build "$dir" --parallel "$(nproc)" >&2
}
