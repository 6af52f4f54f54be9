#include "precise/spectral_peaks.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

#include "fft.hpp"
#include "frame_worker.hpp"

namespace tonewright {
namespace {

// Whether a sine at `level_db` dBFS, on a bin centre near 440 Hz, gives a
// peak at `rate`.
bool sine_is_a_peak(float rate, double level_db) {
    const FrameSetup setup = make_frame_setup(rate, 1);
    const float bin_width = rate / static_cast<float>(setup.n);
    const auto bin = static_cast<std::size_t>(std::lround(440.0 / static_cast<double>(bin_width)));
    const double frequency = static_cast<double>(bin) * static_cast<double>(bin_width);
    const double amplitude = std::pow(10.0, level_db / 20.0);
    std::vector<float> samples(setup.n);
    for (std::size_t i = 0; i < setup.n; ++i) {
        samples[i] = static_cast<float>(
            amplitude * std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(i) /
                                 static_cast<double>(rate)));
    }
    FftPlan plan = setup.plan;
    std::vector<float> magnitudes(setup.m + 1);
    fft_magnitudes(plan, samples, setup.window, magnitudes);

    PeakPicker picker = make_peak_picker(setup.m, bin_width);
    std::vector<SpectralPeak> peaks;
    pick_peaks(picker, magnitudes, peaks);
    for (const SpectralPeak& peak : peaks) {
        if (std::fabs(static_cast<double>(peak.frequency) - frequency) < 2.0 * static_cast<double>(bin_width)) {
            return true;
        }
    }
    return false;
}

// Quiet is quiet at every rate: the floor lies near -71 dBFS whatever the
// transform's size, so a sine some 4 dB above it is a peak and one some 3 dB
// below is not, at 8 kHz (N = 1024) as at 96 kHz (N = 8192).
TEST(SpectralPeaks, QuietFloorIsTheSameLevelAtEveryRate) {
    for (float rate : {8000.0f, 22050.0f, 44100.0f, 48000.0f, 96000.0f}) {
        SCOPED_TRACE(rate);
        EXPECT_TRUE(sine_is_a_peak(rate, -67.0));
        EXPECT_FALSE(sine_is_a_peak(rate, -74.0));
    }
}

// The limits in bins at the common rates: the values the 44.1 kHz analysis
// has always used, and the same widths in Hz elsewhere.
TEST(SpectralPeaks, NeighbourhoodAndFloorInBinsAtCommonRates) {
    struct Case {
        float rate;
        float min_amplitude;
        std::size_t narrowest;
        std::size_t widest;
    };
    const Case cases[] = {
        {8000.0f, 0.075f, 8, 88},
        {44100.0f, 0.3f, 6, 64},
        {48000.0f, 0.6f, 11, 118},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        const FrameSetup setup = make_frame_setup(c.rate, 1);
        const PeakPicker picker =
            make_peak_picker(setup.m, c.rate / static_cast<float>(setup.n));
        EXPECT_EQ(picker.min_amplitude, c.min_amplitude);
        EXPECT_EQ(picker.narrowest, c.narrowest);
        EXPECT_EQ(picker.widest, c.widest);
    }
}

}  // namespace
}  // namespace tonewright
