#pragma once
/// The analysis of consecutive frames by one thread: window, transform, flux,
/// loudness, whitening and pitch search, with the thread's own work buffers.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "fft.hpp"
#include "pitch_search.hpp"
#include "precise/precise_pitches.hpp"
#include "spectral_frames.hpp"
#include "tonewright/options.hpp"
#include "whitening.hpp"

namespace tonewright {

/// How the pitches of a frame are found: by the default search on the
/// whitened spectrum, or by the precise one on the spectrum's peaks.
enum class FrameMethod : std::uint8_t { Default, Precise };

/// What every frame of one analysis reads and no frame writes: the sizes, the
/// window, the whitening neighbourhoods, and the transform plan and pitch
/// search that each worker copies for its own use.
struct FrameSetup {
    FrameMethod method = FrameMethod::Default;
    std::size_t n = 0;    ///< N, samples per frame
    std::size_t hop = 0;  ///< samples between frame starts
    std::size_t m = 0;    ///< M = N / 2, the last bin
    std::vector<float> window;
    WhiteningTable whitening;
    FftPlan plan;
    PitchSearch search;                 ///< the default method's
    PrecisePitchSearch precise_search;  ///< the precise method's
    std::uint32_t pitches_per_frame = 0;
};

/// The setup for frames of mono samples at `rate` Hz.
/// Only the chosen method's search tables are built.
FrameSetup make_frame_setup(float rate, const InstrumentPreset& preset,
                            std::uint32_t pitches_per_frame,
                            FrameMethod method = FrameMethod::Default);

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

/// One thread's analysis of runs of consecutive frames, by either method.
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

/// An analyser of the setup's method, with its own work buffers.
std::unique_ptr<FrameAnalyser> make_frame_analyser(const FrameSetup& setup);

/// The default method's analysis of runs of consecutive frames.
class FrameWorker final : public FrameAnalyser {
  public:
    /// A worker with its own copies of the transform plan and the pitch search.
    explicit FrameWorker(const FrameSetup& setup);

    void analyse(std::size_t begin, std::size_t end, const SampleBlocks& samples,
                 std::span<FrameAnalysis> out) override;

  private:
    /// Analyses frames first .. first + B - 1 into out[0] .. out[B - 1].
    template <std::size_t B>
    void run(std::size_t first, const SampleBlocks& samples, FrameAnalysis* out);

    const FrameSetup* setup_;
    FftPlan plan_;
    PitchSearch search_;
    std::size_t next_frame_ = 0;  ///< the frame after the last one analysed
    /// magnitude_[0] holds the frame before the batch, magnitude_[b + 1] frame b.
    std::array<std::vector<float>, frame_batch + 1> magnitude_;
    std::array<std::vector<float>, frame_batch> rise_;      ///< flux contribution of each bin
    std::array<std::vector<float>, frame_batch> spectrum_;  ///< log spectrum, whitened in place
    std::array<std::vector<float>, frame_batch> prefix_;
    std::array<std::vector<float>, frame_batch> gathered_;  ///< frames that straddle two blocks
};

}  // namespace tonewright
