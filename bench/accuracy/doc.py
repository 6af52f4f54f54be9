"""doc/accuracy.md: the benchmark's tables as Markdown, written by the benchmark itself.

Every figure in the file comes from the results of the run that writes it, so
none is ever copied by hand; the file says when it was made, by which program
(version and commit) and on which sets.
"""

import os

MODE_ORDER = ["default", "precise", "neural"]
# The error kinds in the order of the printed table.
ERROR_ORDER = ["octave", "twelfth", "two_octaves", "high_harmonic", "split", "late", "other", "missed"]
MODE_NAMES = {"default": "default", "precise": "precise", "neural": "neural (basic-pitch)"}
ERROR_HEADINGS = {"octave": "oct", "twelfth": "12th", "two_octaves": "2oct", "high_harmonic": "h5-8",
                  "split": "split", "late": "late", "other": "other", "missed": "miss"}


def _f(value):
    return "" if value is None else f"{value:.2f}"


def _notes(result):
    onset = result["onset"]
    return f"{onset['f1']:.2f} ({onset['precision']:.2f}, {onset['recall']:.2f})"


def _table(headings, rows):
    lines = ["| " + " | ".join(headings) + " |", "|" + "|".join("---" for _ in headings) + "|"]
    lines += ["| " + " | ".join(str(cell) for cell in row) + " |" for row in rows]
    return lines


def _modes(results):
    return [mode for mode in MODE_ORDER if results["modes"].get(mode, {}).get("available")]


def summary(runs):
    lines = []
    for results in runs:
        modes = _modes(results)
        count = len(results["recordings"])
        cells = [f"{results['set']} ({count})"]
        for mode in ("default", "precise", "neural"):
            data = results["modes"].get(mode)
            if not data or not data["available"]:
                cells += ["n/a", "n/a"]
                continue
            pooled = data["pooled"]
            cells += [_notes(pooled), _f(pooled["offset"]["f1"])]
        for mode in ("default", "precise"):
            data = results["modes"].get(mode)
            if data and data["available"] and mode in modes:
                cells.append(f"{data['pooled']['tempo']['summary']}, {data['mean']['beats']['f_measure']:.2f}")
            else:
                cells.append("n/a")
        lines.append(cells)
    return _table(["set (recordings)", "default F1 (P, R)", "offF1", "precise F1 (P, R)", "offF1",
                   "neural F1 (P, R)", "offF1", "default tempo ok, beat F", "precise tempo ok, beat F"], lines)


