"""Sums over the pieces, the printed table, and the comparison of two results files.

"pooled" counts every note of every recording together (one long piece);
"mean" averages the recordings' own scores, so a sparse melody weighs as much
as a dense chord piece.
"""

from statistics import mean, median

from metrics import ERROR_KINDS, EXTRA_KINDS, counts

NOTE_SCORES = ["onset", "offset", "quantised_onset"]
TEMPO_VERDICTS = ["ok", "half", "double", "wrong"]

# (heading, width, value of a recording's or a summary's result); a score the mode does not
# give (None: the neural transcriber's tempo, beats and quantised run) is left blank.
COLUMNS = [
    ("F1", 5, lambda r: _score(r, "onset", "f1")),
    ("P", 5, lambda r: _score(r, "onset", "precision")),
    ("R", 5, lambda r: _score(r, "onset", "recall")),
    ("offF1", 6, lambda r: _score(r, "offset", "f1")),
    ("qF1", 5, lambda r: _score(r, "quantised_onset", "f1")),
    ("oct", 5, lambda r: _count(r, "octave")),
    ("12th", 5, lambda r: _count(r, "twelfth")),
    ("2oct", 5, lambda r: _count(r, "two_octaves")),
    ("h5-8", 5, lambda r: _count(r, "high_harmonic")),
    ("split", 6, lambda r: _count(r, "split")),
    ("late", 5, lambda r: _count(r, "late")),
    ("other", 6, lambda r: _count(r, "other")),
    ("miss", 6, lambda r: _count(r, "missed")),
    ("tempo", 7, lambda r: "" if not r["tempo"] else r["tempo"].get("verdict", r["tempo"].get("summary", ""))),
    ("beatF", 6, lambda r: _score(r, "beats", "f_measure")),
]


def _score(result, name, field):
    value = (result.get(name) or {}).get(field)
    return "" if value is None else f"{value:.2f}"


def _count(result, kind):
    value = result["errors"].get(kind)
    return "" if value is None else (f"{value:.0f}" if isinstance(value, int) else f"{value:.1f}")


def summarise(recordings):
    """The pooled and mean rows of one mode, from {id: result}."""
    results = [recordings[key] for key in sorted(recordings)]
    pooled = {"errors": {kind: sum(r["errors"][kind] for r in results) for kind in ERROR_KINDS}}
    averaged = {"errors": {}, "tempo": None, "beats": None}
    for name in NOTE_SCORES:
        if any(r[name] is None for r in results):
            pooled[name] = averaged[name] = None
            continue
        matched = sum(r[name]["matched"] for r in results)
        estimated = "quantised_notes" if name == "quantised_onset" else "estimated_notes"
        pooled[name] = counts(matched, sum(r["reference_notes"] for r in results), sum(r[estimated] for r in results))
        averaged[name] = {score: mean(r[name][score] for r in results) for score in ("precision", "recall", "f1")}
    pooled["tempo"], pooled["beats"], pooled["key_correct"], pooled["key_known"] = None, None, None, 0
    if all(r["tempo"] is not None for r in results):
        verdicts = [r["tempo"]["verdict"] for r in results]
        tempo_counts = {verdict: verdicts.count(verdict) for verdict in TEMPO_VERDICTS}
        pooled["tempo"] = {"counts": tempo_counts, "summary": f"{tempo_counts['ok']}/{len(results)}"}
        averaged["beats"] = {score: mean(r["beats"][score] for r in results) for score in ("f_measure", "cmlt", "amlt")}
        keyed = [r for r in results if r["key"] is not None]
        pooled["key_correct"], pooled["key_known"] = sum(r["key"]["correct"] for r in keyed), len(keyed)
    errors_ms = [error for r in results for error in r["onset_errors_ms"]]
    pooled["median_onset_error_ms"] = median(errors_ms) if errors_ms else None
    return {"pooled": pooled, "mean": averaged}


