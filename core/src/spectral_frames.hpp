#pragma once
/// What the frame analysis gives the later stages: per frame its pitches,
/// level and flux, and the sizes and timing of the frames at a sample rate.

#include <cstdint>
#include <vector>

#include "frame_pitch_lists.hpp"
#include "pitch_search.hpp"

namespace tonewright {

/// What an analyser finds in one frame.
struct FrameAnalysis {
    std::vector<FramePitch> pitches;  ///< strongest first; empty for silent frames
    float rms;                        ///< RMS of the windowed samples
    float flux;                       ///< normalised spectral flux, 0 for the first frame
};

/// The level and flux of one frame, which the rhythm and the velocities read.
struct FrameLevels {
    float rms;   ///< RMS of the windowed samples
    float flux;  ///< normalised spectral flux, 0 for the first frame
};

/// All frames of a clip and the constants that turn a frame index into seconds:
/// frame f is centred at f * hop_seconds + time_offset.
struct SpectralFrames {
    std::vector<FrameLevels> frames;  ///< in time order; may be empty
    FramePitchLists pitches;          ///< one list per frame; empty for silent frames
    std::uint64_t fft_size = 0;       ///< N
    float hop_seconds = 0.0f;         ///< hop / rate
    float frame_rate = 0.0f;          ///< rate / hop, frames per second
    float time_offset = 0.0f;         ///< (N * 0.5) / rate, centre of frame 0

    /// Appends the next frame.
    void push_back(const FrameAnalysis& frame);
};

/// Sizes derived from the sample rate.
struct FrameSizes {
    std::uint64_t fft_size;  ///< N: 4096 at 44.1 kHz, 8192 at 48 kHz
    std::uint64_t hop;       ///< samples between frames: 511 at 44.1 kHz, 556 at 48 kHz
};

/// FFT size and hop for a sample rate in Hz.
FrameSizes frame_sizes(float rate);

}  // namespace tonewright
