/*
 * Derives FFT size and hop from the sample rate, empties the pitch lists of quiet frames, and runs
 * a whole clip through a FrameStream in one call.
 */
#include "analysis.hpp"

#include <algorithm>
#include <cstdint>

#include "frame_stream.hpp"
#include "numeric.hpp"

namespace tonewright {
namespace {

constexpr float silence_gate_ratio = 0.02f;  // RMS share of the loudest frame

}  // namespace

FrameSizes frame_sizes(float rate) {
    const auto target = trunc_saturating<std::uint64_t>(0.0928f * rate);
    // At 44100 Hz the target is 4092, so n doubles from 16 to 4096; at 48000 Hz it is 4454, which
    // needs 8192.
    std::uint64_t n = 16;
    // Doubling stops at the upper clamp, so a huge target cannot overflow.
    while (n < target && n < 8192) n *= 2;
    n = std::clamp<std::uint64_t>(n, 1024, 8192);
    // The floor of 64 keeps the hop above zero even at a rate of 0.
    const std::uint64_t hop =
        std::max<std::uint64_t>(trunc_saturating<std::uint64_t>(0.0116f * rate), 64);
    return FrameSizes{n, hop};
}

void gate_silent_frames(std::vector<FrameAnalysis>& frames) {
    std::vector<float> levels;
    levels.reserve(frames.size());
    for (const FrameAnalysis& frame : frames) levels.push_back(frame.rms);
    const float gate = silence_gate_ratio * max_ignoring_nan(levels);
    // The negated test also returns for a NaN gate.
    if (!(gate > 0.0f)) return;
    for (FrameAnalysis& frame : frames) {
        if (frame.rms < gate) frame.pitches.clear();
    }
}

SpectralFrames analyze_frames(std::span<const float> samples, float rate,
                              const InstrumentPreset& preset, std::uint32_t pitches_per_frame,
                              std::uint32_t threads, bool precise) {
    const FrameMethod method = precise ? FrameMethod::Precise : FrameMethod::Default;
    return FrameStream(samples, rate, preset, pitches_per_frame, threads, method).finish();
}

}  // namespace tonewright
