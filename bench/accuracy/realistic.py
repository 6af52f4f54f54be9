"""The realistic sets: excerpts of human-composed, multi-instrument MIDI files from Debian packages.

Three sources, each read from its installed package at run time (nothing of
them is copied into the clone):
  blupi    the game music of planetblupi-music-midi (GPL-3+), bands of 3 to 8 parts;
  booster  the arrangements pianobooster ships (CC-BY): piano with guitar, flute, bass, strings;
  chart    band accompaniments that mma (GPL-2+) plays from the chord charts in charts/, written
           for this benchmark to cover swing, shuffle, 3/4, 5/4 and 6/8 and unlike timbres. mma
           draws its variations from a seeded generator (RndSeed in each chart), so its output is
           the same bytes on every run.

An excerpt is whole bars from a fixed bar of the piece, as many as fit in
MAX_SECONDS. It keeps what the truth can state and the rendering plays as written:
  - drums (channel 10) and unpitched programs (GM 113 and up: percussion and effects)
    are dropped;
  - the sustain, sostenuto and soft pedals and portamento are dropped, so a note
    sounds until its note-off and the truth's offsets are the sound's;
  - pitch bends are dropped, so a note's pitch is the one the truth gives;
  - notes already sounding at the excerpt's start are left out, notes still
    sounding at its end are cut there;
  - each channel starts with the program, bank, volume, expression and pan in force
    at the start.
The file is written as music.write_midi writes a score: a conductor track with
the metre, the key where the source states one, the tempo map and the end
marker at the last bar line, then one track per channel, and 2 s of room for
release tails.

The converter's preset follows from the instruments by one fixed rule
(preset_for): one family, its preset; several, "multi".
"""

import gzip
import hashlib
import io
import os
import subprocess
from dataclasses import dataclass

import mido

from music import END_MARKER, RELEASE_ROOM_S, track_of

HERE = os.path.dirname(os.path.abspath(__file__))
CHARTS = os.path.join(HERE, "charts")
SOURCES = {
    "blupi": ("/usr/share/planetblupi/music", "planetblupi-music-midi"),
    "booster": ("/usr/share/doc/pianobooster/courses/BoosterMusic", "pianobooster"),
    "chart": (CHARTS, "mma"),
}
PACKAGES = [package for _, package in SOURCES.values()]
MAX_SECONDS = 55.0
DRUM_CHANNEL = 9
FIRST_UNPITCHED_PROGRAM = 112  # GM 113 (0-based 112) on: tinkle bell, agogo, drums, effects
DROPPED_CONTROLLERS = {64, 65, 66, 67}  # sustain, portamento, sostenuto, soft
KEPT_STATE_CONTROLLERS = [0, 32, 7, 10, 11]  # bank select (MSB, LSB), volume, pan, expression


@dataclass(frozen=True)
class Excerpt:
    name: str
    source: str  # "blupi:FILE", "booster:FILE" or "chart:FILE"
    start_bar: int  # 1-based
    description: str
    # mma writes its 6/8 grooves with a MIDI quarter note per counted beat (an eighth in
    # 68Swing, a dotted quarter in 68March); the excerpt rescales the ticks so that the file's
    # 6/8 bar is three quarter notes long, as MIDI means it. None: the file is consistent.
    midi_beats_per_bar: int = None


