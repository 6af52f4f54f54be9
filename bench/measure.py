#!/usr/bin/env python3
"""Runs a command several times; prints the median wall time and the peak RSS.

usage: measure.py RUNS COMMAND [ARGS...]
Prints one line: "<median seconds> <peak RSS in MB> <median CPU seconds> <all times>".
The CPU time (user + system) is the steadier figure on a shared machine, where
other processes stretch the wall time.
"""

import os
import statistics
import subprocess
import sys
import time


def run_once(command):
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    elapsed = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"command failed: {' '.join(command)}")
    cpu = usage.ru_utime + usage.ru_stime
    return elapsed, usage.ru_maxrss / 1024.0, cpu  # ru_maxrss is in KiB on Linux


def main():
    runs = int(sys.argv[1])
    command = sys.argv[2:]
    results = [run_once(command) for _ in range(runs)]
    times = [t for t, _, _ in results]
    peak = max(m for _, m, _ in results)
    cpu = statistics.median(c for _, _, c in results)
    print(f"{statistics.median(times):.3f} {peak:.1f} {cpu:.3f} {' '.join(f'{t:.3f}' for t in times)}")


if __name__ == "__main__":
    main()
