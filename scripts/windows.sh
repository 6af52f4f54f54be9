# The toolchain of the Windows build, shared by scripts/test-windows (the
# tests under Wine) and scripts/package (the release archive). Sourced after
# setup.sh, not run. windows_setup:
#   - installs what is missing (mingw-w64, nasm, ...) with apt-get;
#   - builds a small static LGPL FFmpeg from Debian's own source package, of
#     the same version as the Linux libraries (or from the folder named by
#     TONEWRIGHT_FFMPEG_SOURCE), once: it is cached outside the clone
#     (tonewright_cache_root), keyed by the version and the flags, so later
#     runs and CI reuse it.
# windows_googletest builds GoogleTest from Debian's sources in the same way,
# for the tests; windows_build configures and builds a folder with the
# toolchain file and those libraries.

windows_toolchain="$tonewright_root/cmake/mingw-w64-x86_64.cmake"
windows_cc=x86_64-w64-mingw32-gcc-posix
windows_cache="$(tonewright_cache_root)"

windows_sudo=()
[ "$(id -u)" -ne 0 ] && windows_sudo=(sudo)

short_hash() { sha256sum | cut -c1-12; }

# Runs a step with its output in LOG, shown only when the step fails.
quietly() {
    local log="$1"
    shift
    if ! "$@" >> "$log" 2>&1; then
        tail -n 60 "$log" >&2
        echo "the Windows build failed; the whole log is $log" >&2
        return 1
    fi
}

# The version of Debian's FFmpeg that the Linux build uses (installed, else
# the one apt would install), so both builds decode with the same code.
ffmpeg_version() {
    local version
    version="$(dpkg-query -W -f='${Version}' libavcodec-dev 2>/dev/null || true)"
    if [ -z "$version" ] || ! dpkg-query -W -f='${Status}' libavcodec-dev 2>/dev/null |
        grep -q 'install ok installed'; then
        version="$(apt-cache policy libavcodec-dev | sed -n 's/^ *Candidate: //p')"
    fi
    [ "$version" = "(none)" ] && version=""
    printf '%s' "$version"
}

# Debian's source packages are reached through a deb-src twin of the machine's
# own Debian entry, kept in a file of its own, which stays for later runs.
enable_debian_sources() {
    local list=/etc/apt/sources.list.d/tonewright-deb-src.sources
    [ -f "$list" ] && return 0
    local entry
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        entry="$(sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources)"
    elif [ -f /etc/apt/sources.list ]; then
        # One-line form: turn each "deb" line into "deb-src" and write it as such.
        list=/etc/apt/sources.list.d/tonewright-deb-src.list
        [ -f "$list" ] && return 0
        entry="$(sed -n 's/^deb /deb-src /p' /etc/apt/sources.list)"
    else
        echo "no Debian entry found in /etc/apt to fetch sources from" >&2
        return 1
    fi
    echo "  adding the apt source entry $list (deb-src: Debian's source packages)" >&2
    printf '%s\n' "$entry" | "${windows_sudo[@]}" tee "$list" > /dev/null
    quietly "$windows_cache/apt-update.log" \
        "${windows_sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
}

# Only what the loader accepts: its container readers, the decoders of its
# codecs (every variant FFmpeg has of them, so that the same one is chosen as
# on Linux; s302m sits among the PCM codecs), and the parsers those readers
# use. Hard-coded tables: computed at start-up with the platform's maths, the
# AAC windows would differ from Linux's in the last bits.
ffmpeg_flags=(
    --target-os=mingw32 --arch=x86_64 --cross-prefix=x86_64-w64-mingw32-
    --cc="$windows_cc" --cxx=x86_64-w64-mingw32-g++-posix --pkg-config=pkg-config
    --enable-static --disable-shared --disable-programs --disable-doc --disable-debug
    --disable-autodetect --enable-w32threads --enable-zlib --disable-network
    --disable-avdevice --disable-avfilter --disable-swscale --disable-postproc
    --enable-swresample --enable-hardcoded-tables
    --disable-everything
    --enable-demuxer=wav,w64,mp3,flac,mov,aac,ogg,matroska,aiff,caf
    --enable-decoder=mp1,mp1float,mp2,mp2float,mp3,mp3float,flac,aac,aac_fixed,alac,vorbis,s302m
    --enable-decoder='pcm_*' --enable-decoder='adpcm_*'
    --enable-parser=aac,aac_latm,flac,mpegaudio,vorbis
)

