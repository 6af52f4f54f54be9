/*
 * Turns runs of sample frames into pitches, loudness and flux. An immutable plan owns the setup
 * and a pitch search, and hands out workers that copy the transform plan and search but share the
 * setup. A worker takes each frame through window, transform, flux against the frame before, and
 * pitch search. It carries the last spectrum from one call to the next, so consecutive runs need
 * no extra transform.
 */
#include "precise/precise_frame_worker.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "frame_features.hpp"
#include "precise/precise_pitches.hpp"

namespace tonewright {
namespace {

// The precise method's tables: the search that each worker copies.
class PreciseFramePlan final : public FramePlan {
  public:
    // The base is built first by moving from the parameter, which also hides the accessor, so the
    // search must read `this->setup()`. At a rate of 48000 and n of 4096, the bins lie 11.72 Hz
    // apart and the upper limit is 24000 Hz.
    PreciseFramePlan(FrameSetup setup, const InstrumentPreset& preset)
        : FramePlan(std::move(setup)),
          search(make_precise_pitch_search(
              this->setup().m, this->setup().rate / static_cast<float>(this->setup().n),
              this->setup().rate / 2.0f, preset.min_pitch, preset.max_pitch)) {}

    std::unique_ptr<FrameAnalyser> make_analyser() const override;

    PrecisePitchSearch search;
};

class PreciseFrameWorker final : public FrameAnalyser {
  public:
    // A worker with its own copies of the transform plan and the search.
    explicit PreciseFrameWorker(const PreciseFramePlan& plan);

    void analyse(std::size_t begin, std::size_t end, const SampleBlocks& samples,
                 std::span<FrameAnalysis> out) override;

  private:
    // Borrowed from the plan, which must outlive the worker.
    const FrameSetup* setup_;
    FftPlan plan_;
    PrecisePitchSearch search_;
    std::size_t next_frame_ = 0;  // the frame after the last one analysed
    std::vector<float> magnitude_;
    std::vector<float> previous_;  // the magnitudes of the frame before
    std::vector<float> rise_;
    std::vector<float> gathered_;  // a frame that straddles two blocks
};

std::unique_ptr<FrameAnalyser> PreciseFramePlan::make_analyser() const {
    return std::make_unique<PreciseFrameWorker>(*this);
}

PreciseFrameWorker::PreciseFrameWorker(const PreciseFramePlan& plan)
    : setup_(&plan.setup()), plan_(plan.setup().plan), search_(plan.search) {
    const FrameSetup& setup = plan.setup();
    magnitude_.assign(setup.m + 1, 0.0f);
    previous_.assign(setup.m + 1, 0.0f);
    rise_.assign(setup.m + 1, 0.0f);
    gathered_.assign(setup.n, 0.0f);
}

void PreciseFrameWorker::analyse(std::size_t begin, std::size_t end, const SampleBlocks& samples,
                                 std::span<FrameAnalysis> out) {
    const std::size_t n = setup_->n;
    const std::size_t m = setup_->m;
    const float* window = setup_->window.data();
    // After frames 0 to 99, a run from 100 finds frame 99 in `previous_`, but a run from 300 must
    // first transform frame 299. Frame 0 has no predecessor and reads nothing from `previous_`.
    if (begin > 0 && begin != next_frame_) {
        const float* before =
            samples.read(std::uint64_t{begin - 1} * setup_->hop, n, gathered_.data());
        fft_magnitudes(plan_, std::span<const float>(before, n), setup_->window, previous_);
    }
    for (std::size_t f = begin; f < end; ++f) {
        // `input` may point into `gathered_`, so it holds only until the next read.
        const float* input = samples.read(std::uint64_t{f} * setup_->hop, n, gathered_.data());
        fft_magnitudes(plan_, std::span<const float>(input, n), setup_->window, magnitude_);

        // Loudness and flux are summed in the order of the default method,
        // so that the tempo stage reads the same values in either mode.
        double energy = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            const float x = input[i] * window[i];
            energy += static_cast<double>(x * x);
        }
        float rising = 0.0f;
        if (f > 0) {
            flux_terms(magnitude_.data(), previous_.data(), rise_.data(), m);
            // Bin 0 is left out, so the sum has m terms, matching the division by m below.
            rising = 0.0f + rise_[1];
            for (std::size_t k = 2; k <= m; ++k) rising += rise_[k];
        }
        const auto rms = static_cast<float>(std::sqrt(energy / static_cast<double>(n)));
        out[f - begin] =
            FrameAnalysis{detect_pitches_precise(search_, magnitude_, setup_->pitches_per_frame),
                          rms, rising / static_cast<float>(m)};
        // Must follow the flux and the pitch search, which both read `magnitude_`; the older
        // spectrum is then overwritten.
        std::swap(magnitude_, previous_);
    }
    next_frame_ = end;
}

}  // namespace

std::unique_ptr<const FramePlan> make_precise_frame_plan(float rate, const InstrumentPreset& preset,
                                                         std::uint32_t pitches_per_frame) {
    return std::make_unique<PreciseFramePlan>(make_frame_setup(rate, pitches_per_frame), preset);
}

}  // namespace tonewright
