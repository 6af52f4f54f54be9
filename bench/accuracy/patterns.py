"""Generators of the parts the pieces are made of: accompaniments, melodies, pads.

Each generator takes a seeded random.Random, a key and a harmony (chords with
their spans) and returns Notes. The randomness is small and musical: which
chord tone, which rhythm cell, a touch of timing and velocity spread, the way a
player varies a pattern, so that no two pieces are the same loop.
"""

import math

from music import Note

# Articulations as the fraction of the written length a note sounds.
LEGATO = 0.98
NORMAL = 0.85
STACCATO = 0.45

TIMING_SPREAD = 0.008  # standard deviation of a played onset from the grid, in beats (~4 ms at 120 bpm)


def harmony(progression, beats_per_bar, chords_per_bar=1):
    """[(start beat, length in beats, chord degree)] for a list of chord degrees."""
    span = beats_per_bar / chords_per_bar
    return [(k * span, span, degree) for k, degree in enumerate(progression)]


def chord_at(chords, beat):
    for start, length, degree in chords:
        if start <= beat < start + length:
            return degree
    return chords[-1][2]


def played(rng, start, length, pitch, velocity, spread=TIMING_SPREAD):
    """A note as a player places it: a little off the grid, velocity kept in MIDI's range."""
    shift = max(-2.5 * spread, min(2.5 * spread, rng.gauss(0.0, spread))) if spread else 0.0
    start = max(0.0, start + shift)
    return Note(start, max(length, 0.02), pitch, max(1, min(127, round(velocity))))


def phrase_dynamics(beat, phrase_beats, swell):
    """A rise and fall over each phrase: 0 at its ends, `swell` velocity steps in its middle."""
    return swell * math.sin(math.pi * (beat % phrase_beats) / phrase_beats)


def tone(key, degree, chord):
    """MIDI pitch of an absolute scale degree (0 = the tonic just above C-1), with the leading
    tone raised over V and vii in minor so melody and chord agree."""
    pitch = key.pitch(degree, -1)
    if not key.major and chord % 7 in (4, 6) and degree % 7 == 6:
        pitch += 1
    return pitch


def degree_range(key, low, high):
    """The absolute scale degrees whose pitches lie in [low, high]."""
    return [d for d in range(0, 80) if low <= key.pitch(d, -1) <= high]


def chord_tones(key, chord, low, high):
    """Pitches of a chord's tones (triad) in [low, high], lowest first."""
    classes = {tone(key, chord + 2 * k, chord) % 12 for k in range(3)}
    return [p for p in range(low, high + 1) if p % 12 in classes]


