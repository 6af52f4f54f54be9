#!/usr/bin/env python3
"""The accuracy benchmark: corpus, converter runs, the neural transcriber, scores, pictures, tables.

usage: run.py [--set NAME]... [--holdout] [--bin PATH] [--out DIR] [--compare OLD.json] [--only TEXT]
              [--no-plots] [--no-neural] [--write-doc [PATH]] [-- CONVERTER OPTIONS...]

Meant to be started by run.sh, which installs what is missing and builds the
converter first.
"""

import argparse
import datetime
import json
import os
import subprocess
import sys
import time

import converter
import corpus
import doc
import metrics
import neural
import report

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
RESULTS_FORMAT = 2


def parse_arguments(argv):
    extra = []
    if "--" in argv:
        extra = argv[argv.index("--") + 1:]
        argv = argv[:argv.index("--")]
    parser = argparse.ArgumentParser(prog="bench/accuracy/run.sh",
                                     description="Scores the converter's and a neural transcriber's notes on a rendered corpus.",
                                     epilog="Options after -- go to every converter run.")
    parser.add_argument("--set", dest="sets", action="append", choices=list(corpus.SETS), metavar="NAME",
                        help=f"a set to run, repeatable: {', '.join(corpus.SETS)} (default dev)")
    parser.add_argument("--holdout", action="store_true", help="the same as --set holdout")
    parser.add_argument("--bin", default=os.path.join(ROOT, "build", "tonewright"), help="the converter to run")
    parser.add_argument("--out", help="output folder of a single set (default build/accuracy/SET)")
    parser.add_argument("--compare", metavar="OLD.json", help="also print the changes from an earlier results.json")
    parser.add_argument("--only", metavar="TEXT", help="only the recordings whose name contains TEXT")
    parser.add_argument("--no-plots", action="store_true", help="skip the piano-roll pictures")
    parser.add_argument("--no-neural", action="store_true", help="skip the neural transcriber's column")
    parser.add_argument("--write-doc", nargs="?", const=os.path.join(ROOT, "doc", "accuracy.md"), metavar="PATH",
                        help="write the tables of the sets run as Markdown (default doc/accuracy.md)")
    arguments = parser.parse_args(argv)
    arguments.extra = extra
    arguments.sets = arguments.sets or []
    if arguments.holdout and "holdout" not in arguments.sets:
        arguments.sets.append("holdout")
    arguments.sets = arguments.sets or ["dev"]
    if arguments.out and len(arguments.sets) > 1:
        parser.error("--out names the folder of one set")
    if arguments.compare and len(arguments.sets) > 1:
        parser.error("--compare compares one set")
    if arguments.write_doc and (arguments.only or extra):
        parser.error("--write-doc writes whole sets of the program's own defaults: not with --only or options after --")
    return arguments


# What the program is built from: a change elsewhere (this benchmark, the README) does not make
# the program's commit "dirty".
PROGRAM_SOURCES = ["core", "cli", "cmake", "CMakeLists.txt"]


def describe_binary(binary):
    version = subprocess.run([binary, "--version"], capture_output=True, text=True).stdout.strip()
    folder = os.path.dirname(os.path.abspath(binary))

    def git(*arguments):
        return subprocess.run(["git", "-C", folder] + list(arguments), capture_output=True, text=True).stdout.strip()

    commit = git("rev-parse", "--short", "HEAD")
    top = git("rev-parse", "--show-toplevel")
    if commit and top and git("status", "--porcelain", "--", *[os.path.join(top, p) for p in PROGRAM_SOURCES]):
        commit += "-dirty"
    return {"path": os.path.abspath(binary), "version": version, "commit": commit}


def log(text):
    """Progress goes to standard error: standard output carries the tables alone."""
    print(text, file=sys.stderr, flush=True)


