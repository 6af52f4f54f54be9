#!/usr/bin/env python3
"""Checks that the truth and the rendered audio line up.

1. The renderer's latency: isolated notes at awkward times, for each sound font
   and a few instruments; the delay from each note's time in the score to its
   first sample that is not silence. RENDER_LATENCY_S should be their mean.
2. A real piece: the lag from each truth onset (which includes the latency) to
   the rise of the sound, and a picture of the sound's envelope with the truth's
   onsets and offsets drawn over it, to look at.

usage: check_alignment.py OUT_DIR [PIECE]    (default piece: piano_melody)
"""

import os
import sys
import tempfile

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import render  # noqa: E402
import scores  # noqa: E402
from music import Key, Note, Part, Score, constant_tempo, write_midi  # noqa: E402
from truth import read_truth  # noqa: E402

SILENCE = 1e-4  # an absolute sample value below which a normalised recording is taken as silent
PROGRAMS = {"piano": 0, "nylon guitar": 24, "finger bass": 33, "flute": 73}


def renderer_latency(folder):
    """{(font, instrument): [delays in ms]} of isolated notes whose score times fall anywhere within
    a 64-sample block."""
    onsets = [1.0 + 2.013 * k for k in range(8)]  # 13 ms steps shift the onset through the block
    delays = {}
    for font in render.DEVELOPMENT_FONTS + render.HELD_OUT_FONTS:
        for instrument, program in PROGRAMS.items():
            notes = [Note(t * 2.0, 0.6, 48 + 3 * k, 100) for k, t in enumerate(onsets)]  # 120 bpm: 2 beats a second
            score = Score("latency", "piano", Key(0, True), 4, 5 * 2, constant_tempo(120),
                          [Part(instrument, program, notes)])
            midi_path, wav_path = os.path.join(folder, "latency.mid"), os.path.join(folder, f"latency.{font}.wav")
            write_midi(score, midi_path)
            render.render(midi_path, font, wav_path)
            samples, rate = render.read_wav(wav_path)
            for t in onsets:
                window = np.abs(samples[int((t - 0.05) * rate):int((t + 0.05) * rate)])
                first = int(np.argmax(window > SILENCE))
                delays.setdefault((font, instrument), []).append(1000.0 * (first / rate - 0.05))
    return delays


def envelope(samples, rate, frame_s=0.001):
    hop = int(rate * frame_s)
    frames = samples[:len(samples) // hop * hop].reshape(-1, hop)
    return np.sqrt((frames ** 2).mean(axis=1)), frame_s


def onset_lags(truth, samples, rate):
    """Lag (ms) from each truth onset to the first sample louder than twice the loudest sample of
    the 10 ms before it: where the new note's sound begins above what was already sounding."""
    lags = []
    for onset, _, _, _ in truth["notes"]:
        at = int(onset * rate)
        before = np.abs(samples[max(at - int(0.015 * rate), 0):max(at - int(0.005 * rate), 1)]).max(initial=0.0)
        window = np.abs(samples[at - int(0.005 * rate):at + int(0.05 * rate)])
        louder = window > 2.0 * before + SILENCE
        if louder.any():
            lags.append((int(np.argmax(louder)) / rate - 0.005) * 1000.0)
    return lags


def main():
    out = sys.argv[1]
    piece_name = sys.argv[2] if len(sys.argv) > 2 else "piano_melody"
    os.makedirs(out, exist_ok=True)
    with tempfile.TemporaryDirectory() as folder:
        print("Renderer latency (score time to first sound), "
              f"RENDER_LATENCY_S = {render.RENDER_LATENCY_S * 1000:.1f} ms:")
        for (font, instrument), values in renderer_latency(folder).items():
            print(f"  {font:10s} {instrument:13s} min {min(values):.2f}  mean {np.mean(values):.2f}  "
                  f"max {max(values):.2f} ms"
                  f"  ({len(values)} notes)")

        score = next(s for s in scores.pieces(False) + scores.pieces(True) if s.name == piece_name)
        midi_path = os.path.join(folder, f"{score.name}.mid")
        write_midi(score, midi_path)
        truth = read_truth(midi_path)
        figure, axes = plt.subplots(len(render.DEVELOPMENT_FONTS), 1, figsize=(14, 6), sharex=True)
        for axis, font in zip(axes, render.DEVELOPMENT_FONTS):
            wav_path = os.path.join(folder, f"{score.name}.{font}.wav")
            render.render(midi_path, font, wav_path)
            samples, rate = render.read_wav(wav_path)
            lags = onset_lags(truth, samples, rate)
            print(f"{score.name} / {font}: truth onset to the new note's first sound: median {np.median(lags):.1f} ms, "
                  f"10-90 % {np.percentile(lags, 10):.1f} to {np.percentile(lags, 90):.1f} ms ({len(lags)} notes); "
                  f"first note {truth['notes'][0][0] * 1000:.1f} ms, first sound "
                  f"{np.argmax(np.abs(samples) > SILENCE) / rate * 1000:.1f} ms")
            env, frame_s = envelope(samples, rate)
            shown = int(8.0 / frame_s)
            axis.plot(np.arange(shown) * frame_s, env[:shown], color="0.3", linewidth=0.7)
            for onset, offset, pitch, _ in truth["notes"]:
                if onset < 8.0:
                    axis.axvline(onset, color="tab:green", linewidth=0.8)
                    axis.axvline(offset, color="tab:red", linewidth=0.6, linestyle="--")
            axis.set_title(f"{score.name} / {font}: RMS envelope (1 ms), truth onsets green, offsets red dashed",
                           fontsize=9)
        axes[-1].set_xlabel("seconds")
        figure.tight_layout()
        path = os.path.join(out, f"alignment-{score.name}.png")
        figure.savefig(path, dpi=90)
        print(f"Picture: {path}")


if __name__ == "__main__":
    main()
