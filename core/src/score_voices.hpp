#pragma once
/// The notes of one staff arranged in at most two voices of chords.

#include <cstdint>
#include <span>
#include <vector>

namespace tonewright {

/// A note on the score's grid, in sixteenths from the start of the piece.
struct ScoreNote {
    std::uint32_t start;
    std::uint32_t end;  ///< after start
    std::uint8_t pitch;
    std::uint8_t velocity;
};

/// Notes that start and end together in one voice; written with one stem.
struct Chord {
    std::uint32_t start;                ///< sixteenths
    std::uint32_t end;                  ///< after start
    std::vector<std::uint8_t> pitches;  ///< ascending, no pitch twice
    friend bool operator==(const Chord&, const Chord&) = default;
};

/// The voices of one staff: the chords of each in time order, none
/// overlapping the next. The second voice is empty where one voice suffices.
struct StaffVoices {
    std::vector<Chord> first;
    std::vector<Chord> second;
};

/// Arranges a staff's notes (sorted by start) in two voices. The notes of one
/// start that end with its highest note form a chord of the first free voice;
/// the others, when they end elsewhere, a chord of the other voice if it is
/// free, all taking the end of the highest among them. A chord that still
/// sounds at a new start is cut there when it overlaps by a sixteenth only (a
/// legato overlap), or when both voices are busy (the one ending sooner).
/// A pitch twice at one start is written once, with the later end. A rest of
/// one sixteenth between two chords of a voice is closed: the chord before it
/// is held to the next.
StaffVoices assign_voices(std::span<const ScoreNote> notes);

}  // namespace tonewright
