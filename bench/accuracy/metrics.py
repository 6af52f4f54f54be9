"""Scores one transcription against its truth: notes, error kinds, tempo, beats, key.

Notes are matched by mir_eval.transcription.match_notes: a pitch within 50
cents, an onset within 50 ms; "onset" scores ignore offsets (offset_ratio=None),
"offset" scores also need the offset within 20 % of the true note's length or
50 ms, whichever is more (mir_eval's defaults). Beats are scored by
mir_eval.beat with its defaults: beats before 5 s are dropped from both lists
(trim_beats), a hit is within 70 ms, and the continuity scores CMLt and AMLt
allow 17.5 % of the beat period of phase error and 17.5 % of tempo error.
"""

import warnings

import mir_eval
import numpy as np

ONSET_TOLERANCE_S = 0.05
MIN_DURATION_S = 0.001  # mir_eval refuses notes of no length; the converter may write 0 ms
TEMPO_TOLERANCE = 0.04  # the estimate is right within 4 % of the truth's tempo...
TEMPO_HOLD_FRACTION = 0.25  # ...where that tempo holds for at least a quarter of the piece
BEAT_TRIM_S = 5.0

# Extra notes on a harmonic of a sounding true note, by semitones above it. The 5th to 8th
# harmonics lie 27.9, 31.0, 33.7 and 36 semitones up.
HARMONICS = [("octave", [12]), ("twelfth", [19]), ("two_octaves", [24]), ("high_harmonic", [28, 31, 34, 36])]
EXTRA_KINDS = ["split", "late"] + [kind for kind, _ in HARMONICS] + ["other"]
ERROR_KINDS = EXTRA_KINDS + ["missed"]


def estimated_notes(analysis):
    """[[onset s, offset s, pitch, velocity]] from the converter's JSON ([pitch, start ms, duration ms, velocity])."""
    return [[start / 1000.0, (start + max(duration, MIN_DURATION_S * 1000.0)) / 1000.0, pitch, velocity]
            for pitch, start, duration, velocity in analysis["notes"]]


def _arrays(notes):
    if not notes:
        return np.zeros((0, 2)), np.zeros(0)
    table = np.array([note[:3] for note in notes], dtype=float)
    return table[:, :2], mir_eval.util.midi_to_hz(table[:, 2])


def match(reference, estimate, with_offsets):
    """[(reference index, estimate index)] of the notes mir_eval pairs up."""
    if not reference or not estimate:
        return []
    ref_intervals, ref_hz = _arrays(reference)
    est_intervals, est_hz = _arrays(estimate)
    options = {} if with_offsets else {"offset_ratio": None}
    return mir_eval.transcription.match_notes(ref_intervals, ref_hz, est_intervals, est_hz,
                                              onset_tolerance=ONSET_TOLERANCE_S, **options)


def counts(matched, reference_count, estimate_count):
    """Precision, recall and F1 from counts, so that pooling over pieces is the same arithmetic."""
    precision = matched / estimate_count if estimate_count else 0.0
    recall = matched / reference_count if reference_count else 0.0
    f1 = 2 * precision * recall / (precision + recall) if precision + recall else 0.0
    return {"matched": matched, "precision": precision, "recall": recall, "f1": f1}


def classify_errors(reference, estimate, pairs):
    """The kind of every estimated note, and the true notes left unmatched, after onset matching.

    Each estimated note that no true note matched has exactly one kind, the first that applies.
    A true note "covers" an estimated note's onset from 50 ms before its own onset to its offset.
      split          same pitch as a covering true note that is already accounted for: matched
                     by another estimated note, or found late by an earlier one. A re-attack
                     that cuts a held note into pieces, or a duplicate of its onset;
      late           same pitch as a covering true note that nothing matched, and the first such:
                     the note found more than 50 ms after its onset (a slow attack, a late
                     decision);
      octave         12 semitones above a covering true note;
      twelfth        19 semitones above one (its 3rd harmonic);
      two_octaves    24 semitones above one (its 4th harmonic);
      high_harmonic  28, 31, 34 or 36 semitones above one (its 5th to 8th harmonics);
      other          anything else: wrong pitches, harmonics below, notes where nothing plays.
    So the extra kinds add up to the estimated notes left unmatched, and `missed` counts the
    true notes left unmatched (a `late` note leaves its true note missed too).

    Returns (labels: one per estimated note, "match" or a kind; missed: one bool per true note).
    """
    matched_ref = np.zeros(len(reference), bool)
    unmatched_est = np.ones(len(estimate), bool)
    for ref_index, est_index in pairs:
        matched_ref[ref_index] = True
        unmatched_est[est_index] = False
    labels = ["match"] * len(estimate)
    if not reference:
        return ["other"] * len(estimate), matched_ref
    ref = np.array([note[:3] for note in reference], dtype=float)
    onsets, offsets, pitches = ref[:, 0], ref[:, 1], ref[:, 2]
    accounted = matched_ref.copy()  # true notes matched, or found late by an extra note
    for index in sorted(np.flatnonzero(unmatched_est), key=lambda i: (estimate[i][0], i)):
        onset, _, pitch = estimate[index][:3]
        covering = (onsets - ONSET_TOLERANCE_S <= onset) & (onset < offsets)
        same = covering & (pitches == pitch)
        if (same & accounted).any():
            labels[index] = "split"
        elif same.any():
            labels[index] = "late"
            accounted |= same
        else:
            labels[index] = next((kind for kind, intervals in HARMONICS
                                  if any((covering & (pitches == pitch - interval)).any() for interval in intervals)),
                                 "other")
    return labels, ~matched_ref


