#pragma once
/// Note post-processing: snapping to the key, transposition, quantisation, sorting.
/// Each function changes the list in place.

#include <cstdint>
#include <span>
#include <vector>

#include "tonewright/records.hpp"

namespace tonewright {

/// Moves pitches outside the scale of the key onto the nearest scale pitch.
void snap_notes_to_key(std::vector<Note>& notes, std::uint8_t tonic, bool major);

/// Shifts every pitch by `semitones` (clamped to 0..127), then removes notes at 127.
void transpose_notes(std::vector<Note>& notes, std::int32_t semitones);

/// Quantises starts and durations to a sixteenth-note grid: a fixed grid for a
/// forced tempo or fewer than 3 beats, else a grid that follows the beats.
void quantize_notes(std::vector<Note>& notes, float bpm, std::span<const float> beats,
                    bool forced_tempo, float hop_seconds);

/// Stable sort by start, then pitch.
void sort_notes(std::vector<Note>& notes);

}  // namespace tonewright
