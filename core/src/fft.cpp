#include "fft.hpp"

#include <cmath>
#include <cstring>

#include "cr_math.hpp"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace tonewright {
namespace {

// Four independent float lanes (SSE on x86-64). Every lane performs exactly the
// operations of the scalar code, in the same order: the vectors only run the
// independent butterflies of one stage (or independent bins) side by side.
typedef float Float4 __attribute__((vector_size(16)));
typedef std::int32_t Int4 __attribute__((vector_size(16)));

#if defined(__clang__)
// clang (the fuzzing and sanitizer builds) has no generic two-vector shuffle
// under GCC's name; the same lane selection, element by element.
inline Float4 clang_shuffle(Float4 a, Int4 m) { return Float4{a[m[0]], a[m[1]], a[m[2]], a[m[3]]}; }
inline Float4 clang_shuffle(Float4 a, Float4 b, Int4 m) {
    Float4 r;
    for (int i = 0; i < 4; ++i) r[i] = m[i] < 4 ? a[m[i]] : b[m[i] - 4];
    return r;
}
#define __builtin_shuffle clang_shuffle
#endif

inline Float4 load4(const float* p) {
    Float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store4(float* p, Float4 v) { std::memcpy(p, &v, sizeof v); }

// Lanes in reverse order: p[3], p[2], p[1], p[0].
inline Float4 load4_reversed(const float* p) {
    return __builtin_shuffle(load4(p), Int4{3, 2, 1, 0});
}

constexpr float two_pi = 6.2831855f;  // 2 pi as the nearest 32-bit float

// Four butterflies side by side: (z, x) with twiddle w becomes (z + t, z - t)
// with t = w x, each lane exactly as the scalar formula.
struct Pair4 {
    Float4 re;
    Float4 im;
};

inline void butterflies(Pair4& z, Pair4& x, Float4 wr, Float4 wi) {
    const Float4 tr = wr * x.re - wi * x.im;
    const Float4 ti = wr * x.im + wi * x.re;
    x.re = z.re - tr;
    x.im = z.im - ti;
    z.re = z.re + tr;
    z.im = z.im + ti;
}

// The first stage: blocks of 2 points, one twiddle. Eight points at a time,
// the even ones paired with the odd ones.
void first_stage(float* re, float* im, std::size_t m, float wr, float wi) {
    const Float4 wr4 = {wr, wr, wr, wr};
    const Float4 wi4 = {wi, wi, wi, wi};
    const Int4 even = {0, 2, 4, 6};
    const Int4 odd = {1, 3, 5, 7};
    const Int4 low = {0, 4, 1, 5};
    const Int4 high = {2, 6, 3, 7};
    for (std::size_t b = 0; b < m; b += 8) {
        const Float4 r0 = load4(re + b), r1 = load4(re + b + 4);
        const Float4 i0 = load4(im + b), i1 = load4(im + b + 4);
        Pair4 z = {__builtin_shuffle(r0, r1, even), __builtin_shuffle(i0, i1, even)};
        Pair4 x = {__builtin_shuffle(r0, r1, odd), __builtin_shuffle(i0, i1, odd)};
        butterflies(z, x, wr4, wi4);
        store4(re + b, __builtin_shuffle(z.re, x.re, low));
        store4(re + b + 4, __builtin_shuffle(z.re, x.re, high));
        store4(im + b, __builtin_shuffle(z.im, x.im, low));
        store4(im + b + 4, __builtin_shuffle(z.im, x.im, high));
    }
}

// The second stage: blocks of 4 points, two twiddles. Two blocks at a time.
void second_stage(float* re, float* im, std::size_t m, const float* tw_cos, const float* tw_sin) {
    const Float4 wr = {tw_cos[0], tw_cos[1], tw_cos[0], tw_cos[1]};
    const Float4 wi = {tw_sin[0], tw_sin[1], tw_sin[0], tw_sin[1]};
    const Int4 top = {0, 1, 4, 5};
    const Int4 bottom = {2, 3, 6, 7};
    for (std::size_t b = 0; b < m; b += 8) {
        const Float4 r0 = load4(re + b), r1 = load4(re + b + 4);
        const Float4 i0 = load4(im + b), i1 = load4(im + b + 4);
        Pair4 z = {__builtin_shuffle(r0, r1, top), __builtin_shuffle(i0, i1, top)};
        Pair4 x = {__builtin_shuffle(r0, r1, bottom), __builtin_shuffle(i0, i1, bottom)};
        butterflies(z, x, wr, wi);
        store4(re + b, __builtin_shuffle(z.re, x.re, top));
        store4(re + b + 4, __builtin_shuffle(z.re, x.re, bottom));
        store4(im + b, __builtin_shuffle(z.im, x.im, top));
        store4(im + b + 4, __builtin_shuffle(z.im, x.im, bottom));
    }
}

// A later stage with `h` >= 4 butterflies per block of 2h points: contiguous
// runs of four butterflies with four consecutive twiddles.
void wide_stage(float* re, float* im, std::size_t m, std::size_t h, const float* tw_cos,
                const float* tw_sin) {
    for (std::size_t b = 0; b < m; b += 2 * h) {
        for (std::size_t j = 0; j < h; j += 4) {
            const std::size_t lo = b + j;
            const std::size_t hi = lo + h;
            Pair4 z = {load4(re + lo), load4(im + lo)};
            Pair4 x = {load4(re + hi), load4(im + hi)};
            butterflies(z, x, load4(tw_cos + j), load4(tw_sin + j));
            store4(re + lo, z.re);
            store4(im + lo, z.im);
            store4(re + hi, x.re);
            store4(im + hi, x.im);
        }
    }
}

// Two consecutive stages with `h` and 2h butterflies per block (h >= 4) in one
// sweep over blocks of 4h points: each group of four points goes through both
// stages while it sits in registers. The butterflies and their order within
// each point are those of the two separate stages.
void wide_stage_pair(float* re, float* im, std::size_t m, std::size_t h, const float* cos1,
                     const float* sin1, const float* cos2, const float* sin2) {
    for (std::size_t b = 0; b < m; b += 4 * h) {
        for (std::size_t j = 0; j < h; j += 4) {
            const std::size_t p0 = b + j;
            const std::size_t p1 = p0 + h;
            const std::size_t p2 = p0 + 2 * h;
            const std::size_t p3 = p0 + 3 * h;
            Pair4 z0 = {load4(re + p0), load4(im + p0)};
            Pair4 z1 = {load4(re + p1), load4(im + p1)};
            Pair4 z2 = {load4(re + p2), load4(im + p2)};
            Pair4 z3 = {load4(re + p3), load4(im + p3)};
            const Float4 wr1 = load4(cos1 + j);
            const Float4 wi1 = load4(sin1 + j);
            butterflies(z0, z1, wr1, wi1);
            butterflies(z2, z3, wr1, wi1);
            butterflies(z0, z2, load4(cos2 + j), load4(sin2 + j));
            butterflies(z1, z3, load4(cos2 + j + h), load4(sin2 + j + h));
            store4(re + p0, z0.re);
            store4(im + p0, z0.im);
            store4(re + p1, z1.re);
            store4(im + p1, z1.im);
            store4(re + p2, z2.re);
            store4(im + p2, z2.im);
            store4(re + p3, z3.re);
            store4(im + p3, z3.im);
        }
    }
}

// Any stage, one butterfly at a time (transforms too small for the above).
void scalar_stage(float* re, float* im, std::size_t m, std::size_t h, const float* tw_cos,
                  const float* tw_sin) {
    for (std::size_t b = 0; b < m; b += 2 * h) {
        for (std::size_t j = 0; j < h; ++j) {
            const float wr = tw_cos[j];
            const float wi = tw_sin[j];
            const std::size_t lo = b + j;
            const std::size_t hi = lo + h;
            const float xr = re[hi];
            const float xi = im[hi];
            const float tr = wr * xr - wi * xi;
            const float ti = wr * xi + wi * xr;
            re[hi] = re[lo] - tr;
            im[hi] = im[lo] - ti;
            re[lo] = re[lo] + tr;
            im[lo] = im[lo] + ti;
        }
    }
}

void butterfly_stage(float* re, float* im, std::size_t m, std::size_t h, const float* tw_cos,
                     const float* tw_sin) {
    if (h >= 4) {
        wide_stage(re, im, m, h, tw_cos, tw_sin);
    } else if (m >= 8 && h == 1) {
        first_stage(re, im, m, tw_cos[0], tw_sin[0]);
    } else if (m >= 8 && h == 2) {
        second_stage(re, im, m, tw_cos, tw_sin);
    } else {
        scalar_stage(re, im, m, h, tw_cos, tw_sin);
    }
}

// Packing, bit reversal and the first two stages in one pass. After the
// permutation, position 4l + j holds z[rev[4l + j]] = z[a + r_j] with
// a = rev[4a'] for the block l = rev[4a] and r_j = 0, M/2, M/4, 3M/4 for
// j = 0..3. So four consecutive a give four blocks whose points load from
// contiguous samples; they go through both stages side by side (lane t is
// the block of a + t) and are transposed into their positions 4 rev[4a] + j.
// The frame value x[i] is samples[i] * window[i], or samples[i] without a
// window: the very products a separately windowed frame would hold.
template <bool windowed>
void pack_first_stages(const float* samples, const float* window, float* re, float* im,
                       std::size_t m, const std::uint32_t* rev, const float* stage_cos,
                       const float* stage_sin) {
    const Int4 even = {0, 2, 4, 6};
    const Int4 odd = {1, 3, 5, 7};
    const auto load_points = [&](std::size_t n) {
        Float4 x0 = load4(samples + 2 * n);
        Float4 x1 = load4(samples + 2 * n + 4);
        if constexpr (windowed) {
            x0 = x0 * load4(window + 2 * n);
            x1 = x1 * load4(window + 2 * n + 4);
        }
        return Pair4{__builtin_shuffle(x0, x1, even), __builtin_shuffle(x0, x1, odd)};
    };
    const Float4 wr1 = {stage_cos[0], stage_cos[0], stage_cos[0], stage_cos[0]};
    const Float4 wi1 = {stage_sin[0], stage_sin[0], stage_sin[0], stage_sin[0]};
    const Float4 wr2a = {stage_cos[1], stage_cos[1], stage_cos[1], stage_cos[1]};
    const Float4 wi2a = {stage_sin[1], stage_sin[1], stage_sin[1], stage_sin[1]};
    const Float4 wr2b = {stage_cos[2], stage_cos[2], stage_cos[2], stage_cos[2]};
    const Float4 wi2b = {stage_sin[2], stage_sin[2], stage_sin[2], stage_sin[2]};
    const std::size_t quarter = m / 4;
    const Int4 lo01 = {0, 4, 1, 5};
    const Int4 hi01 = {2, 6, 3, 7};
    const Int4 lo = {0, 1, 4, 5};
    const Int4 hi = {2, 3, 6, 7};
    // Rows p0..p3 (points j = 0..3 of four blocks) to columns (the four
    // points of one block).
    const auto transpose = [&](Float4 p0, Float4 p1, Float4 p2, Float4 p3, float* base,
                               const std::size_t* at) {
        const Float4 t0 = __builtin_shuffle(p0, p1, lo01);  // p0[0] p1[0] p0[1] p1[1]
        const Float4 t1 = __builtin_shuffle(p2, p3, lo01);  // p2[0] p3[0] p2[1] p3[1]
        const Float4 t2 = __builtin_shuffle(p0, p1, hi01);  // p0[2] p1[2] p0[3] p1[3]
        const Float4 t3 = __builtin_shuffle(p2, p3, hi01);
        store4(base + at[0], __builtin_shuffle(t0, t1, lo));
        store4(base + at[1], __builtin_shuffle(t0, t1, hi));
        store4(base + at[2], __builtin_shuffle(t2, t3, lo));
        store4(base + at[3], __builtin_shuffle(t2, t3, hi));
    };
    for (std::size_t a = 0; a < quarter; a += 4) {
        Pair4 p0 = load_points(a);
        Pair4 p1 = load_points(a + 2 * quarter);
        Pair4 p2 = load_points(a + quarter);
        Pair4 p3 = load_points(a + 3 * quarter);
        butterflies(p0, p1, wr1, wi1);
        butterflies(p2, p3, wr1, wi1);
        butterflies(p0, p2, wr2a, wi2a);
        butterflies(p1, p3, wr2b, wi2b);
        const std::size_t at[4] = {4 * std::size_t{rev[4 * a]}, 4 * std::size_t{rev[4 * a + 4]},
                                   4 * std::size_t{rev[4 * a + 8]},
                                   4 * std::size_t{rev[4 * a + 12]}};
        transpose(p0.re, p1.re, p2.re, p3.re, re, at);
        transpose(p0.im, p1.im, p2.im, p3.im, im, at);
    }
}

// Square roots of four lanes (correctly rounded, like std::sqrt).
inline Float4 sqrt4(Float4 v) {
#if defined(__SSE__)
    return _mm_sqrt_ps(v);
#else
    return Float4{std::sqrt(v[0]), std::sqrt(v[1]), std::sqrt(v[2]), std::sqrt(v[3])};
#endif
}

// Spectrum of the real frame from the half-size complex transform z, for bin k
// with partner bin (M - k) mod M. Squared magnitude only; the root is taken by
// the caller.
inline float split_power(float ar, float ai, float br, float bi, float c, float s) {
    const float er = (ar + br) * 0.5f;
    const float ei = (ai - bi) * 0.5f;
    const float odd_r = (ai + bi) * 0.5f;
    const float odd_i = (ar - br) * -0.5f;
    const float xr = (odd_r * c - odd_i * s) + er;
    const float xi = (odd_i * c + odd_r * s) + ei;
    return xr * xr + xi * xi;
}

}  // namespace

FftPlan make_fft_plan(std::size_t fft_size) {
    FftPlan plan;
    plan.size = fft_size;
    const std::size_t m = fft_size / 2;
    plan.half = m;

    unsigned bits = 0;
    while ((std::size_t{1} << bits) < m) ++bits;
    plan.bit_reverse.resize(m);
    for (std::size_t i = 0; i < m; ++i) {
        std::uint32_t reversed = 0;
        for (unsigned b = 0; b < bits; ++b) {
            if ((i >> b) & 1u) reversed |= std::uint32_t{1} << (bits - 1 - b);
        }
        plan.bit_reverse[i] = reversed;
    }

    const float m_float = static_cast<float>(m);
    const float n_float = static_cast<float>(fft_size);
    plan.half_cos.resize(m / 2 + 1);
    plan.half_sin.resize(m / 2 + 1);
    for (std::size_t k = 0; k <= m / 2; ++k) {
        const float angle = static_cast<float>(k) * -two_pi / m_float;
        plan.half_cos[k] = cr_cosf(angle);
        plan.half_sin[k] = cr_sinf(angle);
    }
    plan.split_cos.resize(m + 1);
    plan.split_sin.resize(m + 1);
    for (std::size_t k = 0; k <= m; ++k) {
        const float angle = static_cast<float>(k) * -two_pi / n_float;
        plan.split_cos[k] = cr_cosf(angle);
        plan.split_sin[k] = cr_sinf(angle);
    }

    plan.stage_cos.resize(m > 0 ? m - 1 : 0);
    plan.stage_sin.resize(plan.stage_cos.size());
    for (std::size_t h = 1; h < m; h *= 2) {
        const std::size_t step = m / (2 * h);
        for (std::size_t j = 0; j < h; ++j) {
            plan.stage_cos[h - 1 + j] = plan.half_cos[j * step];
            plan.stage_sin[h - 1 + j] = plan.half_sin[j * step];
        }
    }

    plan.re.resize(m);
    plan.im.resize(m);
    return plan;
}

namespace {

// The transform of the frame samples[i] (times window[i] when windowed).
template <bool windowed>
void transform(FftPlan& plan, const float* samples, const float* window, float* out) {
    const std::size_t m = plan.half;
    float* re = plan.re.data();
    float* im = plan.im.data();
    const std::uint32_t* rev = plan.bit_reverse.data();
    const float* stage_cos = plan.stage_cos.data();
    const float* stage_sin = plan.stage_sin.data();

    std::size_t h = 1;
    if (m >= 16) {
        pack_first_stages<windowed>(samples, window, re, im, m, rev, stage_cos, stage_sin);
        h = 4;
    } else {
        // Packing (z[n] = x[2n] + i x[2n+1]) and the bit-reversal permutation
        // in one pass: the reversal is an involution, so the swaps leave
        // z[rev[i]] at position i.
        for (std::size_t i = 0; i < m; ++i) {
            const std::size_t at = 2 * std::size_t{rev[i]};
            re[i] = windowed ? samples[at] * window[at] : samples[at];
            im[i] = windowed ? samples[at + 1] * window[at + 1] : samples[at + 1];
        }
        for (; h < m && h < 4; h *= 2) {
            butterfly_stage(re, im, m, h, stage_cos + (h - 1), stage_sin + (h - 1));
        }
    }
    for (; 2 * h < m; h *= 4) {
        wide_stage_pair(re, im, m, h, stage_cos + (h - 1), stage_sin + (h - 1),
                        stage_cos + (2 * h - 1), stage_sin + (2 * h - 1));
    }
    if (h < m) butterfly_stage(re, im, m, h, stage_cos + (h - 1), stage_sin + (h - 1));

    // Split. Bins 0 and M both pair z[0] with itself; bin k in 1..M-1 pairs
    // z[k] with z[M - k].
    const float* sc = plan.split_cos.data();
    const float* ss = plan.split_sin.data();
    out[0] = std::sqrt(split_power(re[0], im[0], re[0], im[0], sc[0], ss[0]));
    out[m] = std::sqrt(split_power(re[0], im[0], re[0], im[0], sc[m], ss[m]));
    std::size_t k = 1;
    for (; k + 4 <= m; k += 4) {
        const Float4 ar = load4(re + k);
        const Float4 ai = load4(im + k);
        const Float4 br = load4_reversed(re + (m - k - 3));
        const Float4 bi = load4_reversed(im + (m - k - 3));
        const Float4 c = load4(sc + k);
        const Float4 s = load4(ss + k);
        const Float4 er = (ar + br) * 0.5f;
        const Float4 ei = (ai - bi) * 0.5f;
        const Float4 odd_r = (ai + bi) * 0.5f;
        const Float4 odd_i = (ar - br) * -0.5f;
        const Float4 xr = (odd_r * c - odd_i * s) + er;
        const Float4 xi = (odd_i * c + odd_r * s) + ei;
        store4(out + k, sqrt4(xr * xr + xi * xi));
    }
    for (; k < m; ++k) {
        out[k] = std::sqrt(split_power(re[k], im[k], re[m - k], im[m - k], sc[k], ss[k]));
    }
}

}  // namespace

void fft_magnitudes(FftPlan& plan, std::span<const float> frame, std::span<float> magnitudes) {
    transform<false>(plan, frame.data(), nullptr, magnitudes.data());
}

void fft_magnitudes_windowed(FftPlan& plan, std::span<const float> samples,
                             std::span<const float> window, std::span<float> magnitudes) {
    transform<true>(plan, samples.data(), window.data(), magnitudes.data());
}

}  // namespace tonewright
