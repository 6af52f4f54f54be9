#pragma once
/// Note detection: frame pitch lists to notes with onsets, durations and velocities.

#include <cstdint>
#include <vector>

#include "analysis.hpp"
#include "tonewright/records.hpp"

namespace tonewright {

/// The notes of a clip, sorted by start then pitch. `min_note_seconds` is the
/// effective minimum note length; `sensitivity` is the onset sensitivity (0..1).
/// Never fails; no frames give no notes. Reads the frames and changes nothing.
std::vector<Note> build_notes(const SpectralFrames& frames, float min_note_seconds,
                              float sensitivity);

}  // namespace tonewright
