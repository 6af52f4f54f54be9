"""Runs the converter on every recording: each mode, unquantised and quantised.

Each run writes its JSON analysis (and the MIDI file, kept beside it for
listening) under the output folder. Two runs at a time, one analysis thread
each (TONEWRIGHT_THREADS=1): the outputs do not depend on the thread count,
and two single-threaded processes use a two-core machine without contention.
"""

import json
import os
import subprocess
import time
from concurrent.futures import ThreadPoolExecutor

MODES = {"default": [], "precise": ["--precise"]}
USAGE_ERROR = 2  # the converter's exit status for an option it does not know


def command(binary, recording, mode, quantised, out_base, extra):
    arguments = [binary, recording["wav"], "-q", "--instrument", recording["instrument"],
                 "-o", out_base + ".mid", "--json", out_base + ".json"]
    if not quantised:
        arguments.append("--no-quantize")
    return arguments + MODES[mode] + list(extra)


def _run(arguments):
    environment = dict(os.environ, TONEWRIGHT_THREADS="1")
    started = time.monotonic()
    process = subprocess.run(arguments, env=environment, capture_output=True, text=True)
    return process.returncode, process.stderr.strip(), time.monotonic() - started


def mode_available(binary, recording, mode, out_dir, extra):
    """False when the converter rejects the mode's option as a usage error (a program without the
    mode yet); True when it converts with it. Any other failure is an error."""
    if not MODES[mode]:
        return True
    base = os.path.join(out_dir, "probe")
    os.makedirs(out_dir, exist_ok=True)
    status, message, _ = _run(command(binary, recording, mode, False, base, extra))
    status_without = None
    if status == USAGE_ERROR:  # the option is the trouble only if the same run without it works
        status_without, message, _ = _run(command(binary, recording, "default", False, base, extra))
    for suffix in (".mid", ".json"):
        if os.path.exists(base + suffix):
            os.remove(base + suffix)
    if status == 0:
        return True
    if status_without == 0:
        return False
    raise RuntimeError(f"the converter failed ({status_without or status}) on {recording['wav']}: {message}")


def run_all(binary, recordings, modes, out_dir, extra, jobs=2):
    """{(recording id, mode, quantised): analysis dict}, and the total wall time of the runs."""
    tasks = []
    for recording in recordings:
        for mode in modes:
            for quantised in (False, True):
                base = os.path.join(out_dir, "runs", mode, recording["id"] + (".quantised" if quantised else ""))
                tasks.append(((recording["id"], mode, quantised), base,
                              command(binary, recording, mode, quantised, base, extra)))
    for mode in modes:
        os.makedirs(os.path.join(out_dir, "runs", mode), exist_ok=True)

    started = time.monotonic()
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        outcomes = list(pool.map(lambda task: _run(task[2]), tasks))
    results = {}
    for (key, base, arguments), (status, message, _) in zip(tasks, outcomes):
        if status != 0:
            raise RuntimeError(f"the converter failed ({status}): {' '.join(arguments)}\n{message}")
        with open(base + ".json") as f:
            results[key] = json.load(f)
    return results, time.monotonic() - started
