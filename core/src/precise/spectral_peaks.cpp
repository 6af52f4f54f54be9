#include "precise/spectral_peaks.hpp"

#include <algorithm>

#include "numeric.hpp"

namespace tonewright {
namespace {

// A peak must stand this many times above the mean magnitude around it. The
// bar is low on purpose: the magnitudes of noise follow a Rayleigh law, under
// which about a third of the bins exceed 1.2 times the mean (three times the
// mean, one bin in a thousand), so the peaks hold noise beside the partials.
// The search keeps a peak only where it fits a candidate's harmonics, and a
// soft note's partials in a dense chord stand little above a mean that its
// loud neighbours' lobes raise.
constexpr float prominence = 1.2f;

// Peaks quieter than this share of a full-scale sine's peak are not partials:
// -70.7 dBFS, under the hiss of 8-bit audio and lossy codecs. A full-scale
// sine's Hann-windowed peak is N / 4, so the floor is a magnitude of 0.3 at
// N = 4096 (44.1 kHz) and scales with N, which keeps it at the same level at
// every rate. (The share is 0.3 / 1024, exact in binary.)
constexpr float quiet_floor_share = 0.3f / 1024.0f;

// Half-width of the neighbourhood whose mean a peak is compared with: an
// eighth of the peak's frequency, so that it widens where partials lie
// further apart, but no narrower than some 65 Hz (a few bins more than a Hann
// main lobe at 44.1 kHz) and no wider than some 690 Hz. In whole bins at the
// rate, never narrower than a Hann main lobe and a bin.
constexpr float narrowest_neighbourhood_hz = 65.0f;
constexpr float widest_neighbourhood_hz = 690.0f;
constexpr std::size_t hann_main_lobe_bins = 2;  // half-width

std::size_t neighbourhood(const PeakPicker& picker, std::size_t k) {
    return std::clamp<std::size_t>(k / 8, picker.narrowest, picker.widest);
}

std::size_t bins_of(float hz, float bin_width) {
    const auto bins = round_saturating<std::size_t>(hz / bin_width);
    return std::max(bins, hann_main_lobe_bins + 1);
}

}  // namespace

PeakPicker make_peak_picker(std::size_t top, float bin_width) {
    PeakPicker picker;
    picker.bin_width = bin_width;
    // N / 4 = M / 2.
    picker.min_amplitude = quiet_floor_share * (static_cast<float>(top) / 2.0f);
    picker.narrowest = bins_of(narrowest_neighbourhood_hz, bin_width);
    picker.widest = std::max(bins_of(widest_neighbourhood_hz, bin_width), picker.narrowest);
    picker.prefix.assign(top + 2, 0.0);
    return picker;
}

void pick_peaks(PeakPicker& picker, std::span<const float> magnitudes,
                std::vector<SpectralPeak>& peaks) {
    const float min_amplitude = picker.min_amplitude;
    peaks.clear();
    const std::size_t top = magnitudes.size() - 1;
    std::vector<double>& prefix = picker.prefix;
    prefix[0] = 0.0;
    for (std::size_t k = 0; k <= top; ++k) {
        prefix[k + 1] = prefix[k] + static_cast<double>(magnitudes[k]);
    }
    for (std::size_t k = 2; k < top; ++k) {
        const float here = magnitudes[k];
        if (here < min_amplitude || here <= magnitudes[k - 1] || here < magnitudes[k + 1]) continue;
        const std::size_t reach = neighbourhood(picker, k);
        const std::size_t lo = k > reach ? k - reach : 0;
        const std::size_t hi = std::min(k + reach, top);
        const auto mean =
            static_cast<float>((prefix[hi + 1] - prefix[lo]) / static_cast<double>(hi - lo + 1));
        if (here < prominence * mean) continue;
        // The vertex of the parabola through the peak bin and its neighbours
        // places the partial between bins; it is within half a bin by
        // construction, since the peak bin is the largest of the three.
        const float before = magnitudes[k - 1];
        const float after = magnitudes[k + 1];
        const float curve = before - 2.0f * here + after;
        const float shift = curve < 0.0f ? 0.5f * (before - after) / curve : 0.0f;
        peaks.push_back(SpectralPeak{(static_cast<float>(k) + shift) * picker.bin_width, here});
    }
}

}  // namespace tonewright
