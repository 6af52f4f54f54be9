#include "spectral_frames.hpp"

#include <algorithm>
#include <cstdint>

#include "numeric.hpp"

namespace tonewright {

void SpectralFrames::push_back(const FrameAnalysis& frame) {
    frames.push_back(FrameLevels{frame.rms, frame.flux});
    pitches.push_back(frame.pitches);
}

FrameSizes frame_sizes(float rate) {
    const auto target = trunc_saturating<std::uint64_t>(0.0928f * rate);
    std::uint64_t n = 16;
    // Doubling stops at the upper clamp, so a huge target cannot overflow.
    while (n < target && n < 8192) n *= 2;
    n = std::clamp<std::uint64_t>(n, 1024, 8192);
    const std::uint64_t hop =
        std::max<std::uint64_t>(trunc_saturating<std::uint64_t>(0.0116f * rate), 64);
    return FrameSizes{n, hop};
}

}  // namespace tonewright