# Skip a typical 8-bar introduction of the game pieces; the others from their first bar.
DEVELOPMENT = [
    Excerpt("blupi_vibes_sax_band", "blupi:music000.mid", 9,
            "6 parts: honky-tonk piano, vibraphone, percussive organ, synth bass, brass, tenor sax; 4/4, 120 bpm"),
    Excerpt("blupi_funk_clav", "blupi:music004.mid", 9,
            "muted guitar, clavinet, slap bass; 4/4, 104 bpm"),
    Excerpt("blupi_synth_strings", "blupi:music005.mid", 9,
            "square lead, bass-and-lead synth, strings, slap bass, synth bass; 4/4, 129 bpm"),
    Excerpt("blupi_brass_piano", "blupi:music007.mid", 9,
            "brass section, clean guitar, piano, finger bass; 4/4, 140 bpm"),
    Excerpt("booster_greensleeves", "booster:06-Greensleeves.mid.gz", 1,
            "piano, nylon guitars, tremolo strings, acoustic bass; 3/4, 115 bpm"),
    Excerpt("booster_scarborough", "booster:05-ScarboroughFair.mid.gz", 1,
            "piano, flute, nylon guitars, tremolo strings, acoustic bass; 3/4, 110 bpm"),
    Excerpt("chart_bigband_blues", "chart:bigband_blues.mma", 1,
            "big band swing blues: muted trumpet, trombone, walking bass; 4/4, 152 bpm"),
    Excerpt("chart_jazz_54", "chart:jazz_54.mma", 1, "modal jazz in 5/4: piano and walking bass; 168 bpm"),
    Excerpt("chart_swing_68", "chart:swing_68.mma", 1, "slow swinging 6/8: piano, bass; 64 dotted quarters a minute",
            midi_beats_per_bar=6),
    Excerpt("chart_shuffle_blues", "chart:shuffle_blues.mma", 1,
            "boogie shuffle: tenor sax, muted guitar, bright piano, slap bass; 4/4, 116 bpm"),
    Excerpt("chart_french_waltz", "chart:french_waltz.mma", 1,
            "musette waltz: two accordions, nylon guitar; 3/4, 168 bpm"),
    Excerpt("chart_rock_distortion", "chart:rock_distortion.mma", 1,
            "rock: distorted, overdriven and clean guitars, finger bass; 4/4, 124 bpm"),
]

HELD_OUT = [
    Excerpt("blupi_pad_voices", "blupi:music001.mid", 9,
            "electric piano, vibraphone, strings, voice oohs, fretless bass; 4/4, 120 bpm"),
    Excerpt("blupi_square_saw", "blupi:music006.mid", 9, "saw lead, synth bass; 4/4, 100 bpm"),
    Excerpt("blupi_marimba", "blupi:music008.mid", 9, "marimba, slap bass; 4/4, 96 bpm"),
    Excerpt("booster_amazing_grace", "booster:07-AmazingGrace.mid.gz", 1,
            "piano, flute, nylon guitar, tremolo strings, bass; 3/4, 87 bpm"),
    Excerpt("booster_skip_to_my_loo", "booster:03-SkipToMyLoo.mid.gz", 1,
            "piano, nylon guitars, synth strings, two basses; 4/4, 110 bpm"),
    Excerpt("chart_polka", "chart:polka.mma", 1, "polka: tuba, accordion, jazz guitar; 4/4, 132 bpm"),
    Excerpt("chart_hymn", "chart:hymn.mma", 1, "hymn: choir and church organ; 4/4, 84 bpm"),
    Excerpt("chart_bluegrass", "chart:bluegrass.mma", 1,
            "bluegrass: banjo, nylon guitar, blown bottle, acoustic bass; 4/4, 144 bpm"),
    Excerpt("chart_march_68", "chart:march_68.mma", 1, "march in 6/8: piano, tuba; 112 dotted quarters a minute",
            midi_beats_per_bar=2),
]


# The converter's presets by General MIDI family (0-based programs). A family that no preset
# names (organs, brass, synth leads and pads, ...) makes an excerpt "multi".
FAMILIES = [(range(0, 8), "piano"), (range(24, 32), "guitar"), (range(32, 40), "bass"),
            (range(40, 52), "strings"), (range(52, 55), "vocals"), (range(64, 80), "flute")]


def preset_for(programs):
    """One preset when every part's program lies in one family, else "multi"."""
    presets = {next((preset for programs_of, preset in FAMILIES if program in programs_of), None)
               for program in programs}
    return presets.pop() if len(presets) == 1 and None not in presets else "multi"


@dataclass
class Piece:
    """What corpus.py needs of a piece: its name, preset, description and MIDI bytes."""
    name: str
    instrument: str
    description: str
    midi: bytes


def pieces(held_out, cache_folder, log=print):
    return [_piece(excerpt, cache_folder, log) for excerpt in (HELD_OUT if held_out else DEVELOPMENT)]


