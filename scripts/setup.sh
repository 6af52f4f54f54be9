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
# What the Windows build needs (scripts/windows.sh): the cross compilers, nasm
# and zlib for FFmpeg, dpkg-dev and xz-utils to unpack Debian's FFmpeg source
# (its tests add googletest, GoogleTest's sources); and what runs its tests:
# Wine and Xvfb.
tonewright_windows_packages=(cmake make pkg-config dpkg-dev xz-utils nasm
                             g++-mingw-w64-x86-64-posix libz-mingw-w64-dev)
tonewright_wine_packages=(wine wine64 xvfb)

# tonewright_missing PACKAGE...: prints those of the packages that are not
# installed yet, one a line.
tonewright_missing() {
    local package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
            printf '%s\n' "$package"
        fi
    done
}

# tonewright_install_missing [--expect TIME] PACKAGE...: installs those of the
# packages named that are missing, with apt-get, and says which and how long
# it should take (TIME, e.g. "about 30 s"). Apt's output goes to a log that is
# shown only when apt fails.
tonewright_apt_updated=
tonewright_install_missing() {
    local expect=""
    if [ "${1:-}" = --expect ]; then
        expect=" ($2 on a fresh system)"
        shift 2
    fi
    local missing
    mapfile -t missing < <(tonewright_missing "$@")
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing with apt-get$expect: ${missing[*]}" >&2
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    local apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get)
    local install=("${apt[@]}" install -y --no-install-recommends "${missing[@]}")
    local log
    log="$(mktemp "${TMPDIR:-/tmp}/tonewright-apt.XXXXXX")"
    # Package lists fetched within the last day are used as they are; should
    # they be out of date after all (a package moved on), the lists are fetched
    # and the install tried again.
    local installed=
    if [ -n "$tonewright_apt_updated" ] || tonewright_apt_lists_fresh; then
        "${install[@]}" < /dev/null >> "$log" 2>&1 && installed=yes
    fi
    if [ -z "$installed" ] &&
        ! { "${apt[@]}" update && "${install[@]}"; } < /dev/null >> "$log" 2>&1; then
        tail -n 40 "$log" >&2
        echo "apt-get failed; its whole output is in $log" >&2
        return 1
    fi
    tonewright_apt_updated=yes
    rm -f "$log"
}

# True when apt's package lists were all fetched within the last day.
tonewright_apt_lists_fresh() {
    local lists=/var/lib/apt/lists
    [ -n "$(find "$lists" -maxdepth 1 -name '*Release' -print -quit 2> /dev/null)" ] &&
        [ -z "$(find "$lists" -maxdepth 1 -name '*Release' -mmin +1440 -print -quit 2> /dev/null)" ]
}

# tonewright_cache_path: the folder that keeps what is slow to make and the
# same for every clone (the Windows libraries, Debian roots):
# TONEWRIGHT_CACHE, else /var/cache/tonewright for root, else the user's cache.
tonewright_cache_path() {
    if [ -n "${TONEWRIGHT_CACHE:-}" ]; then
        printf '%s\n' "$TONEWRIGHT_CACHE"
    elif [ "$(id -u)" -eq 0 ]; then
        printf '%s\n' /var/cache/tonewright
    else
        printf '%s\n' "${XDG_CACHE_HOME:-$HOME/.cache}/tonewright"
    fi
}

# tonewright_cache_root: the same folder, made when it is missing.
tonewright_cache_root() {
    local root
    root="$(tonewright_cache_path)"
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
    tonewright_cmake_build "$dir" "$dir/build.log" --target "$target"
}

# tonewright_ctest DIR [CTEST OPTIONS...]: runs the tests of DIR, then lists
# the skipped ones with their reasons; returns ctest's status.
tonewright_ctest() {
    local dir="$1"
    shift
    local status=0
    ctest --test-dir "$dir" "$@" | tee "$dir/ctest.log" || status=$?
    "$tonewright_root/scripts/skipped-tests" "$dir" "$dir/ctest.log" || true
    return "$status"
}

# tonewright_cmake_build DIR LOG [CMAKE --build OPTIONS...]: builds DIR with
# its whole output in LOG, shown when the build fails. While it works it
# prints one line per file compiled or linked, so a long build shows its
# progress and one with nothing to do prints nothing.
tonewright_cmake_build() {
    local dir="$1"
    local log="$2"
    shift 2
    local status=0
    cmake --build "$dir" --parallel "$(nproc)" "$@" 2>&1 | tee "$log" | tonewright_progress_lines >&2 ||
        status=$?
    if [ "$status" -ne 0 ]; then
        cat "$log" >&2
        echo "the build of ${dir#"$tonewright_root"/} failed (status $status); its log is $log" >&2
        return 1
    fi
}

# Make's progress lines, shortened: "[ 40%] core/src/fft.cpp" for
# "[ 40%] Building CXX object core/CMakeFiles/tonewright_core.dir/src/fft.cpp.o".
tonewright_progress_lines() {
    sed -nu -E \
        -e 's|^(\[ *[0-9]+%\]) Building [A-Z]+ object (.*)CMakeFiles/[^/]+\.dir/(.*)\.o(bj)?$|  \1 \2\3|p' \
        -e 's|^(\[ *[0-9]+%\]) Linking [A-Z]+ (.*)$|  \1 linking \2|p'
}
