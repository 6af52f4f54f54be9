#!/usr/bin/env bash
# The accuracy benchmark: renders a corpus once, converts every recording, runs
# the neural transcriber beside it, scores both against the truth and prints a table a set.
#
#   bench/accuracy/run.sh                     development set, build/tonewright of this checkout
#   bench/accuracy/run.sh --holdout           the held-out set (the same as --set holdout)
#   bench/accuracy/run.sh --set realistic --set realistic-holdout
#   bench/accuracy/run.sh --set dev --set holdout --set realistic --set realistic-holdout --write-doc
#   bench/accuracy/run.sh --bin PATH --compare build/accuracy/dev/results.previous.json -- --sensitivity 0.6
#
# Installs what is missing with apt-get (the neural transcriber's npm packages go
# into the cache, by neural.py) and, without --bin, builds the program of this
# checkout first (as scripts/run does). bench/accuracy/README.md says more.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../../scripts/setup.sh"

packages=(fluidsynth fluid-soundfont-gm timgm6mb-soundfont python3-mir-eval python3-mido python3-numpy
          python3-scipy python3-matplotlib)
# The neural transcriber needs node and npm; a node that brings its own npm is kept as it is
# (Debian's npm package conflicts with such builds).
if ! command -v node > /dev/null || ! command -v npm > /dev/null; then
    packages+=(nodejs npm)
fi
held_out_fonts=(musescore-general-soundfont-small csound-soundfont)
realistic_sources=(mma planetblupi-music-midi pianobooster)
own_build=1
want_set=0
for argument in "$@"; do
    if [ "$want_set" -eq 1 ]; then
        argument="--set=$argument"
        want_set=0
    fi
    case "$argument" in
        --) break ;;
        --set) want_set=1 ;;
        --holdout | --set=holdout) packages+=("${held_out_fonts[@]}") ;;
        --set=realistic) packages+=("${realistic_sources[@]}") ;;
        --set=realistic-holdout) packages+=("${realistic_sources[@]}" "${held_out_fonts[@]}") ;;
        --bin | --bin=*) own_build=0 ;;
        -h | --help) exec /usr/bin/python3 "$here/run.py" --help ;;
    esac
done

tonewright_install_missing "${packages[@]}"
if [ "$own_build" -eq 1 ]; then
    tonewright_install_missing "${tonewright_program_packages[@]}"
    tonewright_build_target "$tonewright_root/build" tonewright
fi
# Debian's Python, whatever python3 comes first on the PATH: the packages above are installed for it.
exec /usr/bin/python3 "$here/run.py" "$@"
