#pragma once
/// The single entry of the analysis core.

#include <span>

#include "tonewright/options.hpp"
#include "tonewright/records.hpp"

namespace tonewright {

/// Transcribes mono samples at `rate` Hz into MIDI bytes and an analysis.
/// Pure: no I/O, no state kept between calls, never fails. An empty or silent
/// clip gives a valid file with no notes, 120 bpm and C major.
Transcription transcribe(std::span<const float> samples, float rate,
                         const TranscribeOptions& options);

}  // namespace tonewright
