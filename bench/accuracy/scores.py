"""The pieces of the accuracy corpus: the development set and the held-out set.

Each piece is a function of its own seed, so the scores are the same on every
run and machine. Together they cover the converter's presets, slow to fast
tempi (60 to 168 bpm), major and minor keys, 3/4 and 2/4 besides 4/4, legato,
staccato and held notes, an abrupt and a gradual tempo change. The held-out
set uses other patterns and instruments (and other sound fonts, render.py), so
that a change tuned to one piece or one sound font shows there.
"""

import random

import patterns as p
from music import Key, Part, Score, constant_tempo, tempo_ramp, tempo_step

# GM programs, 0-based.
PIANO, NYLON_GUITAR, STEEL_GUITAR, ACOUSTIC_BASS, FINGER_BASS = 0, 24, 25, 32, 33
VIOLIN, SLOW_STRINGS, CLARINET, FLUTE = 40, 49, 71, 73

# Chord degrees (0 = I), one chord per entry.
POP = [0, 5, 3, 4]
CADENTIAL = [0, 3, 4, 0]
CIRCLE = [0, 3, 6, 2, 5, 1, 4, 0]
MINOR_DESCENT = [0, 6, 5, 4]
JAZZ = [1, 4, 0, 0]


def repeat(progression, bars):
    return [progression[k % len(progression)] for k in range(bars)]


def piano_alberti(seed=101):
    rng = random.Random(seed)
    key, bars = Key(0, True), 14
    chords = p.harmony(repeat(CADENTIAL + POP, bars * 2), 4, chords_per_bar=2)
    melody = p.melody(rng, key, chords, bars, 4, 67, 84, [[1, 1, 1, 1], [1.5, 0.5, 1, 1], [2, 1, 1], [1, 0.5, 0.5, 2]],
                      velocity=78, articulations=[(p.LEGATO, 2), (p.STACCATO, 1)])
    return Score("piano_alberti", "piano", key, 4, bars, constant_tempo(112),
                 [Part("piano", PIANO, melody + p.alberti(rng, key, chords))],
                 "Classical melody over an Alberti bass, C major, 112 bpm")


def piano_chords(seed=102):
    rng = random.Random(seed)
    key, bars = Key(9, False), 10
    chords = p.harmony(repeat(MINOR_DESCENT + [0, 3, 4, 4], bars), 4)
    rhythms = [[2, 2], [1, 1, 2], [4], [1.5, 0.5, 2]]
    notes = []
    for bar, (start, length, chord) in enumerate(chords):
        articulation = p.STACCATO if bar % 4 == 2 else p.LEGATO
        notes += p.block_chords(rng, key, [(start, length, chord)], rng.choice(rhythms), velocity=66,
                                articulation=articulation)
    return Score("piano_chords", "piano", key, 4, bars, constant_tempo(76),
                 [Part("piano", PIANO, notes)], "Block chords in both hands, A minor, 76 bpm")


def piano_arpeggios(seed=103):
    rng = random.Random(seed)
    key, bars = Key(3, True), 16
    chords = p.harmony(repeat(POP + CADENTIAL, bars), 4)
    return Score("piano_arpeggios", "piano", key, 4, bars, constant_tempo(132),
                 [Part("piano", PIANO, p.arpeggios(rng, key, chords, step=0.25, octaves=2, low=51))],
                 "Sixteenth-note arpeggios over held bass notes, E-flat major, 132 bpm")


def piano_melody(seed=104):
    rng = random.Random(seed)
    key, bars = Key(7, True), 14
    chords = p.harmony(repeat(CADENTIAL + POP, bars), 4)
    cells = [[1, 1, 1, 1], [1, 0.5, 0.5, 1, 1], [2, 1, 1], [1.5, 0.5, 2], [1, -1, 1, 1], [0.5, 0.5, 1, 0.5, 0.5, 1]]
    notes = p.melody(rng, key, chords, bars, 4, 60, 84, cells, velocity=72,
                     articulations=[(p.LEGATO, 2), (p.NORMAL, 1), (p.STACCATO, 1)])
    return Score("piano_melody", "piano", key, 4, bars, tempo_step(90, 120, 32),
                 [Part("piano", PIANO, notes)],
                 "One-voice melody, G major, 90 bpm, then 120 bpm from bar 9")


