#pragma once
/// Note detection for the precise mode: each pitch's salience over time is
/// followed on its own, with thresholds relative to the clip's loudest pitch,
/// so that a note starts where its own partials rise and ends where they fade.

#include <vector>

#include "spectral_frames.hpp"
#include "tonewright/records.hpp"

namespace tonewright {

/// The notes of frames whose pitch lists come from the precise pitch search,
/// sorted by start, then pitch. `min_note` is the shortest note kept, in
/// seconds; a higher `sensitivity` (0..1) keeps fewer, stronger notes.
std::vector<Note> build_notes_precise(const SpectralFrames& frames, float min_note,
                                      float sensitivity);

/// Merges notes of one pitch that start at the same time, as quantisation or
/// the key snap can make them, into one with the longer duration and the
/// larger velocity. `notes` must be sorted by start, then pitch.
void merge_same_starts(std::vector<Note>& notes);

}  // namespace tonewright
