#pragma once
/// The precise method's analysis of runs of consecutive frames: the same
/// window, transform, loudness and flux as the default method, and the
/// precise pitch search on the magnitude spectrum.

#include <vector>

#include "frame_worker.hpp"

namespace tonewright {

class PreciseFrameWorker final : public FrameAnalyser {
  public:
    /// A worker with its own copies of the transform plan and the search.
    explicit PreciseFrameWorker(const FrameSetup& setup);

    void analyse(std::size_t begin, std::size_t end, const SampleBlocks& samples,
                 std::span<FrameAnalysis> out) override;

  private:
    const FrameSetup* setup_;
    FftPlan plan_;
    PrecisePitchSearch search_;
    std::size_t next_frame_ = 0;  ///< the frame after the last one analysed
    std::vector<float> magnitude_;
    std::vector<float> previous_;  ///< the magnitudes of the frame before
    std::vector<float> rise_;
    std::vector<float> gathered_;  ///< a frame that straddles two blocks
};

}  // namespace tonewright
