#!/usr/bin/env bash
# The accuracy benchmark: renders the generated corpus once, converts every
# recording, scores it against the truth and prints one table.
#
#   bench/accuracy/run.sh                     development set, build/tonewright of this checkout
#   bench/accuracy/run.sh --holdout           the held-out set
#   bench/accuracy/run.sh --bin PATH --compare build/accuracy/dev/results.previous.json -- --sensitivity 0.6
#
# Installs what is missing with apt-get and, without --bin, builds the program
# of this checkout first (as scripts/run does). bench/accuracy/README.md says more.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../../scripts/setup.sh"

packages=(fluidsynth fluid-soundfont-gm timgm6mb-soundfont python3-mir-eval python3-mido python3-numpy
          python3-matplotlib)
own_build=1
for argument in "$@"; do
    case "$argument" in
        --) break ;;
        --holdout) packages+=(musescore-general-soundfont-small csound-soundfont) ;;
        --bin | --bin=*) own_build=0 ;;
        -h | --help) exec /usr/bin/python3 "$here/run.py" --help ;;
    esac
done

tonewright_install_missing "${packages[@]}"
if [ "$own_build" -eq 1 ]; then
    tonewright_install_missing
    tonewright_build_target "$tonewright_root/build" tonewright
fi
# Debian's Python, whatever python3 comes first on the PATH: the packages above are installed for it.
exec /usr/bin/python3 "$here/run.py" "$@"
