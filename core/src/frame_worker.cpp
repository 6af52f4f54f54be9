#include "frame_worker.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

#include "cr_math.hpp"
#include "frame_features.hpp"
#include "pitch_search.hpp"
#include "whitening.hpp"

namespace tonewright {
namespace {

constexpr float two_pi = 6.2831855f;  // 2 pi as the nearest 32-bit float

// The default method's tables: the whitening neighbourhoods and the pitch
// search that each worker copies.
class DefaultFramePlan final : public FramePlan {
  public:
    DefaultFramePlan(FrameSetup setup, const InstrumentPreset& preset);
    std::unique_ptr<FrameAnalyser> make_analyser() const override;

    WhiteningTable whitening;
    PitchSearch search;
};

// The default method's analysis of runs of consecutive frames.
class FrameWorker final : public FrameAnalyser {
  public:
    // A worker with its own copies of the transform plan and the pitch search.
    explicit FrameWorker(const DefaultFramePlan& plan);

    void analyse(std::size_t begin, std::size_t end, const SampleBlocks& samples,
                 std::span<FrameAnalysis> out) override;

  private:
    // Analyses frames first .. first + B - 1 into out[0] .. out[B - 1].
    template <std::size_t B>
    void run(std::size_t first, const SampleBlocks& samples, FrameAnalysis* out);

    const FrameSetup* setup_;
    const WhiteningTable* whitening_;
    FftPlan plan_;
    PitchSearch search_;
    std::size_t next_frame_ = 0;  // the frame after the last one analysed
    // magnitude_[0] holds the frame before the batch, magnitude_[b + 1] frame b.
    std::array<std::vector<float>, frame_batch + 1> magnitude_;
    std::array<std::vector<float>, frame_batch> rise_;      // flux contribution of each bin
    std::array<std::vector<float>, frame_batch> spectrum_;  // log spectrum, whitened in place
    std::array<std::vector<float>, frame_batch> prefix_;
    std::array<std::vector<float>, frame_batch> gathered_;  // frames that straddle two blocks
};

DefaultFramePlan::DefaultFramePlan(FrameSetup setup, const InstrumentPreset& preset)
    : FramePlan(std::move(setup)),
      whitening(make_whitening_table(this->setup().m)),
      search(make_pitch_search(this->setup().m,
                               this->setup().rate / static_cast<float>(this->setup().n),
                               this->setup().rate / 2.0f, preset.min_pitch, preset.max_pitch)) {}

std::unique_ptr<FrameAnalyser> DefaultFramePlan::make_analyser() const {
    return std::make_unique<FrameWorker>(*this);
}

}  // namespace

FrameSetup make_frame_setup(float rate, std::uint32_t pitches_per_frame) {
    const FrameSizes sizes = frame_sizes(rate);
    FrameSetup setup;
    setup.rate = rate;
    setup.n = sizes.fft_size;
    setup.hop = sizes.hop;
    setup.m = setup.n / 2;
    setup.pitches_per_frame = pitches_per_frame;
    // Symmetric Hann window.
    setup.window.resize(setup.n);
    const float span_float = static_cast<float>(setup.n - 1);
    for (std::size_t i = 0; i < setup.n; ++i) {
        setup.window[i] = 0.5f - 0.5f * cr_cosf(two_pi * static_cast<float>(i) / span_float);
    }
    setup.plan = make_fft_plan(setup.n);
    return setup;
}

std::unique_ptr<const FramePlan> make_default_frame_plan(float rate, const InstrumentPreset& preset,
                                                         std::uint32_t pitches_per_frame) {
    return std::make_unique<DefaultFramePlan>(make_frame_setup(rate, pitches_per_frame), preset);
}

const float* SampleBlocks::read(std::uint64_t start, std::size_t count, float* scratch) const {
    std::uint64_t block = start / block_size;
    std::uint64_t offset = start % block_size;
    if (offset + count <= block_size) return blocks[block - first] + offset;
    std::size_t copied = 0;
    while (copied < count) {
        const auto take = static_cast<std::size_t>(
            std::min<std::uint64_t>(count - copied, block_size - offset));
        std::memcpy(scratch + copied, blocks[block - first] + offset, take * sizeof(float));
        copied += take;
        ++block;
        offset = 0;
    }
    return scratch;
}

namespace {

FrameWorker::FrameWorker(const DefaultFramePlan& plan)
    : setup_(&plan.setup()),
      whitening_(&plan.whitening),
      plan_(plan.setup().plan),
      search_(plan.search) {
    const FrameSetup& setup = plan.setup();
    const std::size_t m = setup.m;
    for (std::vector<float>& buffer : magnitude_) buffer.assign(m + 1, 0.0f);
    for (std::vector<float>& buffer : rise_) buffer.assign(m + 1, 0.0f);
    for (std::vector<float>& buffer : spectrum_) buffer.assign(m + 1, 0.0f);
    for (std::vector<float>& buffer : prefix_) buffer.assign(m + 2, 0.0f);
    for (std::vector<float>& buffer : gathered_) buffer.assign(setup.n, 0.0f);
}

void FrameWorker::analyse(std::size_t begin, std::size_t end, const SampleBlocks& samples,
                          std::span<FrameAnalysis> out) {
    if (begin > 0 && begin != next_frame_) {
        const std::size_t n = setup_->n;
        const float* before =
            samples.read(std::uint64_t{begin - 1} * setup_->hop, n, gathered_[0].data());
        fft_magnitudes(plan_, std::span<const float>(before, n), setup_->window, magnitude_[0]);
    }
    std::size_t f = begin;
    for (; f + frame_batch <= end; f += frame_batch) run<frame_batch>(f, samples, &out[f - begin]);
    for (; f < end; ++f) run<1>(f, samples, &out[f - begin]);
    next_frame_ = end;
}

template <std::size_t B>
void FrameWorker::run(std::size_t first, const SampleBlocks& samples, FrameAnalysis* out) {
    const std::size_t n = setup_->n;
    const std::size_t m = setup_->m;
    const float* window = setup_->window.data();
    const float* input[B];
    for (std::size_t b = 0; b < B; ++b) {
        input[b] = samples.read(std::uint64_t{first + b} * setup_->hop, n, gathered_[b].data());
        fft_magnitudes(plan_, std::span<const float>(input[b], n), setup_->window,
                       magnitude_[b + 1]);
        // Flux contributions of bins 1..M: rising bins only, none on the
        // first frame of the clip. A bin that does not count contributes +0,
        // which leaves the running sum unchanged (it starts at +0 and never
        // becomes -0).
        if (first + b > 0) {
            flux_terms(magnitude_[b + 1].data(), magnitude_[b].data(), rise_[b].data(), m);
        } else {
            std::fill(rise_[b].begin(), rise_[b].end(), 0.0f);
        }
    }

    // Loudness: each square of a windowed sample in 32-bit, summed in 64-bit.
    double energy[B];
    for (std::size_t b = 0; b < B; ++b) energy[b] = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const float w = window[i];
#pragma GCC unroll 4
        for (std::size_t b = 0; b < B; ++b) {
            const float x = input[b][i] * w;
            energy[b] += static_cast<double>(x * x);
        }
    }