def set_section(results):
    modes = _modes(results)
    ids = sorted(results["recordings"])
    timing = results["timing"]
    neural_text = (f"basic-pitch {timing['neural_s']:.0f} s on {timing['neural_transcribed']} recordings (the others "
                   f"from its cache)" if timing["neural_transcribed"] else "basic-pitch's notes from its cache")
    render_text = f"rendering {timing['render_s']:.0f} s" if timing["render_s"] else "the corpus reused"
    lines = [f"## {results['set']}", "", results["description"] + ".", "",
             f"{len(ids)} recordings, {timing['audio_s']:.0f} s of audio; corpus "
             f"`{os.path.basename(os.path.dirname(results['corpus']))}`. This run: converter {timing['convert_s']:.0f} s "
             f"(two processes, one thread each), {neural_text}, {render_text}, total {timing['total_s']:.0f} s.", ""]
    pieces = {}
    for recording_id in ids:
        piece, _, font = recording_id.rpartition(".")
        pieces.setdefault(piece, (results["recordings"][recording_id], []))[1].append(font)
    lines += [f"- `{piece}` ({', '.join(fonts)}): {info['description']}; `--instrument {info['instrument']}`"
              for piece, (info, fonts) in pieces.items()] + [""]
    unavailable = [m for m in MODE_ORDER if m in results["modes"] and not results["modes"][m]["available"]]
    for mode in unavailable:
        reason = results["modes"][mode].get("reason")
        lines += [f"The {mode} column is missing" + (f": {reason}" if reason else "") + ".", ""]

    lines += ["Notes: onset F1, precision and recall (50 ms), and F1 with offsets; the quantised run's onset F1 "
              "(qF1).", ""]
    headings = ["recording", "preset"]
    for mode in modes:
        headings += [f"{mode} F1", "P", "R", "offF1"] + (["qF1"] if mode != "neural" else [])
    rows = []
    for label, pick in [(i, lambda data, i=i: data["recordings"][i]) for i in ids] + [
            ("**pooled**", lambda data: data["pooled"]), ("mean", lambda data: data["mean"])]:
        row = [label, results["recordings"][label]["instrument"] if label in results["recordings"] else ""]
        for mode in modes:
            result = pick(results["modes"][mode])
            row += [_f(result["onset"]["f1"]), _f(result["onset"]["precision"]), _f(result["onset"]["recall"]),
                    _f(result["offset"]["f1"])]
            if mode != "neural":
                row.append(_f((result["quantised_onset"] or {}).get("f1")))
        rows.append(row)
    lines += _table(headings, rows) + [""]

    lines += ["Error kinds of the onset matching, " + " / ".join(ERROR_HEADINGS[k] for k in ERROR_ORDER)
              + ": extra notes an octave, a twelfth, two octaves or the 5th to 8th harmonic above a sounding "
              "true note, re-attacks and duplicates (split), notes found over 50 ms late, other extra notes, "
              "and true notes missed.", ""]
    rows = []
    for label, pick in [(i, lambda data, i=i: data["recordings"][i]) for i in ids] + [
            ("**pooled**", lambda data: data["pooled"])]:
        row = [label]
        for mode in modes:
            errors = pick(results["modes"][mode])["errors"]
            row.append(" / ".join(str(errors[k]) for k in ERROR_ORDER))
        rows.append(row)
    lines += _table(["recording"] + [MODE_NAMES[m] for m in modes], rows) + [""]

    timed = [m for m in modes if results["modes"][m]["pooled"]["tempo"] is not None]
    if timed:
        lines += ["Metre: the tempo read (bpm) and its verdict against the score's tempo map, and beat F "
                  "(70 ms, after 5 s).", ""]
        rows = []
        for i in ids:
            row = [i]
            for mode in timed:
                result = results["modes"][mode]["recordings"][i]
                row += [f"{result['tempo']['bpm']:.1f} {result['tempo']['verdict']}", _f(result["beats"]["f_measure"])]
            rows.append(row)
        row = ["**all**"]
        for mode in timed:
            data = results["modes"][mode]
            row += [f"{data['pooled']['tempo']['summary']} ok", _f(data["mean"]["beats"]["f_measure"])]
        rows.append(row)
        headings = ["recording"]
        for mode in timed:
            headings += [f"{mode} tempo", "beat F"]
        lines += _table(headings, rows) + [""]
    return lines


def write(path, runs):
    binary = runs[0]["binary"]
    lines = ["# Accuracy", "",
             "Written by `bench/accuracy/run.sh --write-doc` (bench/accuracy/doc.py); do not edit by hand: "
             "rerun it. " + f"Run on {runs[0]['date']} with `{binary['version']}` at commit `{binary['commit']}`.", "",
             "Each recording is converted by the default and the `--precise` mode with the preset named "
             "below, with `--no-quantize` (and once more quantised, for qF1), and transcribed by the neural "
             "transcriber basic-pitch (npm "
             "`@spotify/basic-pitch`, its default thresholds), in the same run. Notes match when the pitch "
             "is right and the onset within 50 ms (mir_eval); `offF1` also needs the offset within 20 % "
             "of the note's length or 50 ms. `pooled` counts every note of every recording together; "
             "`mean` averages the recordings. bench/accuracy/README.md describes the sets and the scores.", "",
             "## Summary", "", "Pooled onset F1 (precision, recall), F1 with offsets, and the tempo right on how "
             "many recordings with the mean beat F.", ""]
    lines += summary(runs) + [""]
    for results in runs:
        lines += set_section(results)
    folder = os.path.dirname(os.path.abspath(path))
    os.makedirs(folder, exist_ok=True)
    partial = f"{path}.{os.getpid()}.tmp"
    with open(partial, "w") as f:
        f.write("\n".join(line.rstrip() for line in lines).rstrip() + "\n")
    os.replace(partial, path)
