#pragma once
/// The core's arithmetic conventions in one place: rounding, saturating
/// float-to-integer conversion and NaN-aware maximum. Every float-to-integer
/// conversion in the core goes through these helpers, because a bare cast of
/// an out-of-range float is undefined behaviour. Tools of the implementation,
/// not part of the library's interface.

#include <cmath>
#include <concepts>
#include <limits>
#include <span>

#include "tonewright/fixed_text.hpp"

namespace tonewright {

/// Rounds halves away from zero (2.5 -> 3, -2.5 -> -3). Built from trunc and
/// a comparison rather than std::round, which some C libraries get wrong
/// (mingw-w64's roundf(0.49999997f) gives 1). value - trunc(value) is exact,
/// and so is whole +- 1 wherever a float still has a fraction. NaN and the
/// infinities come back unchanged.
template <std::floating_point F>
F round_half_away(F value) {
    const F whole = std::trunc(value);
    const F fraction = value - whole;
    if (fraction >= F(0.5)) return whole + F(1);
    if (fraction <= F(-0.5)) return whole - F(1);
    return whole;
}

/// Truncates toward zero into an unsigned type: negative or NaN gives 0, too
/// large (or +inf) gives the type's maximum.
template <std::unsigned_integral T, std::floating_point F>
T trunc_saturating(F value) {
    if (!(value > F(0))) return 0;  // also NaN
    // 2^digits is exact in any float type; values at or above it do not fit.
    const F limit = std::ldexp(F(1), std::numeric_limits<T>::digits);
    if (value >= limit) return std::numeric_limits<T>::max();
    return static_cast<T>(value);
}

/// Truncates toward zero into a signed type: NaN gives 0, values beyond the
/// range give the nearest limit.
template <std::signed_integral T, std::floating_point F>
T trunc_saturating(F value) {
    if (std::isnan(value)) return 0;
    const F limit = std::ldexp(F(1), std::numeric_limits<T>::digits);  // 2^63 for int64
    if (value >= limit) return std::numeric_limits<T>::max();
    if (value < -limit) return std::numeric_limits<T>::min();
    return static_cast<T>(value);
}

/// Rounds halves away from zero, then converts with saturation.
template <std::integral T, std::floating_point F>
T round_saturating(F value) {
    return trunc_saturating<T>(round_half_away(value));
}

/// Maximum of two floats where a NaN operand yields the other operand.
inline float max_nan_other(float a, float b) { return std::fmax(a, b); }

/// Minimum of two floats where a NaN operand yields the other operand.
inline float min_nan_other(float a, float b) { return std::fmin(a, b); }

/// Clamps to [lo, hi]; raises first, then lowers. NaN stays NaN.
inline float clamp_float(float value, float lo, float hi) {
    if (value < lo) value = lo;
    if (value > hi) value = hi;
    return value;
}

/// The largest value of a list, starting from 0 and ignoring NaN.
inline float max_ignoring_nan(std::span<const float> values) {
    float best = 0.0f;
    for (float v : values) {
        if (v > best) best = v;
    }
    return best;
}

}  // namespace tonewright
