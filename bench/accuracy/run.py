#!/usr/bin/env python3
"""The accuracy benchmark: corpus, converter runs, scores, pictures, one table.

usage: run.py [--holdout] [--bin PATH] [--out DIR] [--compare OLD.json] [--only TEXT] [--no-plots]
              [-- CONVERTER OPTIONS...]

Meant to be started by run.sh, which installs what is missing and builds the
converter first.
"""

import argparse
import json
import os
import subprocess
import sys
import time

import converter
import corpus
import metrics
import report

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
RESULTS_FORMAT = 1


def parse_arguments(argv):
    extra = []
    if "--" in argv:
        extra = argv[argv.index("--") + 1:]
        argv = argv[:argv.index("--")]
    parser = argparse.ArgumentParser(prog="bench/accuracy/run.sh",
                                     description="Scores the converter's transcriptions of a generated corpus.",
                                     epilog="Options after -- go to every converter run.")
    parser.add_argument("--holdout", action="store_true", help="the held-out set (other pieces and sound fonts)")
    parser.add_argument("--bin", default=os.path.join(ROOT, "build", "tonewright"), help="the converter to run")
    parser.add_argument("--out", help="output folder (default build/accuracy/dev or build/accuracy/holdout)")
    parser.add_argument("--compare", metavar="OLD.json", help="also print the changes from an earlier results.json")
    parser.add_argument("--only", metavar="TEXT", help="only the recordings whose name contains TEXT")
    parser.add_argument("--no-plots", action="store_true", help="skip the piano-roll pictures")
    arguments = parser.parse_args(argv)
    arguments.extra = extra
    arguments.out = arguments.out or os.path.join(ROOT, "build", "accuracy", "holdout" if arguments.holdout else "dev")
    return arguments


def describe_binary(binary):
    version = subprocess.run([binary, "--version"], capture_output=True, text=True).stdout.strip()
    commit = subprocess.run(["git", "-C", os.path.dirname(os.path.abspath(binary)), "describe", "--always", "--dirty"],
                            capture_output=True, text=True).stdout.strip()
    return {"path": os.path.abspath(binary), "version": version, "commit": commit}


def log(text):
    """Progress goes to standard error: standard output carries the table alone."""
    print(text, file=sys.stderr, flush=True)


def main(argv):
    arguments = parse_arguments(argv)
    started = time.monotonic()
    old = None
    if arguments.compare:
        with open(arguments.compare) as f:
            old = json.load(f)

    recordings, corpus_folder, render_seconds = corpus.load_or_build(arguments.holdout, log=log)
    if arguments.only:
        recordings = [r for r in recordings if arguments.only in r["id"]]
        if not recordings:
            sys.exit(f"no recording's name contains {arguments.only!r}")
    os.makedirs(arguments.out, exist_ok=True)

    modes = [mode for mode in converter.MODES
             if converter.mode_available(arguments.bin, recordings[0], mode, arguments.out, arguments.extra)]
    log(f"Converting {len(recordings)} recordings, modes: {', '.join(modes)} ...")
    analyses, convert_seconds = converter.run_all(arguments.bin, recordings, modes, arguments.out, arguments.extra)

    scoring_started = time.monotonic()
    truths, details = {}, {}
    results = {"format": RESULTS_FORMAT, "set": "holdout" if arguments.holdout else "dev",
               "corpus": corpus_folder, "binary": describe_binary(arguments.bin),
               "converter_options": arguments.extra, "modes": {}}
    for mode in converter.MODES:
        if mode not in modes:
            results["modes"][mode] = {"available": False}
            continue
        scored = {}
        for recording in recordings:
            if recording["truth"] not in truths:
                with open(recording["truth"]) as f:
                    truths[recording["truth"]] = json.load(f)
            truth = truths[recording["truth"]]
            scored[recording["id"]], details[(recording["id"], mode)] = metrics.score_recording(
                truth, analyses[(recording["id"], mode, False)], analyses[(recording["id"], mode, True)])
        results["modes"][mode] = {"available": True, "recordings": scored, **report.summarise(scored)}
    scoring_seconds = time.monotonic() - scoring_started

    plot_seconds = 0.0
    if not arguments.no_plots:
        import plots  # matplotlib is slow to import; not needed without pictures

        plot_started = time.monotonic()
        folder = os.path.join(arguments.out, "plots")
        os.makedirs(folder, exist_ok=True)
        for recording in recordings:
            panels = [(mode, details[(recording["id"], mode)], analyses[(recording["id"], mode, False)])
                      for mode in modes]
            plots.piano_roll(os.path.join(folder, recording["id"] + ".png"),
                             f"{recording['id']}: {recording['description']}", truths[recording["truth"]], panels)
        plot_seconds = time.monotonic() - plot_started

    results["timing"] = {"render_s": round(render_seconds, 1), "convert_s": round(convert_seconds, 1),
                         "score_s": round(scoring_seconds, 1), "plots_s": round(plot_seconds, 1),
                         "total_s": round(time.monotonic() - started, 1)}
    path = os.path.join(arguments.out, "results.json")
    if os.path.exists(path):
        os.replace(path, os.path.join(arguments.out, "results.previous.json"))
    with open(path, "w") as f:
        json.dump(results, f, indent=1, sort_keys=True)

    print(report.table(results))
    if old is not None:
        print()
        print(report.comparison(old, results))
    timing = results["timing"]
    log(f"Corpus {results['corpus']} ({'rendered in %.0f s' % render_seconds if render_seconds else 'reused'}); "
        f"converter runs {timing['convert_s']} s, scoring {timing['score_s']} s, pictures {timing['plots_s']} s, "
        f"total {timing['total_s']} s")
    log(f"Results: {path}" + ("" if arguments.no_plots else f"; piano rolls: {os.path.join(arguments.out, 'plots')}"))


if __name__ == "__main__":
    try:
        main(sys.argv[1:])
    except RuntimeError as error:
        sys.exit(f"bench/accuracy: {error}")
