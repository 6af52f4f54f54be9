#pragma once
/// Per-frame features that both pitch methods compute alike: the spectral
/// flux of a frame against the one before it.

#include <cstddef>

#include "simd.hpp"

namespace tonewright {

inline constexpr float flux_guard = 1e-12f;  // keeps a rise from 0 to 0 from dividing by 0

/// rise[k] for k = 1..top: (now - before) / (now + before + guard) where the
/// bin rose, else +0.
inline void flux_terms(const float* now, const float* before, float* rise, std::size_t top) {
    std::size_t k = 1;
    for (; k + 4 <= top + 1; k += 4) {
        const Float4 a = load4(now + k);
        const Float4 b = load4(before + k);
        store4(rise + k, keep_where(a > b, (a - b) / (a + b + flux_guard)));
    }
    for (; k <= top; ++k) {
        rise[k] =
            now[k] > before[k] ? (now[k] - before[k]) / (now[k] + before[k] + flux_guard) : 0.0f;
    }
}

}  // namespace tonewright
