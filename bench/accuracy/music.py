"""The score model of the accuracy corpus and its writing as a Standard MIDI File.

A score counts time in quarter notes from its start ("beats"; every metre here
has a quarter-note beat). It carries everything the truth needs: the notes of
each part, the tempo map, the key and the time signature. Nothing is computed
from a score twice: the truth is read back from the MIDI file that fluidsynth
plays (truth.py), so the two cannot disagree.
"""

import io
from dataclasses import dataclass, field

import mido

TICKS_PER_BEAT = 480
RELEASE_ROOM_S = 2.0  # silence after the last note-off, so release tails are rendered whole
END_MARKER = "end of score"  # a marker at the last bar line: the truth's beats stop there

PITCH_CLASS_NAMES = ["C", "Db", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"]
MAJOR_STEPS = [0, 2, 4, 5, 7, 9, 11]
MINOR_STEPS = [0, 2, 3, 5, 7, 8, 10]  # natural minor; chords raise the 7th where harmony wants it


@dataclass(frozen=True)
class Key:
    tonic: int  # pitch class, C = 0
    major: bool

    @property
    def name(self):
        return f"{PITCH_CLASS_NAMES[self.tonic]} {'major' if self.major else 'minor'}"

    @property
    def midi_name(self):
        """The key as mido spells a key signature ('Eb', 'F#m')."""
        return PITCH_CLASS_NAMES[self.tonic] + ("" if self.major else "m")

    def pitch(self, degree, octave):
        """MIDI pitch of a scale degree (0 = tonic; any integer) in an octave (4 holds middle C)."""
        steps = MAJOR_STEPS if self.major else MINOR_STEPS
        octave += degree // 7
        return 12 * (octave + 1) + self.tonic + steps[degree % 7]

    def chord(self, degree, octave, size=3):
        """Stacked thirds on a scale degree, lowest first; V and vii in minor take the leading tone."""
        pitches = [self.pitch(degree + 2 * k, octave) for k in range(size)]
        if not self.major:
            leading = 12 * (octave + 1) + self.tonic + 10
            pitches = [p + 1 if p % 12 == leading % 12 and degree % 7 in (4, 6) else p for p in pitches]
        return pitches


@dataclass(frozen=True)
class Note:
    start: float  # beats from the start of the piece
    length: float  # beats
    pitch: int  # MIDI
    velocity: int  # 1..127


@dataclass
class Part:
    name: str
    program: int  # General MIDI program, 0-based
    notes: list = field(default_factory=list)


@dataclass
class Score:
    name: str
    instrument: str  # the converter's preset for this piece
    key: Key
    beats_per_bar: int  # the numerator; the beat is always a quarter note
    bars: int
    tempo: list  # [(beat, bpm)], the first at beat 0; each holds until the next
    parts: list
    description: str = ""

    @property
    def length_beats(self):
        return self.bars * self.beats_per_bar


def constant_tempo(bpm):
    return [(0.0, float(bpm))]


def tempo_step(bpm_before, bpm_after, at_beat):
    """An abrupt change, as between two sections."""
    return [(0.0, float(bpm_before)), (float(at_beat), float(bpm_after))]


def tempo_ramp(bpm_start, bpm_end, from_beat, to_beat, step=0.5):
    """A gradual change from one tempo to another, written as a tempo event every `step` beats.

    The events are the truth too, so the staircase is exactly what is played.
    """
    points = [(0.0, float(bpm_start))]
    count = round((to_beat - from_beat) / step)
    for k in range(1, count + 1):
        points.append((from_beat + k * step, bpm_start + (bpm_end - bpm_start) * k / count))
    return points


def _to_ticks(beats):
    return round(beats * TICKS_PER_BEAT)


def _seconds_to_ticks(seconds, bpm):
    return round(seconds * bpm / 60.0 * TICKS_PER_BEAT)


def write_midi(score, path):
    with open(path, "wb") as f:
        f.write(midi_bytes(score))


def midi_bytes(score):
    """The score as a format-1 file: a conductor track, then one track and channel per part.

    Two sounding notes of one pitch in one channel would make a note-off
    ambiguous, so an earlier note is cut where the next one of its pitch starts.
    """
    conductor = [
        (0, mido.MetaMessage("time_signature", numerator=score.beats_per_bar, denominator=4, time=0)),
        (0, mido.MetaMessage("key_signature", key=score.key.midi_name, time=0)),
    ]
    for beat, bpm in score.tempo:
        conductor.append((_to_ticks(beat), mido.MetaMessage("set_tempo", tempo=mido.bpm2tempo(bpm))))
    end_tick = _to_ticks(score.length_beats)
    conductor.append((end_tick, mido.MetaMessage("marker", text=END_MARKER)))

    tracks = [conductor]
    for channel, part in enumerate(score.parts):
        events = [(0, mido.Message("program_change", channel=channel, program=part.program))]
        for start, stop, pitch, velocity in _without_overlaps(part.notes):
            events.append((start, mido.Message("note_on", channel=channel, note=pitch, velocity=velocity)))
            events.append((stop, mido.Message("note_off", channel=channel, note=pitch, velocity=64)))
            end_tick = max(end_tick, stop)
        tracks.append(events)

    final_bpm = score.tempo[-1][1]
    end_tick += _seconds_to_ticks(RELEASE_ROOM_S, final_bpm)
    midi = mido.MidiFile(type=1, ticks_per_beat=TICKS_PER_BEAT)
    for events in tracks:
        midi.tracks.append(_track(events, end_tick))
    buffer = io.BytesIO()
    midi.save(file=buffer)
    return buffer.getvalue()


def _without_overlaps(notes):
    """(start tick, stop tick, pitch, velocity), sorted, with same-pitch overlaps cut."""
    spans = sorted((_to_ticks(n.start), _to_ticks(n.start + n.length), n.pitch, n.velocity) for n in notes)
    result = []
    last_by_pitch = {}
    for start, stop, pitch, velocity in spans:
        previous = last_by_pitch.get(pitch)
        if previous is not None and result[previous][1] > start:
            earlier = result[previous]
            result[previous] = (earlier[0], max(start, earlier[0] + 1), pitch, earlier[3])
        last_by_pitch[pitch] = len(result)
        result.append((start, max(stop, start + 1), pitch, velocity))
    return [r for r in result if r[1] > r[0]]


def track_of(events, end_tick, order):
    """A MIDI track of (absolute tick, message) events sorted by `order`, ending at end_tick."""
    track = mido.MidiTrack()
    now = 0
    for tick, message in sorted(events, key=order):
        track.append(message.copy(time=tick - now))
        now = tick
    track.append(mido.MetaMessage("end_of_track", time=max(end_tick - now, 0)))
    return track


def _track(events, end_tick):
    # Note-offs before note-ons at the same tick, so a repeated pitch is released first.
    def order(event):
        tick, message = event
        return tick, 0 if message.type == "note_off" else (1 if message.is_meta else 2), getattr(message, "note", 0)

    return track_of(events, end_tick, order)