    // The flux (bins 1..M, 32-bit) and the level (bins 2..M, 64-bit).
    float rising[B];
    double level[B];
    for (std::size_t b = 0; b < B; ++b) {
        rising[b] = 0.0f + rise_[b][1];
        level[b] = 0.0;
    }
    for (std::size_t k = 2; k <= m; ++k) {
#pragma GCC unroll 4
        for (std::size_t b = 0; b < B; ++b) {
            rising[b] += rise_[b][k];
            level[b] += static_cast<double>(magnitude_[b + 1][k]);
        }
    }

    std::array<const float*, B> magnitudes;
    std::array<float, B> scales;
    std::array<float*, B> spectra;
    std::array<float*, B> prefixes;
    for (std::size_t b = 0; b < B; ++b) {
        magnitudes[b] = magnitude_[b + 1].data();
        scales[b] = level_scale(level[b], m);
        spectra[b] = spectrum_[b].data();
        prefixes[b] = prefix_[b].data();
    }
    compress_and_whiten<B>(magnitudes, scales, spectra, prefixes, *whitening_);

    for (std::size_t b = 0; b < B; ++b) {
        const auto rms = static_cast<float>(std::sqrt(energy[b] / static_cast<double>(n)));
        const float flux = rising[b] / static_cast<float>(m);
        out[b] = FrameAnalysis{detect_pitches(search_, spectrum_[b], setup_->pitches_per_frame),
                               rms, flux};
    }
    std::swap(magnitude_[0], magnitude_[B]);
}

}  // namespace
}  // namespace tonewright
