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

/// The peak picker's limits in bins at one rate and its work buffer, made
/// once per analysis.
struct PeakPicker {
    float bin_width = 0.0f;          ///< Hz per bin: rate / N
    float min_amplitude = 0.0f;      ///< the quiet floor as a magnitude: 0.3 at N = 4096
    std::size_t narrowest = 0;       ///< neighbourhood half-width at the bottom, bins: 6 at 44.1 kHz
    std::size_t widest = 0;          ///< and at most, bins: 64 at 44.1 kHz
    std::vector<double> prefix;      ///< running sums of the magnitudes, M + 2 entries
};

/// A picker for spectra of bins 0..`top` (M = N / 2) of `bin_width` Hz.
PeakPicker make_peak_picker(std::size_t top, float bin_width);

/// The local maxima of `magnitudes` (bins 0..M) above the quiet floor that
/// rise well above the mean of their neighbourhood, in ascending frequency,
/// written to `peaks` (cleared first). The floor and the neighbourhood are
/// the same in dBFS and in Hz at every rate.
void pick_peaks(PeakPicker& picker, std::span<const float> magnitudes,
                std::vector<SpectralPeak>& peaks);

}  // namespace tonewright
