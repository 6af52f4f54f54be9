#!/usr/bin/env bash
# Installs the build into a temporary prefix, builds examples/embed against the
# installed copy (once through its CMake package, once through pkg-config), and
# checks that the MIDI the example writes equals, byte for byte, what the
# installed program writes for the same samples.
#   tests/embed_test.sh BUILD_DIR CXX_COMPILER [CXX_FLAGS [LINK_FLAGS]]
# The flags are the build's own global ones (a sanitizer build's library needs
# its runtime in the caller).
set -euo pipefail
source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="$1"
cxx="$2"
cxx_flags="${3:-}"
link_flags="${4:-}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"

run_logged() {  # run_logged LOG COMMAND...: the log is shown only on failure
    local log="$1"
    shift
    if ! "$@" > "$log" 2>&1; then
        echo "failed: $*"
        cat "$log"
        exit 1
    fi
}

run_logged "$work/install.log" cmake --install "$build_dir" --prefix "$prefix"

# The public headers and nothing else; the program and nothing else in bin/.
if ! diff <(cd "$source_dir/core/include/tonewright" && ls) <(cd "$prefix/include/tonewright" && ls); then
    echo "installed headers differ from core/include/tonewright"
    exit 1
fi
if [ "$(ls "$prefix/bin")" != "tonewright" ]; then
    echo "bin/ holds more than the program: $(ls "$prefix/bin")"
    exit 1
fi

run_logged "$work/configure.log" cmake -S "$source_dir/examples/embed" -B "$work/embed" \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_FLAGS="$cxx_flags" -DCMAKE_EXE_LINKER_FLAGS="$link_flags"
run_logged "$work/build.log" cmake --build "$work/embed"

pc_dir="$(dirname "$(find "$prefix" -name tonewright.pc)")"
read -r -a pc_flags <<< "$(PKG_CONFIG_PATH="$pc_dir" pkg-config --cflags --libs tonewright)"
read -r -a extra_flags <<< "$cxx_flags $link_flags"
run_logged "$work/pkg-config.log" "$cxx" -std=c++20 -O2 "${extra_flags[@]}" -o "$work/embed-pkg-config" \
    "$source_dir/examples/embed/main.cpp" "${pc_flags[@]}"

"$work/embed/embed" "$work/embed.mid" "$work/clip.wav" > "$work/embed.out"
"$work/embed-pkg-config" "$work/embed-pkg-config.mid" > /dev/null
"$prefix/bin/tonewright" "$work/clip.wav" -o "$work/program.mid" -q

if ! grep -Eq '^[1-9][0-9]* notes' "$work/embed.out"; then
    echo "the example found no notes: $(cat "$work/embed.out")"
    exit 1
fi
cmp "$work/embed.mid" "$work/program.mid"
cmp "$work/embed.mid" "$work/embed-pkg-config.mid"
echo "embed: $(cat "$work/embed.out"), the same bytes as the program's"
