# Shared by scripts/run, scripts/test and scripts/package: install what is
# missing, then configure and build what is out of date. Sourced, not run.

tonewright_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# groff-base and mandoc lint the manual page in the tests.
tonewright_packages=(g++ cmake pkg-config libavformat-dev libavcodec-dev libavutil-dev libswresample-dev
                     libgtest-dev libgmock-dev libbenchmark-dev groff-base mandoc)

# tonewright_install_missing [PACKAGE...]: the packages named, or else the
# project's list, that are not installed yet.
tonewright_install_missing() {
    local wanted=("$@")
    [ $# -eq 0 ] && wanted=("${tonewright_packages[@]}")
    local missing=()
    local package
    for package in "${wanted[@]}"; do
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

# tonewright_build DIR [CMAKE OPTIONS...]: configure once, then build everything
# that is out of date.
tonewright_build() {
    local dir="$1"
    shift
    tonewright_build_target "$dir" all "$@"
}

# tonewright_build_target DIR TARGET [CMAKE OPTIONS...]: the same for one target
# and what it needs.
tonewright_build_target() {
    local dir="$1"
    local target="$2"
    shift 2
    mkdir -p "$dir"
    if [ ! -f "$dir/CMakeCache.txt" ]; then
        if ! cmake -S "$tonewright_root" -B "$dir" -DCMAKE_BUILD_TYPE=Release "$@" \
            > "$dir/configure.log" 2>&1; then
            cat "$dir/configure.log" >&2
            return 1
        fi
    fi
    # The build log is shown only when the build fails, so that scripts/run
    # prints nothing but the converter's own lines.
    if ! cmake --build "$dir" --parallel "$(nproc)" --target "$target" > "$dir/build.log" 2>&1; then
        cat "$dir/build.log" >&2
        return 1
    fi
}