def piano_two_voices(seed=105):
    rng = random.Random(seed)
    key, bars = Key(2, False), 12
    chords = p.harmony(repeat(CIRCLE, bars), 4)
    upper = p.melody(rng, key, chords, bars, 4, 62, 81, [[0.5] * 8, [1, 0.5, 0.5, 1, 1], [1, 1, 0.5, 0.5, 1]],
                     velocity=76, articulations=[(p.LEGATO, 3), (p.NORMAL, 1)])
    lower = p.melody(rng, key, chords, bars, 4, 41, 57, [[1, 1, 1, 1], [2, 1, 1], [1, 1, 2]],
                     velocity=66, articulations=[(p.NORMAL, 1), (p.LEGATO, 1)])
    return Score("piano_two_voices", "piano", key, 4, bars, tempo_ramp(76, 100, 16, 32),
                 [Part("piano", PIANO, upper + lower)],
                 "Two-part counterpoint, D minor, speeding up gradually from 76 to 100 bpm over bars 5-8")


def piano_dense(seed=106):
    rng = random.Random(seed)
    key, bars = Key(6, False), 8
    chords = p.harmony(repeat([0, 3, 5, 4, 0, 5, 3, 4], bars * 2), 4, chords_per_bar=2)
    notes = []
    for start, length, chord in chords:
        notes += p.block_chords(rng, key, [(start, length, chord)], rng.choice([[2], [1, 1], [1.5, 0.5]]),
                                velocity=70, articulation=p.LEGATO, lh="open")
    return Score("piano_dense", "piano", key, 4, bars, constant_tempo(66),
                 [Part("piano", PIANO, notes)], "Six-note chords (open left hand, closed right), F-sharp minor, 66 bpm")


def piano_waltz(seed=107):
    rng = random.Random(seed)
    key, bars = Key(10, True), 24
    chords = p.harmony(repeat([0, 0, 4, 4, 4, 4, 0, 0, 3, 3, 0, 0, 4, 4, 0, 0], bars), 3)
    melody = p.melody(rng, key, chords, bars, 3, 65, 84, [[2, 1], [1, 1, 1], [3], [1, 0.5, 0.5, 1]],
                      velocity=80, articulations=[(p.LEGATO, 2), (p.STACCATO, 1)])
    return Score("piano_waltz", "piano", key, 3, bars, constant_tempo(168),
                 [Part("piano", PIANO, melody + p.waltz_accompaniment(rng, key, chords))],
                 "Waltz in 3/4, B-flat major, 168 bpm")


def guitar_picking(seed=108):
    rng = random.Random(seed)
    key, bars = Key(4, False), 14
    chords = p.harmony(repeat([0, 5, 2, 6, 0, 3, 4, 0], bars), 4)
    return Score("guitar_picking", "guitar", key, 4, bars, tempo_step(96, 120, 28),
                 [Part("guitar", NYLON_GUITAR, p.guitar_picking(rng, key, chords))],
                 "Nylon guitar fingerpicking, E minor, 96 bpm, then 120 bpm from bar 8")


def bass_line(seed=109):
    rng = random.Random(seed)
    key, bars = Key(9, True), 16
    chords = p.harmony(repeat(POP + [0, 3, 1, 4], bars), 4)
    return Score("bass_line", "bass", key, 4, bars, constant_tempo(124),
                 [Part("bass", FINGER_BASS, p.bass_line(rng, key, chords))],
                 "Finger bass line, A major, 124 bpm")


def flute_melody(seed=110):
    rng = random.Random(seed)
    key, bars = Key(2, True), 11
    chords = p.harmony(repeat(CADENTIAL + POP, bars), 4)
    notes = p.melody(rng, key, chords, bars, 4, 74, 93, [[2, 1, 1], [1, 1, 2], [3, 1], [1, 0.5, 0.5, 1, 1], [2, -1, 1]],
                     velocity=82, articulations=[(p.LEGATO, 3), (p.NORMAL, 1)], spread=0.004)
    return Score("flute_melody", "flute", key, 4, bars, tempo_ramp(84, 60, 28, 44),
                 [Part("flute", FLUTE, notes)],
                 "Flute melody, D major, 84 bpm slowing gradually to 60 bpm over the last four bars")


