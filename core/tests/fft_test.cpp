#include "fft.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace tonewright {
namespace {

std::vector<float> random_frame(std::size_t n, std::uint32_t seed) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> frame(n);
    for (float& x : frame) x = uniform(generator);
    return frame;
}

// The transform of a frame as it stands: a window of ones multiplies every
// sample by 1, which leaves each one exactly as it is (infinities and NaN too).
std::vector<float> magnitudes_of(const std::vector<float>& frame) {
    FftPlan plan = make_fft_plan(frame.size());
    std::vector<float> magnitudes(frame.size() / 2 + 1);
    fft_magnitudes(plan, frame, std::vector<float>(frame.size(), 1.0f), magnitudes);
    return magnitudes;
}

// The transform step by step as plainly as it can be written, scalar, from the
// plan's tables: pack, swap into bit-reversed order, radix-2 stages reading the
// half-size twiddles with a stride, split. The optimised transform (fused
// permutation, per-stage twiddle copies, four lanes at a time) must give the
// very same bits.
std::vector<float> plain_magnitudes(const FftPlan& plan, const std::vector<float>& x) {
    const std::size_t m = plan.half;
    std::vector<float> re(m);
    std::vector<float> im(m);
    for (std::size_t n = 0; n < m; ++n) {
        re[n] = x[2 * n];
        im[n] = x[2 * n + 1];
    }
    for (std::size_t i = 0; i < m; ++i) {
        const std::size_t r = plan.bit_reverse[i];
        if (i < r) {
            std::swap(re[i], re[r]);
            std::swap(im[i], im[r]);
        }
    }
    for (std::size_t size = 2; size <= m; size *= 2) {
        const std::size_t half = size / 2;
        const std::size_t step = m / size;
        for (std::size_t b = 0; b < m; b += size) {
            for (std::size_t j = 0; j < half; ++j) {
                const float wr = plan.half_cos[j * step];
                const float wi = plan.half_sin[j * step];
                const float xr = re[b + j + half];
                const float xi = im[b + j + half];
                const float tr = wr * xr - wi * xi;
                const float ti = wr * xi + wi * xr;
                re[b + j + half] = re[b + j] - tr;
                im[b + j + half] = im[b + j] - ti;
                re[b + j] = re[b + j] + tr;
                im[b + j] = im[b + j] + ti;
            }
        }
    }
    std::vector<float> out(m + 1);
    for (std::size_t k = 0; k <= m; ++k) {
        const float ar = re[k % m];
        const float ai = im[k % m];
        const float br = re[(m - k) % m];
        const float bi = im[(m - k) % m];
        const float c = plan.split_cos[k];
        const float s = plan.split_sin[k];
        const float er = (ar + br) * 0.5f;
        const float ei = (ai - bi) * 0.5f;
        const float odd_r = (ai + bi) * 0.5f;
        const float odd_i = (ar - br) * -0.5f;
        const float xr = (odd_r * c - odd_i * s) + er;
        const float xi = (odd_i * c + odd_r * s) + ei;
        out[k] = std::sqrt(xr * xr + xi * xi);
    }
    return out;
}

TEST(Fft, BitReversalTableOfEightPoints) {
    const FftPlan plan = make_fft_plan(16);
    EXPECT_EQ(plan.bit_reverse, (std::vector<std::uint32_t>{0, 4, 2, 6, 1, 5, 3, 7}));
}