def _piece(excerpt, cache_folder, log):
    kind, file_name = excerpt.source.split(":", 1)
    source = _source_midi(kind, file_name, cache_folder, log)
    midi, programs = cut(source, excerpt.start_bar, excerpt.midi_beats_per_bar, keep_key=kind == "chart")
    return Piece(excerpt.name, preset_for(programs), excerpt.description, midi)


def _source_midi(kind, file_name, cache_folder, log):
    folder, package = SOURCES[kind]
    path = os.path.join(folder, file_name)
    if not os.path.exists(path):
        raise RuntimeError(f"{path} is missing: the package {package} is needed (run.sh installs it)")
    if kind != "chart":
        with open(path, "rb") as f:
            data = f.read()
        return mido.MidiFile(file=io.BytesIO(gzip.decompress(data) if path.endswith(".gz") else data))
    # mma's output for this chart and this mma, kept in the cache (it takes a second a chart).
    with open(path, "rb") as f:
        chart = f.read()
    version = subprocess.run(["mma", "-v"], capture_output=True, text=True).stdout.strip()
    key = hashlib.sha256(chart + version.encode()).hexdigest()[:12]
    midi_path = os.path.join(cache_folder, "mma", f"{os.path.splitext(file_name)[0]}.{key}.mid")
    if not os.path.exists(midi_path):
        os.makedirs(os.path.dirname(midi_path), exist_ok=True)
        log(f"mma {file_name}")
        partial = f"{midi_path}.{os.getpid()}.tmp.mid"
        process = subprocess.run(["mma", path, "-f", partial], capture_output=True, text=True, cwd=CHARTS)
        if process.returncode != 0 or not os.path.exists(partial):
            raise RuntimeError(f"mma failed on {path}: {process.stdout}{process.stderr}")
        os.replace(partial, midi_path)
    return mido.MidiFile(midi_path)


def _absolute_events(midi):
    events = []
    for track_index, track in enumerate(midi.tracks):
        tick = 0
        for order, message in enumerate(track):
            tick += message.time
            events.append((tick, track_index, order, message))
    events.sort(key=lambda e: e[:3])
    return [(tick, message) for tick, _, _, message in events]