def run_set(arguments, set_name, old):
    started = time.monotonic()
    recordings, corpus_folder, render_seconds = corpus.load_or_build(set_name, log=log)
    if arguments.only:
        recordings = [r for r in recordings if arguments.only in r["id"]]
        if not recordings:
            sys.exit(f"no recording's name contains {arguments.only!r}")
    out = arguments.out or os.path.join(ROOT, "build", "accuracy", set_name)
    os.makedirs(out, exist_ok=True)

    modes = [mode for mode in converter.MODES
             if converter.mode_available(arguments.bin, recordings[0], mode, out, arguments.extra)]
    log(f"{set_name}: converting {len(recordings)} recordings, modes: {', '.join(modes)} ...")
    analyses, convert_seconds = converter.run_all(arguments.bin, recordings, modes, out, arguments.extra)

    neural_seconds, neural_error, neural_new = 0.0, None, 0
    if not arguments.no_neural:
        try:
            neural_notes, neural_seconds, neural_new = neural.run_all(recordings, log=log)
            for recording_id, notes in neural_notes.items():
                analyses[(recording_id, neural.MODE, False)] = notes
            modes.append(neural.MODE)
        except RuntimeError as error:
            neural_error = str(error)
            log(f"{set_name}: no neural column: {error}")

    scoring_started = time.monotonic()
    truths, details = {}, {}
    results = {"format": RESULTS_FORMAT, "set": set_name, "description": corpus.DESCRIPTIONS[set_name],
               "corpus": corpus_folder, "binary": describe_binary(arguments.bin),
               "converter_options": arguments.extra, "date": datetime.datetime.now(datetime.timezone.utc)
               .strftime("%Y-%m-%d %H:%M UTC"), "modes": {},
               "recordings": {r["id"]: {"instrument": r["instrument"], "description": r["description"]}
                              for r in recordings}}
    for mode in list(converter.MODES) + ([] if arguments.no_neural else [neural.MODE]):
        if mode not in modes:
            results["modes"][mode] = {"available": False}
            if mode == neural.MODE:
                results["modes"][mode]["reason"] = neural_error
            continue
        scored = {}
        for recording in recordings:
            if recording["truth"] not in truths:
                with open(recording["truth"]) as f:
                    truths[recording["truth"]] = json.load(f)
            truth = truths[recording["truth"]]
            scored[recording["id"]], details[(recording["id"], mode)] = metrics.score_recording(
                truth, analyses[(recording["id"], mode, False)], analyses.get((recording["id"], mode, True)))
        results["modes"][mode] = {"available": True, "recordings": scored, **report.summarise(scored)}
    scoring_seconds = time.monotonic() - scoring_started

    plot_seconds = 0.0
    if not arguments.no_plots:
        import plots  # matplotlib is slow to import; not needed without pictures

        plot_started = time.monotonic()
        folder = os.path.join(out, "plots")
        os.makedirs(folder, exist_ok=True)
        for recording in recordings:
            panels = [(mode, details[(recording["id"], mode)], analyses[(recording["id"], mode, False)])
                      for mode in modes]
            plots.piano_roll(os.path.join(folder, recording["id"] + ".png"),
                             f"{recording['id']}: {recording['description']}", truths[recording["truth"]], panels)
        plot_seconds = time.monotonic() - plot_started

    results["timing"] = {"render_s": round(render_seconds, 1), "convert_s": round(convert_seconds, 1),
                         "neural_s": round(neural_seconds, 1), "neural_transcribed": neural_new,
                         "score_s": round(scoring_seconds, 1), "plots_s": round(plot_seconds, 1),
                         "total_s": round(time.monotonic() - started, 1),
                         "audio_s": round(sum(truths[r["truth"]]["end"] for r in recordings), 1)}
    path = os.path.join(out, "results.json")
    if os.path.exists(path):
        os.replace(path, os.path.join(out, "results.previous.json"))
    with open(path, "w") as f:
        json.dump(results, f, indent=1, sort_keys=True)

    print(f"== {set_name}: {corpus.DESCRIPTIONS[set_name]}")
    print(report.table(results))
    if old is not None:
        print()
        print(report.comparison(old, results))
    print()
    timing = results["timing"]
    log(f"{set_name}: corpus {results['corpus']} ({'rendered in %.0f s' % render_seconds if render_seconds else 'reused'}); "
        f"converter runs {timing['convert_s']} s, basic-pitch {timing['neural_s']} s ({neural_new} transcribed), "
        f"scoring {timing['score_s']} s, pictures {timing['plots_s']} s, total {timing['total_s']} s")
    log(f"Results: {path}" + ("" if arguments.no_plots else f"; piano rolls: {os.path.join(out, 'plots')}"))
    return results


def main(argv):
    arguments = parse_arguments(argv)
    old = None
    if arguments.compare:
        with open(arguments.compare) as f:
            old = json.load(f)
    runs = [run_set(arguments, set_name, old) for set_name in arguments.sets]
    if arguments.write_doc:
        doc.write(arguments.write_doc, runs)
        log(f"Wrote {arguments.write_doc}")


if __name__ == "__main__":
    try:
        main(sys.argv[1:])
    except RuntimeError as error:
        sys.exit(f"bench/accuracy: {error}")
