#!/usr/bin/env bash
# Fails when groff or mandoc has anything to say about the manual page:
#   tests/lint_manual_page.sh doc/tonewright.1
set -uo pipefail
page="$1"
status=0
for lint in "groff -man -ww -z" "mandoc -T lint -W all"; do
    # Both tools print their findings on standard error or output; any line is a finding.
    findings=$($lint "$page" 2>&1)
    code=$?
    if [ "$code" -ne 0 ] || [ -n "$findings" ]; then
        echo "$lint $page (status $code):"
        echo "$findings"
        status=1
    fi
done
exit $status