// Hand-worked 4- and 8-point signals: with so few points every bin is known
// exactly, and the split step must get bins 0 and M (both from z[0]) right.
TEST(Fft, SmallSignalsWorkedByHand) {
    struct Case {
        const char* name;
        std::vector<float> frame;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {"dc", {1, 1, 1, 1}, {4, 0, 0}},
        {"nyquist", {1, -1, 1, -1}, {0, 0, 4}},
        {"dirac", {1, 0, 0, 0}, {1, 1, 1}},
        {"cosine at bin 1", {1, 0, -1, 0}, {0, 2, 0}},
        {"sine at bin 1", {0, 1, 0, -1}, {0, 2, 0}},
        {"dc of eight", {2, 2, 2, 2, 2, 2, 2, 2}, {16, 0, 0, 0, 0}},
        {"cosine at bin 2 of eight", {1, 0, -1, 0, 1, 0, -1, 0}, {0, 0, 4, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> got = magnitudes_of(c.frame);
        ASSERT_EQ(got.size(), c.expected.size());
        for (std::size_t k = 0; k < got.size(); ++k) {
            EXPECT_NEAR(got[k], c.expected[k], 1e-6f) << "bin " << k;
        }
    }
}

TEST(Fft, MatchesDirectDftInDouble) {
    for (std::size_t n : {std::size_t{16}, std::size_t{256}, std::size_t{2048}, std::size_t{8192}}) {
        SCOPED_TRACE(n);
        const std::vector<float> frame = random_frame(n, 17u + static_cast<std::uint32_t>(n));
        const std::vector<float> got = magnitudes_of(frame);

        std::vector<double> cosines(n);
        std::vector<double> sines(n);
        for (std::size_t i = 0; i < n; ++i) {
            const double angle = 2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n);
            cosines[i] = std::cos(angle);
            sines[i] = std::sin(angle);
        }
        // Float rounding grows with log2(N) stages over values of size ~sqrt(N).
        const double tolerance = 1e-7 * std::log2(static_cast<double>(n)) * std::sqrt(static_cast<double>(n));
        double worst = 0.0;
        for (std::size_t k = 0; k <= n / 2; ++k) {
            double re = 0.0;
            double im = 0.0;
            for (std::size_t i = 0; i < n; ++i) {
                const std::size_t phase = (k * i) % n;
                re += static_cast<double>(frame[i]) * cosines[phase];
                im -= static_cast<double>(frame[i]) * sines[phase];
            }
            worst = std::max(worst, std::abs(static_cast<double>(got[k]) - std::hypot(re, im)));
        }
        EXPECT_LT(worst, tolerance);
    }
}

TEST(Fft, SameBitsAsThePlainTransform) {
    for (std::size_t n : {std::size_t{4}, std::size_t{8}, std::size_t{32}, std::size_t{1024},
                          std::size_t{4096}, std::size_t{8192}}) {
        SCOPED_TRACE(n);
        const std::vector<float> frame = random_frame(n, 5u + static_cast<std::uint32_t>(n));
        const FftPlan plan = make_fft_plan(n);
        EXPECT_EQ(magnitudes_of(frame), plain_magnitudes(plan, frame));
    }
}

// The window is multiplied in while the frame is packed: the same bits as the
// plain transform of a frame windowed beforehand.
TEST(Fft, WindowingWhilePackingSameBitsAsWindowingFirst) {
    for (std::size_t n : {std::size_t{8}, std::size_t{32}, std::size_t{4096}}) {
        SCOPED_TRACE(n);
        const std::vector<float> samples = random_frame(n, 9u + static_cast<std::uint32_t>(n));
        const std::vector<float> window = random_frame(n, 3u + static_cast<std::uint32_t>(n));
        std::vector<float> frame(n);
        for (std::size_t i = 0; i < n; ++i) frame[i] = samples[i] * window[i];
        FftPlan plan = make_fft_plan(n);
        std::vector<float> got(n / 2 + 1);
        fft_magnitudes(plan, samples, window, got);
        EXPECT_EQ(got, plain_magnitudes(plan, frame));
    }
}

// A Hann-windowed sine of amplitude 1 at a bin centre: the window's gain of 0.5
// times N/2 for a real sine gives about N/4, and the transform adds no scaling.
TEST(Fft, WindowedSineAtBinCentreGivesQuarterOfSize) {
    for (std::size_t n : {std::size_t{1024}, std::size_t{4096}}) {
        SCOPED_TRACE(n);
        const std::size_t bin = 100;
        std::vector<float> frame(n);
        for (std::size_t i = 0; i < n; ++i) {
            const double t = static_cast<double>(i);
            const double window = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * t / static_cast<double>(n - 1));
            frame[i] = static_cast<float>(
                window * std::sin(2.0 * std::numbers::pi * static_cast<double>(bin) * t / static_cast<double>(n)));
        }
        const std::vector<float> got = magnitudes_of(frame);
        const float quarter = static_cast<float>(n) / 4.0f;
        EXPECT_NEAR(got[bin], quarter, quarter * 0.002f);
        EXPECT_LT(got[bin + 5], quarter * 1e-3f);
    }
}

}  // namespace
}  // namespace tonewright
