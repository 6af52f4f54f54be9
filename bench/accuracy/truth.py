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

UNISON_S = 0.05  # notes of one pitch starting this close together are one sound

# Pitch classes of the tonic names a MIDI key signature may carry, both spellings.
TONICS = {name: index for index, name in enumerate(["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"])}
TONICS.update({"Db": 1, "Eb": 3, "Gb": 6, "Ab": 8, "Bb": 10, "Cb": 11})


def read_truth(midi_path):
    """{notes: [[onset s, offset s, pitch, velocity]], beats: [s], downbeats: [s], tempo: [[s, bpm]],
    key: {name, tonic, major} or None, time_signature: [n, d], end: s} from a file whose last bar
    line carries the END_MARKER marker (music.write_midi and realistic.py write such files).

    The beat is the quarter note in 2/4, 3/4, 4/4 and 5/4, the eighth in 3/8 and the dotted
    quarter in the compound metres (6/8, 9/8, 12/8), where a listener taps two, three or four
    beats to the bar; the tempo is counted in those beats. time_signature is the first one; a
    change of metre restarts the bar count where it stands."""
    midi = mido.MidiFile(midi_path)
    events = []  # (tick, track, message)
    for track_index, track in enumerate(midi.tracks):
        tick = 0
        for message in track:
            tick += message.time
            events.append((tick, track_index, message))
    events.sort(key=lambda e: (e[0], e[1]))

    tempo_changes = [(0, 500000)]  # MIDI's default tempo until the first set_tempo
    signatures = [(0, (4, 4))]  # likewise the default metre
    key, end_tick = None, None
    sounding, notes = {}, []
    for tick, _, message in events:
        if message.type == "set_tempo":
            if tempo_changes[-1][0] == tick:
                tempo_changes.pop()
            tempo_changes.append((tick, message.tempo))
        elif message.type == "key_signature" and key is None:
            key = message.key
        elif message.type == "time_signature":
            if signatures[-1][0] == tick:
                signatures.pop()
            signatures.append((tick, (message.numerator, message.denominator)))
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

    beats, downbeats = [], []
    for (start, signature), following in zip(signatures, signatures[1:] + [(end_tick, None)]):
        beat_ticks, per_bar = beat_unit(signature, midi.ticks_per_beat)
        for index, tick in enumerate(range(start, min(following[0], end_tick), beat_ticks)):
            beats.append(round(seconds(tick), 6))
            if index % per_bar == 0:
                downbeats.append(round(seconds(tick), 6))

    # A tempo point wherever the tempo or the beat's length changes.
    tempo = []
    for tick in sorted({t for t, _ in tempo_changes} | {t for t, _ in signatures}):
        microseconds = next(us for t, us in reversed(tempo_changes) if t <= tick)
        signature = next(sig for t, sig in reversed(signatures) if t <= tick)
        quarters_per_beat = beat_unit(signature, midi.ticks_per_beat)[0] / midi.ticks_per_beat
        tempo.append([round(seconds(tick), 6), round(mido.tempo2bpm(microseconds) / quarters_per_beat, 4)])

    key_truth = None
    if key is not None:
        tonic = TONICS[key.rstrip("m")]
        major = not key.endswith("m")
        key_truth = {"name": f"{PITCH_CLASS_NAMES[tonic]} {'major' if major else 'minor'}", "tonic": tonic,
                     "major": major}
    return {
        "notes": sounding_notes([[round(seconds(on), 6), round(seconds(off), 6), pitch, velocity]
                                 for on, off, pitch, velocity in notes]),
        "beats": beats,
        "downbeats": downbeats,
        "tempo": tempo,
        "key": key_truth,
        "time_signature": list(signatures[0][1]),
        "end": round(seconds(end_tick), 6),
    }


def sounding_notes(notes):
    """The notes as a listener hears them, sorted: notes of one pitch from several parts are one
    note where they start together (within UNISON_S: a unison doubling, which no transcription
    can write twice), lasting until the last of them ends; where one starts while another of its
    pitch sounds, the earlier ends there (the re-attack is what is heard), as a part's own
    overlaps are cut in music.py."""
    result, last = [], {}  # last: pitch -> index in result of the latest note of that pitch
    for on, off, pitch, velocity in sorted(notes):
        previous = last.get(pitch)
        if previous is not None and on - result[previous][0] <= UNISON_S:
            earlier = result[previous]
            result[previous] = [earlier[0], max(earlier[1], off), pitch, max(earlier[3], velocity)]
            continue
        if previous is not None and result[previous][1] > on:
            result[previous][1] = on
        last[pitch] = len(result)
        result.append([on, off, pitch, velocity])
    return sorted(result)


def beat_unit(signature, ticks_per_beat):
    """(ticks per beat, beats per bar) of a time signature; see read_truth."""
    numerator, denominator = signature
    ticks = ticks_per_beat * 4 // denominator
    if denominator >= 8 and numerator % 3 == 0 and numerator > 3:
        return 3 * ticks, numerator // 3
    return ticks, numerator


def _tick_seconds(tick, tempo_changes, ticks_per_beat):
    total = 0.0
    for (start, tempo), following in zip(tempo_changes, tempo_changes[1:] + [(None, None)]):
        stop = tick if following[0] is None else min(tick, following[0])
        if stop <= start:
            break
        total += (stop - start) * tempo / 1e6 / ticks_per_beat
    return total
