#!/usr/bin/env python3
"""Writes a long, deterministic piano score as a Standard MIDI File.

The music is a chord progression in the left hand and a melody with occasional
double stops in the right, at a tempo that drifts between sections, so that the
converter meets the polyphony, tempo changes and note density of a real take.

usage: make_score.py MINUTES OUT.mid
"""

import random
import struct
import sys


def vlq(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


def track(events):
    """events: (tick, bytes) pairs; returns the MTrk chunk."""
    data = bytearray()
    last = 0
    for tick, payload in sorted(events, key=lambda e: (e[0], e[1][0] & 0xF0 != 0x80)):
        data += vlq(tick - last) + payload
        last = tick
    data += b"\x00\xff\x2f\x00"
    return b"MTrk" + struct.pack(">I", len(data)) + bytes(data)


def main():
    minutes = float(sys.argv[1])
    out_path = sys.argv[2]
    rng = random.Random(20261217)
    division = 480
    progressions = [[0, 5, 7, 0], [0, 9, 5, 7], [0, 4, 9, 5], [2, 7, 0, 0]]
    major = [0, 2, 4, 5, 7, 9, 11]

    tempo_events = []
    notes = []  # (start tick, length ticks, pitch, velocity)
    tick = 0
    seconds = 0.0
    while seconds < minutes * 60.0:
        bpm = rng.choice([92, 100, 108, 116, 120, 126, 132])
        tempo_events.append((tick, b"\xff\x51\x03" + struct.pack(">I", round(60e6 / bpm))[1:]))
        key = rng.randrange(12)
        for _ in range(8):  # eight bars per section
            for degree in rng.choice(progressions):
                root = 48 + (key + degree) % 12
                chord = [root, root + 4 if degree in (0, 5, 7) else root + 3, root + 7]
                for pitch in chord:
                    notes.append((tick, division * 4 - 40, pitch, rng.randrange(55, 80)))
                for beat in range(8):  # eighth-note melody over the bar
                    if rng.random() < 0.2:
                        continue
                    pitch = 72 + key + major[rng.randrange(7)] - (12 if rng.random() < 0.3 else 0)
                    start = tick + beat * division // 2
                    length = division // 2 * rng.choice([1, 1, 2])
                    notes.append((start, length - 20, pitch, rng.randrange(70, 110)))
                    if rng.random() < 0.15:
                        notes.append((start, length - 20, pitch - 5, rng.randrange(60, 90)))
                tick += division * 4
                seconds += 4 * 60.0 / bpm

    events = [(0, b"\xc0\x00")]
    for start, length, pitch, velocity in notes:
        events.append((start, bytes([0x90, pitch, velocity])))
        events.append((start + length, bytes([0x80, pitch, 64])))
    header = b"MThd" + struct.pack(">IHHH", 6, 1, 2, division)
    with open(out_path, "wb") as f:
        f.write(header + track(tempo_events) + track(events))


if __name__ == "__main__":
    main()
