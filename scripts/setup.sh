# Shared by the scripts: install what is missing, then configure and build
# what is out of date. Sourced, not run.

tonewright_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# What building and running the program needs (make too: apt brings it only as
# a recommendation of cmake, which a minimal system leaves out).
tonewright_program_packages=(g++ make cmake pkg-config libavformat-dev libavcodec-dev libavutil-dev
                             libswresample-dev)
# What only the tests need: GoogleTest, Google Benchmark (whose programs the
# tests build when asked), and groff-base and mandoc, which lint the manual page.
tonewright_test_packages=(libgtest-dev libgmock-dev libbenchmark-dev groff-base mandoc)

# tonewright_install_missing PACKAGE...: those of the packages named that are
# not installed yet, with apt-get.
tonewright_install_missing() {
    local missing=()
    local package
    for package in "$@"; do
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

# tonewright_cache_root: the folder that keeps what is slow to make and the
# same for every clone (the Windows libraries, Debian roots):
# TONEWRIGHT_CACHE, else /var/cache/tonewright for root, else the user's cache.
tonewright_cache_root() {
    local root
    if [ -n "${TONEWRIGHT_CACHE:-}" ]; then
        root="$TONEWRIGHT_CACHE"
    elif [ "$(id -u)" -eq 0 ]; then
        root=/var/cache/tonewright
    else
        root="${XDG_CACHE_HOME:-$HOME/.cache}/tonewright"
    fi
    mkdir -p "$root"
    printf '%s\n' "$root"
}

# tonewright_configure DIR [CMAKE OPTIONS...]: configures DIR when it is new,
# and again when an option given (-DNAME=VALUE or -DNAME:TYPE=VALUE) differs
# from the value the folder holds, so that an option given to a folder
# configured before takes effect; the line on standard error says which.
# Options not given keep the folder's values.
tonewright_configure() {
    local dir="$1"
    shift
    mkdir -p "$dir"
    local cache="$dir/CMakeCache.txt"
    local changed=()
    if [ -f "$cache" ]; then
        local option name value held
        for option in "$@"; do
            [[ "$option" == -D*=* ]] || continue
            name="${option#-D}"
            name="${name%%=*}"
            value="${option#*=}"
            name="${name%%:*}"
            held="$(sed -n "s/^${name}:[A-Z]*=//p" "$cache" | head -n 1)"
            [ "$held" = "$value" ] || changed+=("$name=$value (was '$held')")
        done
        [ ${#changed[@]} -eq 0 ] && return 0
        echo "Configuring ${dir#"$tonewright_root"/} again: ${changed[*]}" >&2
    fi
    if ! cmake -S "$tonewright_root" -B "$dir" -DCMAKE_BUILD_TYPE=Release "$@" \
        > "$dir/configure.log" 2>&1; then
        cat "$dir/configure.log" >&2
        return 1
    fi
}

# tonewright_build DIR [CMAKE OPTIONS...]: configure as above, then build
# everything that is out of date.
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
    tonewright_configure "$dir" "$@"
    # The build log is shown only when the build fails, so that scripts/run
    # prints nothing but the converter's own lines.
    if ! cmake --build "$dir" --parallel "$(nproc)" --target "$target" > "$dir/build.log" 2>&1; then
        cat "$dir/build.log" >&2
        return 1
    fi
}
