#pragma once
/// Four independent float lanes (SSE on x86-64) for the fast paths of the FFT
/// and the frame analysis. They are only ever used across independent items
/// (the butterflies of one stage, neighbouring bins, candidate pitches): each
/// lane performs exactly the scalar operations in the scalar order, so the
/// vector forms give the bits of the plain loops.
///
/// The vector extension and `__builtin_shufflevector` are understood alike by
/// GCC (12 and later, also the mingw-w64 cross compilers) and clang, so no
/// compiler needs a stand-in for the other's builtins.

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace tonewright {

typedef float Float4 __attribute__((vector_size(16)));
/// Lane masks of comparisons: all bits set where true.
typedef std::int32_t Int4 __attribute__((vector_size(16)));

inline Float4 load4(const float* p) {
    Float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store4(float* p, Float4 v) { std::memcpy(p, &v, sizeof v); }

inline Float4 splat4(float x) { return Float4{x, x, x, x}; }

/// Lanes picked from the eight lanes of a (0..3) and b (4..7).
template <int i0, int i1, int i2, int i3>
inline Float4 shuffle4(Float4 a, Float4 b) {
    return __builtin_shufflevector(a, b, i0, i1, i2, i3);
}

/// Lanes in reverse order: p[3], p[2], p[1], p[0].
inline Float4 load4_reversed(const float* p) {
    const Float4 v = load4(p);
    return __builtin_shufflevector(v, v, 3, 2, 1, 0);
}

/// Square roots of four lanes, correctly rounded like std::sqrt.
inline Float4 sqrt4(Float4 v) {
#if defined(__SSE__)
    return _mm_sqrt_ps(v);
#else
    return Float4{std::sqrt(v[0]), std::sqrt(v[1]), std::sqrt(v[2]), std::sqrt(v[3])};
#endif
}

/// The lanes of `value` where `mask` is set, +0 elsewhere.
inline Float4 keep_where(Int4 mask, Float4 value) {
    Int4 bits;
    std::memcpy(&bits, &value, sizeof bits);
    bits &= mask;
    Float4 kept;
    std::memcpy(&kept, &bits, sizeof kept);
    return kept;
}

}  // namespace tonewright
