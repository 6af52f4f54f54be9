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

// A step of build_notes_precise, exposed for the unit tests.

/// A note as the tracker found it, before the partials are dropped.
struct TrackedNote {
    Note note;
    float peak;           ///< largest salience, in the frames' strength units
    std::uint32_t first;  ///< frame of its start
    std::uint32_t last;   ///< its last frame, not before `first`
};

/// The notes of `tracked` that are not the partial of a lower note, in the
/// order given: a note is dropped when a note 12, 19, 24, 28, 31, 34 or 36
/// semitones below sounds at its start (starting at most 2 frames after it
/// and lasting until it) with a peak that its own does not reach 0.8 times;
/// and as the thump of an attack when a note 12 or 19 semitones above starts
/// within 2 frames of it, lasts more than twice as many frames and has a peak
/// that its own does not reach 0.6 times. The notes of one pitch must be in
/// time order, their starts and last frames increasing, as the tracker makes
/// them; each note then looks only at the few notes near its start.
std::vector<Note> drop_partial_notes(const std::vector<TrackedNote>& tracked);

/// Merges notes of one pitch that start at the same time, as quantisation or
/// the key snap can make them, into one with the longer duration and the
/// larger velocity. `notes` must be sorted by start, then pitch.
void merge_same_starts(std::vector<Note>& notes);

}  // namespace tonewright
