#pragma once
/// The whitened spectrum of a frame: level normalisation, log compression and
/// removal of the local mean from each magnitude spectrum.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tonewright {

/// The neighbourhood of every bin k = 0..M for the local mean: k / 6 bins
/// clamped to 4..96 on either side, cut at both ends of the spectrum. The
/// local mean of bin k is (prefix[upper[k]] - prefix[lower[k]]) / count[k].
struct WhiteningTable {
    std::vector<std::uint32_t> upper;
    std::vector<std::uint32_t> lower;
    std::vector<float> count;
};

/// The neighbourhoods of bins 0..`top` (M).
WhiteningTable make_whitening_table(std::size_t top);

/// The factor that brings a spectrum's mean level to 8, from the 64-bit sum of
/// its magnitudes at bins 2..M (`top`, at least 2). A mean below 1e-9 (silence)
/// counts as 1e-9.
float level_scale(double level_sum, std::size_t top);

/// Log compression L[k] = ln(1 + magnitude[k] * scale) of bins 0..M and removal
/// of the local mean, for B spectra side by side (B = 1 or 4, the frame
/// loop's batches). `spectrum[b]` (M + 1 floats) receives the whitened values;
/// `prefix[b]` (M + 2 floats) is work space for the prefix sums of L.
template <std::size_t B>
void compress_and_whiten(const std::array<const float*, B>& magnitude,
                         const std::array<float, B>& scale, const std::array<float*, B>& spectrum,
                         const std::array<float*, B>& prefix, const WhiteningTable& table);

}  // namespace tonewright
