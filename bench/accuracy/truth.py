"""The truth of a recording, read from the very MIDI file fluidsynth played.

Times are those of the audio: score time plus the renderer's latency
(render.RENDER_LATENCY_S). Note offsets are the score's note-offs, not the end
of the sound: a fluidsynth voice rings on through its release after the
note-off, and a piano or guitar note may fade out before it, but what a
transcription should write is the played length.
"""

import mido

from music import END_MARKER, PITCH_CLASS_NAMES
from render import RENDER_LATENCY_S

# Pitch classes of the tonic names a MIDI key signature may carry, both spellings.
TONICS = {name: index for index, name in enumerate(["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"])}
TONICS.update({"Db": 1, "Eb": 3, "Gb": 6, "Ab": 8, "Bb": 10, "Cb": 11})


def read_truth(midi_path):
    """{notes: [[onset s, offset s, pitch, velocity]], beats: [s], downbeats: [s], tempo: [[s, bpm]],
    key: {name, tonic, major}, time_signature: [n, d], end: s} from a file written by music.write_midi."""
    midi = mido.MidiFile(midi_path)
    events = []  # (tick, track, message)
    for track_index, track in enumerate(midi.tracks):
        tick = 0
        for message in track:
            tick += message.time
            events.append((tick, track_index, message))
    events.sort(key=lambda e: (e[0], e[1]))

    tempo_changes = [(0, 500000)]  # MIDI's default tempo until the first set_tempo
    key, signature, end_tick = None, (4, 4), None
    sounding, notes = {}, []
    for tick, _, message in events:
        if message.type == "set_tempo":
            if tempo_changes[-1][0] == tick:
                tempo_changes.pop()
            tempo_changes.append((tick, message.tempo))
        elif message.type == "key_signature":
            key = message.key
        elif message.type == "time_signature":
            signature = (message.numerator, message.denominator)
        elif message.type == "marker" and message.text == END_MARKER:
            end_tick = tick
        elif message.type == "note_on" and message.velocity > 0:
            sounding[(message.channel, message.note)] = (tick, message.velocity)
        elif message.type in ("note_off", "note_on"):
            start = sounding.pop((message.channel, message.note), None)
            if start is not None:
                notes.append((start[0], tick, message.note, start[1]))

    def seconds(tick):
        return _tick_seconds(tick, tempo_changes, midi.ticks_per_beat) + RENDER_LATENCY_S

    beat_ticks = midi.ticks_per_beat * 4 // signature[1]
    beat_grid = range(0, end_tick, beat_ticks)
    tonic = TONICS[key.rstrip("m")]
    major = not key.endswith("m")
    return {
        "notes": sorted([round(seconds(on), 6), round(seconds(off), 6), pitch, velocity]
                        for on, off, pitch, velocity in notes),
        "beats": [round(seconds(t), 6) for t in beat_grid],
        "downbeats": [round(seconds(t), 6) for t in beat_grid if (t // beat_ticks) % signature[0] == 0],
        "tempo": [[round(seconds(t), 6), round(mido.tempo2bpm(us) * signature[1] / 4, 4)] for t, us in tempo_changes],
        "key": {"name": f"{PITCH_CLASS_NAMES[tonic]} {'major' if major else 'minor'}", "tonic": tonic, "major": major},
        "time_signature": list(signature),
        "end": round(seconds(end_tick), 6),
    }


def _tick_seconds(tick, tempo_changes, ticks_per_beat):
    total = 0.0
    for (start, tempo), following in zip(tempo_changes, tempo_changes[1:] + [(None, None)]):
        stop = tick if following[0] is None else min(tick, following[0])
        if stop <= start:
            break
        total += (stop - start) * tempo / 1e6 / ticks_per_beat
    return total