def voicing(key, chord, size, low, high, previous=None):
    """`size` adjacent chord tones in [low, high], nearest to the previous voicing (smooth voice
    leading), or the middle ones without a previous voicing."""
    pool = chord_tones(key, chord, low, high)
    options = [pool[k:k + size] for k in range(len(pool) - size + 1)]
    if previous:
        centre = sum(previous) / len(previous)
        return min(options, key=lambda v: (abs(sum(v) / size - centre), v))
    return options[len(options) // 2]


def bass_root(key, chord, octave=2):
    return tone(key, chord + 7 * (octave + 1), chord)


# --- accompaniments ---------------------------------------------------------

def alberti(rng, key, chords, velocity=52, octave=3):
    """Eighth notes root-fifth-third-fifth of each chord, slightly detached."""
    notes = []
    previous = None
    for start, length, chord in chords:
        triad = voicing(key, chord, 3, 12 * (octave + 1) - 5, 12 * (octave + 2) + 2, previous)
        previous = triad
        order = [triad[0], triad[2], triad[1], triad[2]]
        for k in range(int(length * 2)):
            accent = 8 if k % 4 == 0 else 0
            notes.append(played(rng, start + k * 0.5, 0.5 * 0.9, order[k % 4], velocity + accent + rng.gauss(0, 4)))
    return notes


def block_chords(rng, key, chords, rhythm, velocity=64, articulation=NORMAL, rh_size=3, lh="octave",
                 rh_low=55, rh_high=79):
    """Chords in both hands on a rhythm (beat lengths that fill one chord span).

    lh: "octave" (root and its octave), "open" (root, fifth, tenth), "root" or "none".
    """
    notes = []
    previous = None
    for start, length, chord in chords:
        rh = voicing(key, chord, rh_size, rh_low, rh_high, previous)
        previous = rh
        root = bass_root(key, chord)
        left = {"octave": [root, root + 12], "root": [root], "none": [],
                "open": [root, tone(key, chord + 7 * 3 + 4, chord), tone(key, chord + 7 * 4 + 2, chord)]}[lh]
        beat = start
        for value in rhythm:
            accent = 10 if beat == start else 0
            for pitch in left + rh:
                notes.append(played(rng, beat, value * articulation, pitch,
                                    velocity + accent + rng.gauss(0, 5), spread=TIMING_SPREAD / 2))
            beat += value
    return notes


def arpeggios(rng, key, chords, step=0.25, octaves=2, velocity=62, low=48):
    """Broken chords rising and falling through the chord tones, over a held bass note."""
    notes = []
    for start, length, chord in chords:
        tones = [p for p in chord_tones(key, chord, low, low + 12 * octaves) if p > bass_root(key, chord)]
        path = tones + tones[-2:0:-1]
        for k in range(int(length / step)):
            contour = 12 * math.sin(math.pi * k * step / length)
            notes.append(played(rng, start + k * step, step * LEGATO, path[k % len(path)],
                                velocity + contour + rng.gauss(0, 5)))
        notes.append(played(rng, start, length * LEGATO, bass_root(key, chord), velocity - 4))
    return notes


def waltz_accompaniment(rng, key, chords, velocity=50):
    """Bass on one, a staccato chord on two and three."""
    notes = []
    previous = None
    for start, length, chord in chords:
        notes.append(played(rng, start, 0.9, bass_root(key, chord), velocity + 12 + rng.gauss(0, 4)))
        triad = voicing(key, chord, 3, 50, 67, previous)
        previous = triad
        for beat in (1, 2):
            for pitch in triad:
                notes.append(played(rng, start + beat, STACCATO, pitch, velocity + rng.gauss(0, 4)))
    return notes


def guitar_picking(rng, key, chords, velocity=60):
    """Fingerpicking: thumb on root and fifth on the beats, fingers on the chord tones between;
    every string rings until the chord changes or it is picked again."""
    notes = []
    for start, length, chord in chords:
        root = bass_root(key, chord, octave=2)
        if root < 40:
            root += 12  # the low E string
        fifth = tone(key, chord + 7 * 3 + 4, chord)
        while fifth - root > 12:
            fifth -= 12
        trebles = voicing(key, chord, 3, 55, 71)
        pattern = [root, trebles[1], trebles[2], trebles[0], fifth, trebles[1], trebles[2], trebles[1]]
        ringing = {}  # pitch -> (onset, velocity) of the note that string is sounding
        beat = 0.0
        while beat < length - 1e-9:
            pitch = pattern[int(beat * 2) % len(pattern)]
            if pitch in ringing:
                onset, level = ringing[pitch]
                notes.append(played(rng, onset, (start + beat - onset) * LEGATO, pitch, level))
            thumb = 10 if pitch in (root, fifth) else 0
            ringing[pitch] = (start + beat, velocity + thumb + rng.gauss(0, 6))
            beat += 0.5
        for pitch, (onset, level) in ringing.items():
            notes.append(played(rng, onset, start + length - onset, pitch, level))
    return notes


def strummed(rng, key, chords, rhythm, velocity=70, spread_s=0.012, bpm=100):
    """Strums a few ms apart per string: down strums all six strings low to high, up strums (the
    off-beats) the upper four high to low."""
    notes = []
    per_string = spread_s * bpm / 60.0  # in beats
    for start, length, chord in chords:
        shape = voicing(key, chord, 5, 47, 71)
        shape = [bass_root(key, chord, octave=2) + (12 if bass_root(key, chord, octave=2) < 40 else 0)] + shape
        beat = start
        for value in rhythm:
            down = (beat - start) % 1.0 == 0.0
            strings = shape if down else shape[:1:-1]
            level = velocity + (8 if down else -8)
            for k, pitch in enumerate(strings):
                notes.append(played(rng, beat + k * per_string, value * NORMAL, pitch, level + rng.gauss(0, 5)))
            beat += value
    return notes


def bass_line(rng, key, chords, velocity=84, octave=2):
    """A finger-style line: root on the one, fifths, octaves and approach notes, some muted short."""
    notes = []
    cells = [[1, 1, 1, 1], [1.5, 0.5, 1, 1], [1, 0.5, 0.5, 1, 1], [0.5, 0.5, 1, 0.5, 0.5, 1], [2, 1, 1]]
    for index, (start, length, chord) in enumerate(chords):
        root = bass_root(key, chord, octave)
        following = chords[(index + 1) % len(chords)][2]
        target = bass_root(key, following, octave)
        cell = rng.choice(cells)
        choices = [root, root + 7, root + 12, root + 7, root]
        beat = start
        for k, value in enumerate(cell):
            last = k == len(cell) - 1
            pitch = root if k == 0 else (target + rng.choice([-1, 1, -2]) if last else rng.choice(choices))
            articulation = rng.choice([NORMAL, NORMAL, STACCATO]) if value <= 0.5 else NORMAL
            notes.append(played(rng, beat, value * articulation, pitch,
                                velocity + (10 if k == 0 else 0) + rng.gauss(0, 6)))
            beat += value
    return notes


def walking_bass(rng, key, chords, velocity=80):
    """Quarter notes: chord tones on the beats, a chromatic or scale step into the next root."""
    notes = []
    for index, (start, length, chord) in enumerate(chords):
        tones = chord_tones(key, chord, 36, 55)
        next_root = bass_root(key, chords[(index + 1) % len(chords)][2])
        pitch = bass_root(key, chord)
        for k in range(int(length)):
            if k == int(length) - 1:
                pitch = next_root + rng.choice([-1, 1, 2, -2])
            elif k > 0:
                pitch = rng.choice([p for p in tones if abs(p - pitch) <= 7 and p != pitch] or tones)
            notes.append(played(rng, start + k, NORMAL, pitch, velocity + (8 if k == 0 else 0) + rng.gauss(0, 5)))
    return notes


def pad(rng, key, chords, voices=4, velocity=70, low=48, high=72):
    """Sustained chords, each voice tied over while its pitch stays, a slight overlap between chords."""
    notes = []
    previous = None
    held = {}  # pitch -> (start, velocity)
    end = chords[-1][0] + chords[-1][1]
    for start, length, chord in chords:
        chord_notes = [bass_root(key, chord, octave=2) + 12] + voicing(key, chord, voices - 1, low + 7, high, previous)
        previous = chord_notes[1:]
        for pitch in list(held):
            if pitch not in chord_notes:
                onset, level = held.pop(pitch)
                notes.append(Note(onset, start - onset + 0.05, pitch, level))
        for pitch in chord_notes:
            held.setdefault(pitch, (start, max(1, min(127, round(velocity + rng.gauss(0, 5))))))
    for pitch, (onset, level) in held.items():
        notes.append(Note(onset, end - onset, pitch, level))
    return notes


def chorale(rng, key, chords, velocity=66):
    """Four voices in quarter notes: bass on the root, three upper voices led smoothly."""
    notes = []
    previous = None
    for start, length, chord in chords:
        upper = voicing(key, chord, 3, 55, 76, previous)
        previous = upper
        for pitch in [bass_root(key, chord, octave=2) + 12] + upper:
            notes.append(played(rng, start, length * LEGATO, pitch, velocity + rng.gauss(0, 4), spread=0.004))
    return notes


def nocturne_accompaniment(rng, key, chords, velocity=48):
    """Triplet eighths over a wide span: root, fifth, tenth, fifth..., the left hand of a nocturne."""
    notes = []
    for start, length, chord in chords:
        root = bass_root(key, chord)
        figure = [root, tone(key, chord + 7 * 3 + 4, chord), tone(key, chord + 7 * 4 + 2, chord),
                  tone(key, chord + 7 * 4 + 4, chord), tone(key, chord + 7 * 4 + 2, chord),
                  tone(key, chord + 7 * 3 + 4, chord)]
        for k in range(int(length * 3)):
            # Each note held over the next, as a half-pedalled left hand sounds.
            notes.append(played(rng, start + k / 3, 1 / 3 * 1.6, figure[k % 6],
                                velocity + (8 if k % 6 == 0 else 0) + rng.gauss(0, 4)))
    return notes


def march_accompaniment(rng, key, chords, velocity=58):
    """Oom-pah in 2/4: bass note on each beat, a staccato chord on each off-beat."""
    notes = []
    previous = None
    for start, length, chord in chords:
        triad = voicing(key, chord, 3, 52, 67, previous)
        previous = triad
        for beat in range(int(length)):
            bass = bass_root(key, chord) + (7 if beat % 2 else 0)
            notes.append(played(rng, start + beat, 0.45, bass, velocity + 10 + rng.gauss(0, 4)))
            for pitch in triad:
                notes.append(played(rng, start + beat + 0.5, 0.25, pitch, velocity + rng.gauss(0, 4)))
    return notes


# --- melodies ---------------------------------------------------------------

def melody(rng, key, chords, bars, beats_per_bar, low, high, cells, velocity=80, articulations=None,
           phrase_bars=4, spread=TIMING_SPREAD):
    """A melody over the harmony in phrases of `phrase_bars` bars. Each phrase follows an arch from
    where the last one ended to a random peak and down to a random close; chord tones fall on the
    beats, steps towards the arch between them, and most phrases end on a long note.

    cells: rhythm cells of one bar (beat lengths; negative lengths are rests).
    articulations: [(fraction, weight)], chosen per bar, so a bar is legato or detached."""
    articulations = articulations or [(NORMAL, 1)]
    degrees = degree_range(key, low, high)
    lowest, highest = degrees[0], degrees[-1]
    position = rng.randint(lowest + 2, highest - 2)
    phrase_beats = phrase_bars * beats_per_bar
    notes = []
    for bar in range(bars):
        bar_start = bar * beats_per_bar
        if bar % phrase_bars == 0:
            origin, peak, close = position, rng.randint(lowest, highest), rng.randint(lowest + 1, highest - 1)
        phrase_end = (bar + 1) % phrase_bars == 0
        cell = [float(beats_per_bar)] if phrase_end and rng.random() < 0.5 else rng.choice(cells)
        fraction = _weighted(rng, articulations)
        beat = bar_start
        for value in cell:
            if value < 0:
                beat -= value
                continue
            t = (beat % phrase_beats) / phrase_beats
            arch = math.sin(math.pi * t)
            target = peak * arch + (origin * (1 - t) + close * t) * (1 - arch)
            chord = chord_at(chords, beat)
            strong = (beat - bar_start) % 1.0 == 0.0
            if strong:
                tones = [d for d in degrees if (d - chord) % 7 in (0, 2, 4)]
                position = min(tones, key=lambda d: (abs(d - target) + 2.0 * rng.random(), d))
            else:
                toward = 1 if target > position else -1
                position += toward * rng.choice([1, 1, 2]) if rng.random() < 0.75 else rng.choice([-1, 1])
                position = min(max(position, lowest), highest)
            level = velocity + phrase_dynamics(beat, phrase_beats, 14) + (6 if strong else 0)
            length = value * (LEGATO if value >= 2 else fraction)
            notes.append(played(rng, beat, length, tone(key, position, chord), level + rng.gauss(0, 5), spread))
            beat += value
    return notes


def _weighted(rng, options):
    total = sum(weight for _, weight in options)
    pick = rng.random() * total
    for value, weight in options:
        pick -= weight
        if pick < 0:
            return value
    return options[-1][0]
