#include "whitening.hpp"

#include <algorithm>
#include <cmath>

#include "cr_math.hpp"
#include "simd.hpp"

namespace tonewright {
namespace {

constexpr std::size_t narrowest_half_width = 4;  // bins on either side, at least
constexpr std::size_t widest_half_width = 96;    // bins on either side, at most
constexpr std::size_t bins_per_width = 6;        // half width k / 6 at bin k
constexpr float quietest_mean = 1e-9f;           // magnitude floor of the mean level
constexpr float target_mean = 8.0f;              // mean level after scaling

// Subtracts from every log level L[k] (bins 0..top) its local mean. The local
// means come from the prefix sums of the unwhitened L, so the bins are
// independent and go four at a time.
void whiten(float* spectrum, const float* prefix, const WhiteningTable& table, std::size_t top) {
    const std::uint32_t* up = table.upper.data();
    const std::uint32_t* lo = table.lower.data();
    const float* count = table.count.data();
    std::size_t k = 0;
    for (; k + 4 <= top + 1; k += 4) {
        const Float4 upper = {prefix[up[k]], prefix[up[k + 1]], prefix[up[k + 2]],
                              prefix[up[k + 3]]};
        const Float4 lower = {prefix[lo[k]], prefix[lo[k + 1]], prefix[lo[k + 2]],
                              prefix[lo[k + 3]]};
        store4(spectrum + k, load4(spectrum + k) - (upper - lower) / load4(count + k));
    }
    for (; k <= top; ++k) {
        spectrum[k] = spectrum[k] - (prefix[up[k]] - prefix[lo[k]]) / count[k];
    }
}

}  // namespace

WhiteningTable make_whitening_table(std::size_t top) {
    WhiteningTable table;
    table.upper.resize(top + 1);
    table.lower.resize(top + 1);
    table.count.resize(top + 1);
    for (std::size_t k = 0; k <= top; ++k) {
        const std::size_t width =
            std::clamp(k / bins_per_width, narrowest_half_width, widest_half_width);
        const std::size_t lo = std::min(width, k);
        const std::size_t hi = std::min(k + width, top);
        table.upper[k] = static_cast<std::uint32_t>(hi + 1);
        table.lower[k] = static_cast<std::uint32_t>(k - lo);
        table.count[k] = static_cast<float>(hi - k + lo + 1);
    }
    return table;
}

float level_scale(double level_sum, std::size_t top) {
    float mean = static_cast<float>(level_sum / static_cast<double>(top - 1));
    if (mean < quietest_mean) mean = quietest_mean;
    return target_mean / mean;
}

template <std::size_t B>
void compress_and_whiten(const std::array<const float*, B>& magnitude,
                         const std::array<float, B>& scale, const std::array<float*, B>& spectrum,
                         const std::array<float*, B>& prefix, const WhiteningTable& table) {
    const std::size_t top = table.count.size() - 1;
    for (std::size_t b = 0; b < B; ++b) {
        const float* current = magnitude[b];
        float* log_level = spectrum[b];
        cr_logf_one_plus_scaled(current, scale[b], log_level, top + 1);
    }
    // The prefix sums are sequential within each spectrum; running the B
    // spectra side by side keeps the additions from waiting on each other.
    std::array<float, B> running{};
    for (std::size_t b = 0; b < B; ++b) prefix[b][0] = 0.0f;
    for (std::size_t k = 0; k <= top; ++k) {
#pragma GCC unroll 4
        for (std::size_t b = 0; b < B; ++b) {
            running[b] = running[b] + spectrum[b][k];
            prefix[b][k + 1] = running[b];
        }
    }
    for (std::size_t b = 0; b < B; ++b) whiten(spectrum[b], prefix[b], table, top);
}

template void compress_and_whiten<1>(const std::array<const float*, 1>&,
                                     const std::array<float, 1>&, const std::array<float*, 1>&,
                                     const std::array<float*, 1>&, const WhiteningTable&);
template void compress_and_whiten<4>(const std::array<const float*, 4>&,
                                     const std::array<float, 4>&, const std::array<float*, 4>&,
                                     const std::array<float*, 4>&, const WhiteningTable&);

}  // namespace tonewright