def cut(midi, start_bar, midi_beats_per_bar=None, keep_key=False, max_seconds=MAX_SECONDS):
    """(bytes of the excerpt's MIDI file, the programs of its sounding parts); see the module's text."""
    events = _absolute_events(midi)
    ticks_per_beat, tempo_scale = midi.ticks_per_beat, 1.0
    signatures = [(0, (4, 4))]
    for tick, message in events:
        if message.type == "time_signature":
            signatures = [s for s in signatures if s[0] != tick] + [(tick, (message.numerator, message.denominator))]
    if midi_beats_per_bar is not None:
        numerator, denominator = signatures[0][1]
        quarters_per_bar = numerator * 4 / denominator
        scale = quarters_per_bar / midi_beats_per_bar  # quarter notes per source beat
        if (ticks_per_beat / scale) != int(ticks_per_beat / scale):
            raise ValueError(f"cannot rescale {ticks_per_beat} ticks a beat by {scale}")
        ticks_per_beat, tempo_scale = int(ticks_per_beat / scale), 1.0 / scale
    tempos = [(0, 500000)]
    for tick, message in events:
        if message.type == "set_tempo":
            tempos = [t for t in tempos if t[0] != tick] + [(tick, round(message.tempo * tempo_scale))]

    def seconds(tick):
        total, previous_tick, previous_tempo = 0.0, 0, 500000
        for at, tempo in tempos:
            if at >= tick:
                break
            total += (at - previous_tick) * previous_tempo / 1e6 / ticks_per_beat
            previous_tick, previous_tempo = at, tempo
        return total + (tick - previous_tick) * previous_tempo / 1e6 / ticks_per_beat

    last_note = max(tick for tick, message in events if message.type == "note_off"
                    or (message.type == "note_on"))
    bar_lines, tick = [], 0
    while tick <= last_note:
        bar_lines.append(tick)
        numerator, denominator = next(sig for at, sig in reversed(signatures) if at <= tick)
        tick += ticks_per_beat * 4 * numerator // denominator
    bar_lines.append(tick)
    start = bar_lines[start_bar - 1]
    end = start
    for line in bar_lines[start_bar:]:
        if seconds(line) - seconds(start) > max_seconds:
            break
        end = line

    # State at the start, then the events inside the excerpt, per channel.
    program, controls = {}, {}
    notes, sounding = [], {}
    for tick, message in events:
        if tick >= end:
            break
        channel = getattr(message, "channel", None)
        if message.type == "program_change":
            program[channel] = message.program
        elif message.type == "control_change" and tick < start:
            controls[(channel, message.control)] = message.value
        elif message.type == "note_on" and message.velocity > 0:
            if tick >= start and channel != DRUM_CHANNEL and program.get(channel, 0) < FIRST_UNPITCHED_PROGRAM:
                key = (channel, message.note)
                if key in sounding:  # a repeated note-on ends the note before it
                    notes.append(sounding.pop(key) + (tick,))
                sounding[key] = (channel, message.note, message.velocity, program.get(channel, 0), tick)
        elif message.type in ("note_on", "note_off"):
            begun = sounding.pop((channel, message.note), None)
            if begun is not None:
                notes.append(begun + (tick,))
    notes += [begun + (end,) for begun in sounding.values()]
    notes = [n for n in notes if n[5] > n[4]]
    if not notes:
        raise ValueError("the excerpt has no pitched notes")

    conductor = [(0, mido.MetaMessage("time_signature", numerator=sig[0], denominator=sig[1]))
                 for at, sig in signatures if at <= start][-1:]
    conductor += [(at - start, mido.MetaMessage("time_signature", numerator=sig[0], denominator=sig[1]))
                  for at, sig in signatures if start < at < end]
    if keep_key:
        keys = [message for tick, message in events if message.type == "key_signature"]
        if keys:
            conductor.append((0, mido.MetaMessage("key_signature", key=keys[0].key)))
    conductor += [(0, mido.MetaMessage("set_tempo", tempo=tempo)) for at, tempo in tempos if at <= start][-1:]
    conductor += [(at - start, mido.MetaMessage("set_tempo", tempo=tempo)) for at, tempo in tempos if start < at < end]
    conductor.append((end - start, mido.MetaMessage("marker", text=END_MARKER)))
    final_tempo = [tempo for at, tempo in tempos if at < end][-1]
    length = end - start + round(RELEASE_ROOM_S * 1e6 / final_tempo * ticks_per_beat)

    tracks = [conductor]
    for channel in sorted({n[0] for n in notes}):
        events_of = [(0, mido.Message("control_change", channel=channel, control=control,
                                      value=controls[(channel, control)]))
                     for control in KEPT_STATE_CONTROLLERS if (channel, control) in controls]
        first_program = [n for n in notes if n[0] == channel][0][3]
        events_of.append((0, mido.Message("program_change", channel=channel, program=first_program)))
        for tick, message in events:
            if start <= tick < end and getattr(message, "channel", None) == channel:
                if message.type == "program_change" and tick > start:
                    events_of.append((tick - start, message.copy(time=0)))
                elif message.type == "control_change" and message.control not in DROPPED_CONTROLLERS:
                    events_of.append((tick - start, message.copy(time=0)))
        for channel_of, pitch, velocity, _, on, off in notes:
            if channel_of == channel:
                events_of.append((on - start, mido.Message("note_on", channel=channel, note=pitch, velocity=velocity)))
                events_of.append((off - start, mido.Message("note_off", channel=channel, note=pitch, velocity=64)))
        tracks.append(events_of)

    output = mido.MidiFile(type=1, ticks_per_beat=ticks_per_beat)
    for track_events in tracks:
        output.tracks.append(_track(track_events, length))
    buffer = io.BytesIO()
    output.save(file=buffer)
    return buffer.getvalue(), sorted({n[3] for n in notes})


def _track(events, end_tick):
    # Note-offs first at a tick, then meta events and controls, then note-ons: a repeated pitch
    # is released before it sounds again, and a program is set before its notes.
    def order(event):
        tick, message = event
        rank = 0 if message.type == "note_off" else 3 if message.type == "note_on" else 1 if message.is_meta else 2
        return tick, rank, getattr(message, "note", 0)
    return track_of(events, end_tick, order)
