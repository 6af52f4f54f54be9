#pragma once
/// The peaks of one magnitude spectrum that stand out of their neighbourhood:
/// the partials the precise pitch search matches against its candidates.

#include <cstddef>
#include <span>
#include <vector>

namespace tonewright {

/// One spectral peak.
struct SpectralPeak {
    float frequency;  ///< Hz, refined between bins
    float amplitude;  ///< the peak bin's magnitude
};

/// Work buffer of the peak picker, sized once per analysis.
struct PeakPicker {
    float bin_width = 0.0f;      ///< Hz per bin: rate / N
    std::vector<double> prefix;  ///< running sums of the magnitudes, M + 2 entries
};

/// A picker for spectra of bins 0..`top` (M).
PeakPicker make_peak_picker(std::size_t top, float bin_width);

/// The local maxima of `magnitudes` (bins 0..M) that are at least
/// `min_amplitude` and rise well above the mean of their neighbourhood, in
/// ascending frequency, written to `peaks` (cleared first).
void pick_peaks(PeakPicker& picker, std::span<const float> magnitudes, float min_amplitude,
                std::vector<SpectralPeak>& peaks);

}  // namespace tonewright
