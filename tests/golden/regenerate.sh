#!/bin/sh
# Rewrites every golden file in this folder from the current build: the MIDI
# bytes, analysis JSON and MusicXML score of each case of
# cli/tests/golden_test.cpp.
#
#   tests/golden/regenerate.sh
#
# The golden files pin the current exact output. Regenerate only after a
# deliberate change of output (or for an FFmpeg that decodes a lossy format
# differently: nothing else outside the program can change them, and nothing
# at all for WAV and FLAC), and look at what changed before committing.
set -eu
root="$(cd "$(dirname "$0")/../.." && pwd)"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" --target cli_tests --parallel 2 >/dev/null
rm -f "$root"/tests/golden/*.mid "$root"/tests/golden/*.json "$root"/tests/golden/*.musicxml
TONEWRIGHT_WRITE_GOLDEN=1 "$root/build/cli/cli_tests" --gtest_filter='Golden.*' --gtest_brief=1
git -C "$root" status --short -- tests/golden