# Builds FFmpeg into $ffmpeg_prefix: from SOURCE when given, else from Debian's
# source package of $ffmpeg_debian_version.
build_ffmpeg() {
    local source="${1:-}"
    local key
    key="$(basename "$ffmpeg_prefix")"
    local work="$windows_cache/work-$key"
    local log="$windows_cache/$key.log"
    echo "Building FFmpeg for Windows, once: about 3 minutes on an idle 2-core machine;" \
        "cached in $ffmpeg_prefix, log in $log" >&2
    rm -rf "$work" "$ffmpeg_prefix"
    : > "$log"
    mkdir -p "$work"
    if [ -z "$source" ]; then
        enable_debian_sources
        echo "  fetching Debian's source package ffmpeg $ffmpeg_debian_version (about 20 s)" >&2
        (cd "$work" && quietly "$log" apt-get source --only-source "ffmpeg=$ffmpeg_debian_version")
        source="$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'ffmpeg-*' | head -n 1)"
    else
        # A copy, so that the given folder stays as it is.
        cp -a "$source/." "$work/ffmpeg"
        source="$work/ffmpeg"
    fi
    echo "  configuring (about 30 s)" >&2
    (cd "$source" && quietly "$log" ./configure --prefix="$ffmpeg_prefix" "${ffmpeg_flags[@]}")
    echo "  compiling (about 2 minutes)" >&2
    quietly "$log" make -C "$source" -j"$(nproc)"
    quietly "$log" make -C "$source" install
    cp "$source/COPYING.LGPLv2.1" "$ffmpeg_prefix/COPYING.LGPLv2.1"
    rm -rf "$work"
    # Written last: a build cut short is rebuilt next time.
    touch "$ffmpeg_prefix/complete"
}

# windows_setup: the cross compilers and FFmpeg. Sets ffmpeg_prefix, and
# ffmpeg_description (which FFmpeg that is) for the licence notes.
windows_setup() {
    tonewright_install_missing --expect "about a minute" "${tonewright_windows_packages[@]}"
    local key
    key="$( { printf '%s\n' "${ffmpeg_flags[@]}"; "$windows_cc" --version | head -n 1; } | short_hash)"
    if [ -n "${TONEWRIGHT_FFMPEG_SOURCE:-}" ]; then
        # A changed FFmpeg: the build follows every change to its files.
        local source
        source="$(cd "$TONEWRIGHT_FFMPEG_SOURCE" && pwd)"
        local files
        files="$(cd "$source" && find . -type f -printf '%P %s %T@\n' | LC_ALL=C sort | short_hash)"
        ffmpeg_prefix="$windows_cache/ffmpeg-own-$key-$files"
        ffmpeg_description="FFmpeg from $source"
        [ -f "$ffmpeg_prefix/complete" ] || build_ffmpeg "$source"
        return 0
    fi
    ffmpeg_debian_version="$(ffmpeg_version)"
    if [ -z "$ffmpeg_debian_version" ]; then
        quietly "$windows_cache/apt-update.log" \
            "${windows_sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
        ffmpeg_debian_version="$(ffmpeg_version)"
    fi
    if [ -z "$ffmpeg_debian_version" ]; then
        echo "apt knows no FFmpeg version (libavcodec-dev)" >&2
        return 1
    fi
    ffmpeg_prefix="$windows_cache/ffmpeg-${ffmpeg_debian_version#*:}-$key"
    ffmpeg_description="FFmpeg ${ffmpeg_debian_version#*:}, built from Debian's source package
ffmpeg, version $ffmpeg_debian_version, as found in the Debian archive (for
example with \"apt-get source ffmpeg=$ffmpeg_debian_version\" on Debian 12)"
    [ -f "$ffmpeg_prefix/complete" ] || build_ffmpeg
}

# windows_googletest: GoogleTest for the cross-built tests, from the sources of
# Debian's googletest package. Sets gtest_prefix.
windows_googletest() {
    tonewright_install_missing --expect "about 10 s" googletest
    local version key
    version="$(dpkg-query -W -f='${Version}' googletest)"
    key="$( { cat "$windows_toolchain"; "$windows_cc" --version | head -n 1; } | short_hash)"
    gtest_prefix="$windows_cache/googletest-$version-$key"
    [ -f "$gtest_prefix/complete" ] && return 0
    local work="$windows_cache/work-googletest-$key"
    local log="$windows_cache/googletest-$key.log"
    echo "Building GoogleTest $version for Windows, once (up to 8 minutes on a busy" \
        "2-core machine); cached in $gtest_prefix" >&2
    rm -rf "$work" "$gtest_prefix"
    : > "$log"
    quietly "$log" cmake -S /usr/src/googletest -B "$work" -DCMAKE_TOOLCHAIN_FILE="$windows_toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$gtest_prefix"
    tonewright_cmake_build "$work" "$work/build.log"
    quietly "$log" cmake --install "$work"
    rm -rf "$work"
    touch "$gtest_prefix/complete"
}

# windows_build DIR TARGET DEPENDENCIES [CMAKE OPTIONS...]: configures DIR for
# Windows with the libraries in DEPENDENCIES (a CMake list of prefixes), again
# whenever they move (a new Debian version), and builds TARGET.
windows_build() {
    local dir="$1" target="$2" deps="$3"
    shift 3
    # pkg-config finds FFmpeg's Windows build, and never the machine's own.
    PKG_CONFIG_LIBDIR="$ffmpeg_prefix/lib/pkgconfig" PKG_CONFIG_PATH='' \
        tonewright_build_target "$dir" "$target" -DCMAKE_TOOLCHAIN_FILE="$windows_toolchain" \
        -DTONEWRIGHT_WINDOWS_DEPS:STRING="$deps" "$@"
}