def tempo_verdict(truth, bpm):
    """"ok" when bpm is within 4 % of a truth tempo that holds for a quarter of the piece or more;
    else "half" or "double" when half or twice such a tempo is; else "wrong"."""
    starts = [start for start, _ in truth["tempo"]] + [truth["end"]]
    spans = [(value, max(min(stop, truth["end"]) - start, 0.0))
             for (start, value), stop in zip(truth["tempo"], starts[1:])]
    for factor, verdict in ((1.0, "ok"), (2.0, "half"), (0.5, "double")):
        held = sum(length for value, length in spans if abs(bpm * factor / value - 1.0) <= TEMPO_TOLERANCE)
        if held >= TEMPO_HOLD_FRACTION * truth["end"]:
            return verdict
    return "wrong"


def beat_scores(truth, analysis):
    reference = mir_eval.beat.trim_beats(np.array(truth["beats"]), BEAT_TRIM_S)
    estimate = mir_eval.beat.trim_beats(np.array(analysis["beats"], dtype=float) / 1000.0, BEAT_TRIM_S)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # mir_eval warns about an empty beat list and scores it 0
        f_measure = mir_eval.beat.f_measure(reference, estimate)
        _, cmlt, _, amlt = mir_eval.beat.continuity(reference, estimate)
    return {"f_measure": f_measure, "cmlt": cmlt, "amlt": amlt}


def score_recording(truth, unquantised, quantised=None):
    """The results of one recording in one mode, and the labels the piano roll draws.

    A transcription of notes alone (the neural transcriber's: no quantised run, no tempo, beats
    or key) gets None for what it does not state; so does the key of a truth that states none."""
    reference = truth["notes"]
    estimate = estimated_notes(unquantised)
    onset_pairs = match(reference, estimate, with_offsets=False)
    labels, missed = classify_errors(reference, estimate, onset_pairs)
    errors = {kind: labels.count(kind) for kind in EXTRA_KINDS}
    errors["missed"] = int(missed.sum())
    assert sum(errors[kind] for kind in EXTRA_KINDS) == len(estimate) - len(onset_pairs)
    assert errors["missed"] == len(reference) - len(onset_pairs)
    result = {
        "reference_notes": len(reference),
        "estimated_notes": len(estimate),
        "onset": counts(len(onset_pairs), len(reference), len(estimate)),
        "onset_errors_ms": [round(1000.0 * (estimate[e][0] - reference[r][0]), 1) for r, e in onset_pairs],
        "offset": counts(len(match(reference, estimate, with_offsets=True)), len(reference), len(estimate)),
        "quantised_notes": None, "quantised_onset": None,
        "errors": errors,
        "tempo": None, "beats": None, "key": None,
    }
    if quantised is not None:
        quantised_notes = estimated_notes(quantised)
        result["quantised_notes"] = len(quantised_notes)
        result["quantised_onset"] = counts(len(match(reference, quantised_notes, with_offsets=False)),
                                           len(reference), len(quantised_notes))
    if "bpm" in unquantised:
        result["tempo"] = {"bpm": unquantised["bpm"], "verdict": tempo_verdict(truth, unquantised["bpm"])}
        result["beats"] = beat_scores(truth, unquantised)
        key = truth["key"]
        if key is not None:
            result["key"] = {"estimate": unquantised["key"], "truth": key["name"],
                             "correct": unquantised["tonic"] == key["tonic"] and unquantised["major"] == key["major"]}
    return result, {"estimate": estimate, "labels": labels, "missed": missed.tolist()}