def string_pad(seed=111):
    rng = random.Random(seed)
    key, bars = Key(0, False), 8
    chords = p.harmony(repeat([0, 5, 2, 4, 0, 3, 4, 0], bars * 2), 4, chords_per_bar=2)
    return Score("string_pad", "strings", key, 4, bars, constant_tempo(60),
                 [Part("strings", SLOW_STRINGS, p.pad(rng, key, chords, voices=4))],
                 "String ensemble pad (slow attack), four voices, C minor, 60 bpm")


def band_mix(seed=112):
    rng = random.Random(seed)
    key, bars = Key(7, False), 16
    chords = p.harmony(repeat(MINOR_DESCENT + [0, 5, 3, 4], bars), 4)
    offbeats = [(start + beat, 1, chord) for start, length, chord in chords for beat in (1, 3)]
    comping = p.block_chords(rng, key, offbeats, [1], velocity=52, articulation=p.STACCATO, lh="none")
    flute = p.melody(rng, key, chords, bars, 4, 72, 88, [[2, 1, 1], [1, 1, 1, 1], [1.5, 0.5, 2], [3, 1]],
                     velocity=84, articulations=[(p.LEGATO, 2), (p.NORMAL, 1)])
    return Score("band_mix", "multi", key, 4, bars, tempo_step(112, 92, 32),
                 [Part("piano", PIANO, comping), Part("bass", FINGER_BASS, p.bass_line(rng, key, chords, velocity=78)),
                  Part("flute", FLUTE, flute)],
                 "Piano off-beat chords, finger bass and flute, G minor, 112 bpm, then 92 bpm from bar 9")


# --- held-out ---------------------------------------------------------------

def nocturne(seed=201):
    rng = random.Random(seed)
    key, bars = Key(1, True), 8
    chords = p.harmony(repeat([0, 5, 1, 4, 0, 3, 4, 0], bars), 4)
    melody = p.melody(rng, key, chords, bars, 4, 68, 87, [[3, 1], [2, 1, 1], [1.5, 0.5, 1, 1]],
                      velocity=74, articulations=[(p.LEGATO, 1)])
    return Score("nocturne", "piano", key, 4, bars, constant_tempo(63),
                 [Part("piano", PIANO, melody + p.nocturne_accompaniment(rng, key, chords))],
                 "Nocturne: melody over triplet broken chords, D-flat major, 63 bpm")


def chorale(seed=202):
    rng = random.Random(seed)
    key, bars = Key(11, False), 10
    degrees = repeat([0, 3, 4, 0, 5, 1, 4, 0, 3, 6, 2, 5, 3, 4, 0, 0], bars * 4)
    chords = p.harmony(degrees, 4, chords_per_bar=4)
    return Score("chorale", "piano", key, 4, bars, tempo_ramp(80, 56, 32, 40),
                 [Part("piano", PIANO, p.chorale(rng, key, chords))],
                 "Four-part chorale, B minor, 80 bpm slowing to 56 in the last two bars")


def march(seed=203):
    rng = random.Random(seed)
    key, bars = Key(5, True), 28
    chords = p.harmony(repeat([0, 0, 4, 4, 4, 4, 0, 0, 3, 3, 0, 0, 4, 4, 0, 0], bars), 2)
    melody = p.melody(rng, key, chords, bars, 2, 65, 84, [[0.75, 0.25, 1], [0.5, 0.5, 0.5, 0.5], [1, 1], [2]],
                      velocity=84, articulations=[(p.STACCATO, 2), (p.NORMAL, 1)])
    return Score("march", "piano", key, 2, bars, constant_tempo(116),
                 [Part("piano", PIANO, melody + p.march_accompaniment(rng, key, chords))],
                 "March in 2/4, dotted rhythms, staccato, F major, 116 bpm")


