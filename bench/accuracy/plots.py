"""Piano rolls: the truth and a transcription overlaid, one panel per mode.

True notes are outlined boxes (red where no estimated note matched them),
estimated notes filled bars coloured by their kind (metrics.classify_errors),
beats short ticks: the truth's above the notes, the transcription's below.
"""

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
from matplotlib.collections import PatchCollection  # noqa: E402
from matplotlib.patches import Patch, Rectangle  # noqa: E402

COLOURS = {"match": "#2ca02c", "split": "#9467bd", "late": "#1f77b4", "octave": "#ff7f0e",
           "twelfth": "#e6c229", "two_octaves": "#8c564b", "high_harmonic": "#e377c2", "other": "#d62728"}
SECONDS_WIDTH = 0.55  # inches per second of music
SEMITONE_HEIGHT = 0.075  # inches per semitone


def piano_roll(path, title, truth, panels):
    """panels: [(mode name, labels of metrics.score_recording, the run's analysis)]."""
    duration = max([truth["end"]] + [note[1] for note in truth["notes"]])
    pitches = [note[2] for note in truth["notes"]]
    for _, detail, _ in panels:
        pitches += [note[2] for note in detail["estimate"]]
    low, high = min(pitches) - 3, max(pitches) + 4
    panel_height = max(3.5, (high - low) * SEMITONE_HEIGHT)
    size = (max(12.0, duration * SECONDS_WIDTH), 1.0 + panel_height * len(panels))
    figure, axes = plt.subplots(len(panels), 1, figsize=size, squeeze=False, sharex=True)
    for axis, (mode, detail, analysis) in zip(axes[:, 0], panels):
        estimates = [Rectangle((on, pitch - 0.3), off - on, 0.6) for on, off, pitch, _ in detail["estimate"]]
        axis.add_collection(PatchCollection(estimates, facecolors=[COLOURS[k] for k in detail["labels"]],
                                            edgecolors="none", alpha=0.75))
        truths = [Rectangle((on, pitch - 0.45), off - on, 0.9) for on, off, pitch, _ in truth["notes"]]
        axis.add_collection(PatchCollection(truths, facecolors="none", linewidths=0.8,
                                            edgecolors=["#d62728" if m else "black" for m in detail["missed"]]))
        axis.vlines(truth["beats"], high - 2, high, color="black", linewidth=1.2)
        axis.vlines([b / 1000.0 for b in analysis.get("beats", [])], low, low + 2, color="#1f77b4", linewidth=1.2)
        axis.set_ylim(low, high)
        axis.set_ylabel("MIDI pitch")
        axis.set_title(f"{mode}: {analysis['bpm']:.1f} bpm, {analysis['key']}" if "bpm" in analysis
                       else f"{mode}: notes only", fontsize=9, loc="left")
        axis.grid(axis="y", color="0.92", linewidth=0.5)
    axes[-1, 0].set_xlim(0, duration + 0.5)
    axes[-1, 0].set_xlabel("seconds (truth beats: ticks at the top; estimated beats: ticks at the bottom)")
    handles = [Patch(facecolor="none", edgecolor="black", label="true note"),
               Patch(facecolor="none", edgecolor="#d62728", label="missed")]
    handles += [Patch(color=colour, label=kind.replace("_", " ")) for kind, colour in COLOURS.items()]
    figure.legend(handles=handles, loc="upper right", ncol=len(handles), fontsize=8, frameon=False)
    figure.suptitle(title, x=0.01, ha="left", fontsize=10)
    figure.tight_layout(rect=(0, 0, 1, 0.97))
    figure.savefig(path, dpi=80)
    plt.close(figure)
