#pragma once
/// The single entry of the analysis core.

#include <cstdint>
#include <span>

#include "tonewright/options.hpp"
#include "tonewright/records.hpp"

namespace tonewright {

/// Transcribes mono samples at `rate` Hz into MIDI bytes and an analysis.
/// Pure: no I/O, no state kept between calls, never fails. An empty or silent
/// clip gives a valid file with no notes, 120 bpm and C major.
///
/// `threads` worker threads share the frame analysis (at most 256, and no more
/// than the clip has frames): 0 uses the machine's hardware threads (one for
/// short clips, which would not repay the start of another). The result is
/// the same, byte for byte, for every count, and no thread outlives the call.
Transcription transcribe(std::span<const float> samples, float rate,
                         const TranscribeOptions& options, std::uint32_t threads = 0);

}  // namespace tonewright