def guitar_strum(seed=204):
    rng = random.Random(seed)
    key, bars = Key(9, True), 12
    chords = p.harmony(repeat([0, 4, 5, 3], bars), 4)
    return Score("guitar_strum", "guitar", key, 4, bars, constant_tempo(100),
                 [Part("guitar", STEEL_GUITAR, p.strummed(rng, key, chords, [1, 0.5, 0.5, 1, 0.5, 0.5], bpm=100))],
                 "Steel guitar strumming, A major, 100 bpm")


def walking_bass(seed=205):
    rng = random.Random(seed)
    key, bars = Key(10, True), 16
    chords = p.harmony(repeat(JAZZ + [5, 1, 4, 0], bars), 4)
    return Score("walking_bass", "bass", key, 4, bars, constant_tempo(140),
                 [Part("bass", ACOUSTIC_BASS, p.walking_bass(rng, key, chords))],
                 "Acoustic bass walking in quarter notes, B-flat major, 140 bpm")


def clarinet_melody(seed=206):
    rng = random.Random(seed)
    key, bars = Key(7, False), 12
    chords = p.harmony(repeat(MINOR_DESCENT + CADENTIAL, bars), 4)
    notes = p.melody(rng, key, chords, bars, 4, 58, 79, [[1, 1, 1, 1], [1.5, 0.5, 2], [2, 1, 1], [0.5] * 4 + [2]],
                     velocity=80, articulations=[(p.LEGATO, 2), (p.STACCATO, 1)], spread=0.004)
    return Score("clarinet_melody", "flute", key, 4, bars, tempo_step(92, 72, 24),
                 [Part("clarinet", CLARINET, notes)],
                 "Clarinet melody (woodwind preset), G minor, 92 bpm, then 72 bpm from bar 7")


def violin_melody(seed=207):
    rng = random.Random(seed)
    key, bars = Key(4, True), 12
    chords = p.harmony(repeat(CIRCLE, bars), 4)
    notes = p.melody(rng, key, chords, bars, 4, 67, 91, [[2, 1, 1], [1, 1, 1, 1], [1, 0.5, 0.5, 2], [4]],
                     velocity=84, articulations=[(p.LEGATO, 3), (p.NORMAL, 1)], spread=0.004)
    return Score("violin_melody", "strings", key, 4, bars, constant_tempo(100),
                 [Part("violin", VIOLIN, notes)], "Violin melody, E major, 100 bpm")


def quartet_mix(seed=208):
    rng = random.Random(seed)
    key, bars = Key(0, False), 14
    chords = p.harmony(repeat([0, 5, 3, 4, 0, 3, 6, 4], bars), 4)
    return Score("quartet_mix", "multi", key, 4, bars, tempo_ramp(96, 120, 24, 40),
                 [Part("piano", PIANO, p.arpeggios(rng, key, chords, step=0.5, octaves=1, velocity=54, low=55)),
                  Part("bass", ACOUSTIC_BASS, p.walking_bass(rng, key, chords, velocity=76)),
                  Part("clarinet", CLARINET, p.melody(rng, key, chords, bars, 4, 67, 84, [[2, 1, 1], [1, 1, 2], [4]],
                                                      velocity=82, articulations=[(p.LEGATO, 1)])),
                  Part("strings", SLOW_STRINGS, p.pad(rng, key, chords, voices=3, velocity=50, low=48, high=64))],
                 "Piano, acoustic bass, clarinet and strings, C minor, 96 bpm speeding up to 120 over bars 7-10")


DEVELOPMENT = [piano_alberti, piano_chords, piano_arpeggios, piano_melody, piano_two_voices, piano_dense,
               piano_waltz, guitar_picking, bass_line, flute_melody, string_pad, band_mix]
HELD_OUT = [nocturne, chorale, march, guitar_strum, walking_bass, clarinet_melody, violin_melody, quartet_mix]


def pieces(held_out=False):
    """The scores of one set, in a fixed order."""
    return [make() for make in (HELD_OUT if held_out else DEVELOPMENT)]
