#pragma once
/// Spectral analysis (frames, RMS, flux, whitened spectrum) and per-frame
/// pitch detection by harmonic salience with iterative cancellation.

#include <cstdint>
#include <span>
#include <vector>

#include "pitch_search.hpp"
#include "tonewright/options.hpp"

namespace tonewright {

/// The per-frame results of spectral analysis.
struct FrameAnalysis {
    std::vector<FramePitch> pitches;  ///< strongest first; empty for silent frames
    float rms;                        ///< RMS of the windowed samples
    float flux;                       ///< normalised spectral flux, 0 for the first frame
};

/// All frames of a clip and the constants that turn a frame index into seconds:
/// frame f is centred at f * hop_seconds + time_offset.
struct SpectralFrames {
    std::vector<FrameAnalysis> frames;  ///< in time order; may be empty
    std::uint64_t fft_size = 0;         ///< N
    float hop_seconds = 0.0f;           ///< hop / rate
    float frame_rate = 0.0f;            ///< rate / hop, frames per second
    float time_offset = 0.0f;           ///< (N * 0.5) / rate, centre of frame 0
};

/// Sizes derived from the sample rate.
struct FrameSizes {
    std::uint64_t fft_size;  ///< N: 4096 at 44.1 kHz, 8192 at 48 kHz
    std::uint64_t hop;       ///< samples between frames: 511 at 44.1 kHz, 556 at 48 kHz
};

/// FFT size and hop for a sample rate in Hz.
FrameSizes frame_sizes(float rate);

/// Frames the mono samples, analyses each frame, detects its pitches and gates
/// silent frames. Never fails; a clip shorter than one window gives no frames
/// (the timing fields are still filled). Nothing persists between calls.
/// `threads` threads, the caller among them, share the frames in chunks of
/// consecutive frames (at most 256 threads, and no more than there are
/// frames); 0 picks the hardware threads, fewer for short clips. The result
/// does not depend on the count, and every thread has ended when the call
/// returns.
/// `precise` chooses the precise pitch search for the frames' pitch lists.
SpectralFrames analyze_frames(std::span<const float> samples, float rate,
                              const InstrumentPreset& preset, std::uint32_t pitches_per_frame,
                              std::uint32_t threads = 0, bool precise = false);

/// Empties the pitch lists of frames whose RMS is below 2 % of the loudest frame's.
void gate_silent_frames(std::vector<FrameAnalysis>& frames);

}  // namespace tonewright
