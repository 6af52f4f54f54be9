#include "precise/spectral_peaks.hpp"

#include <algorithm>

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

// Half-width of the neighbourhood whose mean a peak is compared with: a few
// bins more than a Hann main lobe at the bottom, widening with frequency
// where partials lie further apart.
std::size_t neighbourhood(std::size_t k) { return std::clamp<std::size_t>(k / 8, 6, 64); }

}  // namespace

PeakPicker make_peak_picker(std::size_t top, float bin_width) {
    PeakPicker picker;
    picker.bin_width = bin_width;
    picker.prefix.assign(top + 2, 0.0);
    return picker;
}

void pick_peaks(PeakPicker& picker, std::span<const float> magnitudes, float min_amplitude,
                std::vector<SpectralPeak>& peaks) {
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
        const std::size_t reach = neighbourhood(k);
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
