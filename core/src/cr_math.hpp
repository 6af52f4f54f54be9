#pragma once
/// The core's own logarithm, base-2 exponential, cosine and sine of floats.
/// Each returns the float nearest to the exact mathematical value (ties to
/// even) for every input, so the result cannot depend on the platform's maths
/// library, its version or the CPU it picks a code path for. Special values
/// behave as the C functions do: NaN in gives NaN; logf gives -inf at +-0 and
/// NaN below zero; exp2f overflows to +inf and underflows through the
/// subnormals to +0; cosf and sinf give NaN at +-inf. No errno, no exceptions.

#include <cstddef>

namespace tonewright {

/// Natural logarithm of x, correctly rounded.
float cr_logf(float x);

/// 2 to the power x, correctly rounded.
float cr_exp2f(float x);

/// Cosine of x (radians), correctly rounded.
float cr_cosf(float x);

/// Sine of x (radians), correctly rounded.
float cr_sinf(float x);

/// out[i] = cr_logf(in[i]) for i < count, with the same bits; faster than a
/// loop of calls since the lanes go side by side. `out` may equal `in`.
void cr_logf_span(const float* in, float* out, std::size_t count);

}  // namespace tonewright
