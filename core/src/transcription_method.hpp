#pragma once
/// The stages in which the two transcription methods differ, picked once per
/// transcription. This is the one place that knows both methods: the
/// pipeline and the benchmarks call the stages through it and never ask
/// which method they run.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "frame_worker.hpp"
#include "rhythm.hpp"
#include "spectral_frames.hpp"
#include "tonewright/options.hpp"
#include "tonewright/records.hpp"

namespace tonewright {

/// One method's stages; each is a function from complete inputs to complete
/// outputs, and nothing persists between calls.
struct TranscriptionMethod {
    /// The frame analysis of a clip at `rate` Hz: the common setup with the
    /// method's own search tables, `pitches_per_frame` pitches per frame.
    std::unique_ptr<const FramePlan> (*frame_plan)(float rate, const InstrumentPreset& preset,
                                                   std::uint32_t pitches_per_frame);
    /// The notes of the frames, sorted by start, then pitch; `min_note` in
    /// seconds, `sensitivity` 0..1.
    std::vector<Note> (*build_notes)(const SpectralFrames& frames, float min_note,
                                     float sensitivity);
    /// Tempo map, beats and tempo statistics from the frames and the notes
    /// found in them; a forced tempo (not a number) replaces the tempo values.
    RhythmResult (*analyze_rhythm)(const SpectralFrames& frames, std::span<const Note> notes,
                                   std::optional<float> forced_bpm);
    /// The last clean-up of the notes once they are post-processed and sorted
    /// by start, then pitch.
    void (*clean_up_notes)(std::vector<Note>& notes);
};

/// The method the options ask for: the precise one when `precise` is set,
/// else the default. The object lives as long as the program.
const TranscriptionMethod& transcription_method(const TranscribeOptions& options);

}  // namespace tonewright
