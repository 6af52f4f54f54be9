#!/usr/bin/env bash
# Makes examples/demo.mp3: ten seconds of a short piano-like piece in C major
# at 120 bpm, a melody over a chord in each bar, synthesised here from decaying
# partials so that the project carries no recording it did not make itself.
# Needs python3 (standard library only) and the ffmpeg command-line tool.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

python3 - "$work/demo.wav" <<'PYTHON'
import math
import struct
import sys
import wave

RATE = 44100
BEAT = 0.5  # seconds per beat at 120 bpm

# (start beat, length in beats, MIDI pitch, loudness 0..1)
melody = [
    (0, 1, 76, 0.8), (1, 1, 74, 0.7), (2, 1, 72, 0.7), (3, 1, 74, 0.7),
    (4, 1, 76, 0.8), (5, 1, 76, 0.7), (6, 2, 76, 0.8),
    (8, 1, 74, 0.7), (9, 1, 74, 0.7), (10, 2, 74, 0.8),
    (12, 1, 76, 0.8), (13, 1, 79, 0.8), (14, 2, 79, 0.9),
    (16, 4, 72, 0.8),
]
chords = [
    (0, [48, 52, 55]),   # C major
    (4, [45, 48, 52]),   # A minor
    (8, [43, 47, 50]),   # G major
    (12, [41, 45, 48]),  # F major
    (16, [36, 48, 52, 55]),  # C major, with the low octave
]
notes = list(melody)
for start, pitches in chords:
    for pitch in pitches:
        notes.append((start, 4, pitch, 0.45))

total_seconds = 10.0
samples = [0.0] * int(total_seconds * RATE)

for start_beat, beats, pitch, loudness in notes:
    frequency = 440.0 * 2.0 ** ((pitch - 69) / 12.0)
    start = int(start_beat * BEAT * RATE)
    held = beats * BEAT
    release = 0.08
    length = min(int((held + release) * RATE), len(samples) - start)
    # A struck string: a few slightly stretched partials, the higher ones
    # quieter and quicker to fade, a short attack and a release at the end.
    partials = []
    for k in range(1, 7):
        f = k * frequency * math.sqrt(1.0 + 0.0004 * k * k)
        if f >= RATE / 2:
            break
        partials.append((2.0 * math.pi * f / RATE, loudness / k ** 1.5, 1.2 + 0.9 * k))
    for n in range(length):
        t = n / RATE
        envelope = min(1.0, t / 0.005)
        if t > held:
            envelope *= max(0.0, 1.0 - (t - held) / release)
        value = 0.0
        for step, amplitude, decay in partials:
            value += amplitude * math.exp(-decay * t) * math.sin(step * n)
        samples[start + n] += envelope * value

peak = max(abs(s) for s in samples)
scale = 0.9 / peak
with wave.open(sys.argv[1], "wb") as out:
    out.setnchannels(1)
    out.setsampwidth(2)
    out.setframerate(RATE)
    out.writeframes(b"".join(struct.pack("<h", int(round(s * scale * 32767))) for s in samples))
PYTHON

# Bit-exact flags and no metadata keep the file the same from run to run.
ffmpeg -hide_banner -loglevel error -y -i "$work/demo.wav" \
    -map_metadata -1 -fflags +bitexact -flags:a +bitexact \
    -codec:a libmp3lame -b:a 96k "$here/demo.mp3"
echo "wrote $here/demo.mp3"
