#pragma once
/// The stages of one transcription after the frame analysis, in the order the
/// pipeline runs them. transcribe, the streaming Transcriber and the stage
/// timer all call these, so that they cannot drift apart.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "rhythm.hpp"
#include "spectral_frames.hpp"
#include "tonewright/options.hpp"
#include "tonewright/records.hpp"
#include "tonewright/transcribe.hpp"
#include "transcription_method.hpp"

namespace tonewright {

/// The frame plan of the method for a clip at `rate` Hz, with the options'
/// instrument and pitches per frame.
std::unique_ptr<const FramePlan> frame_plan_for(const TranscriptionMethod& method, float rate,
                                                const TranscribeOptions& options);

/// The forced tempo of the options, if any. One that is not a number cannot
/// be clamped into range (it would reach the tempo map and the JSON as NaN):
/// it forces nothing.
std::optional<float> forced_tempo(const TranscribeOptions& options);

/// The notes of the frames by the method, with the options' shortest note and
/// sensitivity.
std::vector<Note> detect_notes(const TranscriptionMethod& method, const SpectralFrames& frames,
                               const TranscribeOptions& options);

/// The rhythm of the frames and their notes by the method, with the options'
/// forced tempo.
RhythmResult detect_rhythm(const TranscriptionMethod& method, const SpectralFrames& frames,
                           std::span<const Note> notes, const TranscribeOptions& options);

/// The rest: key, the options' post-processing, the method's clean-up, the
/// MIDI bytes and the analysis record of a clip of `sample_count` samples at
/// `rate` Hz.
Transcription complete_transcription(const TranscriptionMethod& method,
                                     const SpectralFrames& frames, std::vector<Note> notes,
                                     RhythmResult rhythm, std::uint64_t sample_count, float rate,
                                     const TranscribeOptions& options);

}  // namespace tonewright
