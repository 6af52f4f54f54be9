#pragma once
/// The key signature of a detected key, shared by the MIDI file and the score.

#include <cstdint>

namespace tonewright {

/// Sharps (positive) or flats (negative) of the key's signature, -5..6: a
/// minor key takes the signature of its relative major, three semitones up.
/// The tonic is taken modulo 12. Each tonic has one spelling: C# major and
/// C# minor read as D-flat major (5 flats) and C-sharp minor (4 sharps).
std::int8_t key_signature_fifths(std::uint8_t tonic, bool major);

}  // namespace tonewright
