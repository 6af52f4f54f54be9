#pragma once
/// Pitch names for the score: which letter and accidental a MIDI pitch is
/// written with in a given key.

#include <array>
#include <cstdint>

namespace tonewright {

/// A written pitch: letter, chromatic alteration and octave (octave 4 starts
/// at middle C; B-sharp 3 sounds as C 4).
struct SpelledPitch {
    char step;           ///< 'A'..'G'
    std::int8_t alter;   ///< semitones: -1 flat, 1 sharp, 2 double sharp
    std::int8_t octave;  ///< 0..9
    friend bool operator==(const SpelledPitch&, const SpelledPitch&) = default;
};

/// The letter and alteration of each pitch class (C = 0) in one key.
struct KeySpelling {
    struct Name {
        std::uint8_t letter;  ///< 0..6 for C, D, E, F, G, A, B
        std::int8_t alter;
    };
    std::array<Name, 12> names;
};

/// How a key spells the twelve pitch classes. The notes of the key signature
/// keep its letters (E-sharp in F-sharp major); a minor key adds its raised
/// sixth and seventh degrees (F-sharp and G-sharp in A minor, even F-double-
/// sharp in G-sharp minor); the other black keys take sharps in sharp keys
/// (and C major) and flats in flat keys, and the other white keys stay natural.
KeySpelling key_spelling(std::uint8_t tonic, bool major);

/// The written form of a MIDI pitch in that key. MusicXML has no octave below
/// 0, so the few pitches under C 0 (MIDI 12) are written an octave or two up.
SpelledPitch spell_pitch(std::uint8_t pitch, const KeySpelling& key);

}  // namespace tonewright
