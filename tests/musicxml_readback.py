#!/usr/bin/env python3
"""Reads MusicXML scores back and compares them with their MIDI files.

    tests/musicxml_readback.py SCORE.musicxml...

Each score is compared with the MIDI file of the same name (NAME.musicxml with
NAME.mid). From the MIDI file it takes every Note On, with its onset on the
sixteenth grid (480 ticks per quarter, 120 per sixteenth, halves up), its
pitch and its hand (the left-hand track is the lower staff). From the score
it takes every note that starts there (a note tied from the one before is the
same note going on), with its bar number, its onset in divisions from the
start and its pitch, computed from step, alter and octave. The two lists must
be equal: note count, pitches, onsets, bar numbers and staves. A pitch struck
twice at one onset on one staff counts once, as the score writes it once.

It also checks the score's own arithmetic: every voice of every bar adds up
to exactly one 4/4 bar.

Prints one line per file and exits with status 1 if any file differs.
Needs Python 3 and Debian's python3-mido.
"""

import sys
import xml.etree.ElementTree as ElementTree
from pathlib import Path

import mido

TICKS_PER_SIXTEENTH = 120
DIVISIONS = 4
BAR = 16
STEP_PITCH = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}


def midi_notes(path):
    """(bar, onset, staff, pitch) of every Note On of the note tracks."""
    midi = mido.MidiFile(path)
    if midi.ticks_per_beat != TICKS_PER_SIXTEENTH * DIVISIONS:
        raise ValueError(f"{path}: {midi.ticks_per_beat} ticks per quarter")
    note_tracks = midi.tracks[1:]
    notes = set()
    for index, track in enumerate(note_tracks):
        # Split files hold the left hand first: it is the score's lower staff.
        staff = 2 if len(note_tracks) == 2 and index == 0 else 1
        tick = 0
        for message in track:
            tick += message.time
            if message.type == "note_on" and message.velocity > 0:
                onset = (tick + TICKS_PER_SIXTEENTH // 2) // TICKS_PER_SIXTEENTH
                notes.add((onset // BAR + 1, onset, staff, message.note))
    return sorted(notes)


def score_notes(path):
    """(bar, onset, staff, pitch) of every note that starts in the score, and
    the problems of its bar arithmetic."""
    root = ElementTree.parse(path).getroot()
    if root.tag != "score-partwise" or root.get("version") != "4.0":
        raise ValueError(f"{path}: not a MusicXML 4.0 partwise score")
    notes = []
    problems = []
    for part in root.findall("part"):
        for expected_number, measure in enumerate(part.findall("measure"), start=1):
            number = int(measure.get("number"))
            if number != expected_number:
                problems.append(f"measure {number} where {expected_number} belongs")
            divisions = measure.find("attributes/divisions")
            if divisions is not None and int(divisions.text) != DIVISIONS:
                problems.append(f"bar {number}: {divisions.text} divisions per quarter")
            start = (number - 1) * BAR
            position = 0
            filled = {}  # voice -> divisions
            last_onset = 0
            for element in measure:
                if element.tag == "backup":
                    position -= int(element.find("duration").text)
                elif element.tag == "forward":
                    position += int(element.find("duration").text)
                elif element.tag == "note":
                    duration = int(element.find("duration").text)
                    voice = element.find("voice").text
                    staff = int(element.findtext("staff", "1"))
                    onset = last_onset if element.find("chord") is not None else position
                    if element.find("chord") is None:
                        filled[voice] = filled.get(voice, 0) + duration
                        position += duration
                        last_onset = onset
                    pitch = element.find("pitch")
                    tied_from_before = any(t.get("type") == "stop" for t in element.findall("tie"))
                    if pitch is None or tied_from_before:
                        continue
                    midi_pitch = (12 * (int(pitch.find("octave").text) + 1)
                                  + STEP_PITCH[pitch.find("step").text]
                                  + int(pitch.findtext("alter", "0")))
                    notes.append((number, start + onset, staff, midi_pitch))
            for voice, total in sorted(filled.items()):
                if total != BAR:
                    problems.append(f"bar {number}, voice {voice}: {total} divisions, not {BAR}")
    return sorted(set(notes)), len(notes), problems


def check(score_path):
    midi_path = score_path.with_suffix(".mid")
    expected = midi_notes(midi_path)
    found, written, problems = score_notes(score_path)
    if written != len(found):
        problems.append(f"{written - len(found)} notes written twice at one onset")
    if found != expected:
        missing = sorted(set(expected) - set(found))[:5]
        extra = sorted(set(found) - set(expected))[:5]
        problems.append(f"{len(found)} notes where the MIDI file has {len(expected)}; "
                        f"missing (bar, onset, staff, pitch) {missing}, extra {extra}")
    return len(expected), problems


def main(paths):
    failed = 0
    for name in paths:
        path = Path(name)
        count, problems = check(path)
        if problems:
            failed += 1
            print(f"{path.name}: DIFFERS")
            for problem in problems:
                print(f"    {problem}")
        else:
            print(f"{path.name}: {count} notes match")
    print(f"{len(paths) - failed} of {len(paths)} scores match their MIDI files")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