def summary_line(mode, data, count):
    """Tempo, beats, key and onset bias of one mode, in words."""
    pooled, averaged = data["pooled"], data["mean"]
    text = f"{mode}: "
    if pooled["tempo"] is not None:
        tempo, beats = pooled["tempo"]["counts"], averaged["beats"]
        text += (f"tempo ok {tempo['ok']}, half {tempo['half']}, double {tempo['double']}, wrong {tempo['wrong']} "
                 f"of {count}; mean beat F {beats['f_measure']:.2f}, CMLt {beats['cmlt']:.2f}, "
                 f"AMLt {beats['amlt']:.2f}; ")
        text += (f"key right {pooled['key_correct']} of {pooled['key_known']}; " if pooled["key_known"]
                 else "no key stated; ")
    else:
        text += "notes only; "
    return text + f"median onset error {_signed_ms(pooled['median_onset_error_ms'])}"


def table(results):
    """The one table: a row per recording, each mode's columns side by side, then pooled and mean.
    A mode the program does not have is one narrow column of "n/a"."""
    modes = results["modes"]
    first = next(m for m in modes if modes[m]["available"])
    ids = sorted(modes[first]["recordings"])
    name_width = max(len(i) for i in ids + ["recording"]) + 2
    full_width = sum(width for _, width, _ in COLUMNS)
    widths = {mode: full_width if data["available"] else len(mode) for mode, data in modes.items()}

    def line(label, cell):
        return label.ljust(name_width) + " | ".join(cell(mode).rjust(widths[mode]) for mode in modes)

    def headings(mode):
        return "".join(h.rjust(w) for h, w, _ in COLUMNS) if modes[mode]["available"] else ""

    def row(label, pick):
        def cell(mode):
            if not modes[mode]["available"]:
                return "n/a"
            result = pick(modes[mode])
            return "".join(value(result).rjust(width) for _, width, value in COLUMNS)
        return line(label, cell)

    lines = [line("", lambda mode: mode.ljust(widths[mode])), line("recording", headings)]
    rule = "-" * len(lines[-1])
    lines.append(rule)
    lines += [row(recording, lambda data: data["recordings"][recording]) for recording in ids]
    lines += [rule, row("pooled", lambda data: data["pooled"]), row("mean", lambda data: data["mean"])]
    lines += [summary_line(mode, data, len(ids)) for mode, data in modes.items() if data["available"]]
    return "\n".join(text.rstrip() for text in lines)


def _signed_ms(value):
    return "n/a" if value is None else f"{value:+.0f} ms"


def comparison(old, new):
    """Per-recording changes from an older results file to a newer one, per mode both have."""
    lines = []
    for mode, data in new["modes"].items():
        before = old.get("modes", {}).get(mode)
        if not data["available"] or not before or not before["available"]:
            continue
        lines.append(f"{mode}: new minus old (extra: estimated notes left unmatched; tempo verdicts that changed)")
        lines.append(f"{'recording':26s}{'F1':>7}{'offF1':>7}{'qF1':>7}{'beatF':>7}{'extra':>7}{'miss':>7}  tempo")
        common = sorted(set(data["recordings"]) & set(before["recordings"]))
        for recording in common:
            lines.append(_delta_line(recording, before["recordings"][recording], data["recordings"][recording]))
        for summary in ("pooled", "mean"):
            lines.append(_delta_line(summary, before[summary], data[summary]))
        missing = sorted(set(before["recordings"]) ^ set(data["recordings"]))
        if missing:
            lines.append(f"in one file only: {', '.join(missing)}")
    return "\n".join(lines) if lines else "Nothing to compare: no mode was run in both."


def _delta_line(label, old, new):
    def delta(pick, digits=3, width=7):
        try:
            change = round(pick(new) - pick(old), digits) + 0.0  # + 0.0: no "-0.000"
        except (KeyError, TypeError):
            return " " * width
        return f"{change:+{width}.{digits}f}"

    def extras(result):
        return sum(result["errors"][kind] for kind in EXTRA_KINDS)

    tempo = ""
    if (new["tempo"] or {}).get("verdict") and (old["tempo"] or {}).get("verdict") != new["tempo"]["verdict"]:
        tempo = f"{old['tempo'].get('verdict')} -> {new['tempo']['verdict']}"
    return (f"{label:26s}" + delta(lambda r: r["onset"]["f1"]) + delta(lambda r: r["offset"]["f1"])
            + delta(lambda r: r["quantised_onset"]["f1"]) + delta(lambda r: r["beats"]["f_measure"])
            + delta(extras, 0, 7) + delta(lambda r: r["errors"]["missed"], 0, 7) + f"  {tempo}")
