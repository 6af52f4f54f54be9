#!/bin/sh
# wine_console_test.sh WINE_RUN PREFIX PROBE: how the console layer of the
# Windows build sees the ways it can be started, under Wine. wineconsole gives
# the program a console window of its own, as a double-click does; cmd.exe in
# such a window is a shell sharing it; pipes are no console at all. The probe
# writes its findings to a file (see console_probe_windows.cpp). wineconsole needs an
# X display: scripts/test-windows runs the Wine tests on Xvfb. Without one
# the test is skipped (status 77).
set -u
wine_run=$1
prefix=$2
probe=$3
if [ -z "${DISPLAY:-}" ]; then
    echo "no X display for wineconsole: skipped"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# check NAME EXPECTED COMMAND...: runs the command, then compares the file.
check() {
    name=$1
    expected=$2
    shift 2
    rm -f "$work/result"
    timeout 60 "$@" < /dev/null > "$work/piped" 2>&1
    if [ "$(cat "$work/result" 2> /dev/null)" = "$expected" ]; then
        echo "ok: $name"
    else
        echo "FAILED: $name"
        echo "  expected: $(echo "$expected" | tr '\n' '|')"
        echo "  found:    $(tr '\n' '|' < "$work/result" 2> /dev/null)"
        failures=$((failures + 1))
    fi
}

text=$(printf '\303\251 \316\251 \320\266')
check "a console window of its own (double-click)" \
    "$(printf 'own console\nterminal input\nconsole shows %s' "$text")" \
    "$wine_run" "$prefix" wineconsole "$probe" "$work/result"
check "started by cmd.exe in a console window" \
    "$(printf 'shared console\nterminal input\nconsole shows %s' "$text")" \
    "$wine_run" "$prefix" wineconsole cmd /c "$probe" "$work/result"
check "pipes" \
    "$(printf 'shared console\nother input\nno console')" \
    "$wine_run" "$prefix" "$probe" "$work/result"
# Through a pipe the text goes out as the very UTF-8 bytes, nothing added.
if [ "$(cat "$work/piped")" = "$text" ] && [ "$(wc -c < "$work/piped")" -eq 8 ]; then
    echo "ok: UTF-8 bytes through a pipe"
else
    echo "FAILED: UTF-8 bytes through a pipe: $(od -c "$work/piped" | head -n 2)"
    failures=$((failures + 1))
fi
echo "$((4 - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
