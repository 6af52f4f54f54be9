#pragma once
/// The analysis of consecutive frames by one thread: what every method shares
/// (the sizes, the window, the transform, the samples in blocks, the analyser
/// interface), and the default method's analyser: window, transform, flux,
/// loudness, whitening and pitch search, with the thread's own work buffers.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "fft.hpp"
#include "spectral_frames.hpp"
#include "tonewright/options.hpp"

namespace tonewright {

/// What every frame of one analysis reads and no frame writes, whatever the
/// method: the sizes, the window, and the transform plan that each worker
/// copies for its own use.
struct FrameSetup {
    float rate = 0.0f;    ///< samples per second
    std::size_t n = 0;    ///< N, samples per frame
    std::size_t hop = 0;  ///< samples between frame starts
    std::size_t m = 0;    ///< M = N / 2, the last bin
    std::vector<float> window;
    FftPlan plan;
    std::uint32_t pitches_per_frame = 0;
};

/// The setup for frames of mono samples at `rate` Hz.
FrameSetup make_frame_setup(float rate, std::uint32_t pitches_per_frame);

/// The samples of a stretch of the clip, held in blocks of equal size:
/// blocks[i] holds samples (first + i) * block_size onwards.
struct SampleBlocks {
    std::uint64_t block_size = 1;
    std::uint64_t first = 0;
    std::vector<const float*> blocks;

    /// The `count` samples from sample `start`: in place when one block holds
    /// them all, else copied into `scratch` (room for `count` floats).
    const float* read(std::uint64_t start, std::size_t count, float* scratch) const;
};

/// Frames are analysed in batches of four. Every frame's sums stay sequential,
/// each in its own order, but the sums of the four frames are independent, so
/// running them side by side keeps the additions from waiting on each other.
inline constexpr std::size_t frame_batch = 4;

/// One thread's analysis of runs of consecutive frames, by one method.
class FrameAnalyser {
  public:
    virtual ~FrameAnalyser() = default;

    /// Analyses frames begin .. end - 1, whose samples (and those of the frame
    /// before `begin`) `samples` holds, into out[0] .. out[end - begin - 1].
    /// A run that does not continue this analyser's previous one recomputes
    /// the spectrum of the frame before it, so that its first flux is the one
    /// a single pass over the clip gives.
    virtual void analyse(std::size_t begin, std::size_t end, const SampleBlocks& samples,
                         std::span<FrameAnalysis> out) = 0;
};

/// One method's frame analysis of a clip: the common setup, the method's own
/// tables beside it (in the derived plan), read by every thread and written
/// by none, and an analyser with its own work buffers for each thread.
class FramePlan {
  public:
    explicit FramePlan(FrameSetup setup) : setup_(std::move(setup)) {}
    virtual ~FramePlan() = default;
    FramePlan(const FramePlan&) = delete;
    FramePlan& operator=(const FramePlan&) = delete;

    const FrameSetup& setup() const { return setup_; }

    /// An analyser for one thread; it reads this plan, which must outlive it.
    virtual std::unique_ptr<FrameAnalyser> make_analyser() const = 0;

  private:
    FrameSetup setup_;
};

/// The default method's plan: pitches found by the search on the whitened
/// spectrum, over the preset's pitch range.
std::unique_ptr<const FramePlan> make_default_frame_plan(float rate, const InstrumentPreset& preset,
                                                         std::uint32_t pitches_per_frame);

}  // namespace tonewright
