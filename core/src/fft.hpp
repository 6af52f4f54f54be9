#pragma once
/// The core's own real-input FFT: an N-point forward transform of a real frame
/// computed as an N/2-point complex radix-2 transform of the packed even/odd
/// samples, followed by the split into the spectrum of the real frame.
/// Only magnitudes leave it; there is no scaling.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tonewright {

/// Tables and work buffers for one transform size. Built once per analysis
/// call, reused by every frame, released with the plan.
struct FftPlan {
    std::size_t size = 0;  ///< N, a power of two, at least 4
    std::size_t half = 0;  ///< M = N / 2 complex points

    std::vector<std::uint32_t> bit_reverse;  ///< M entries: i with its low log2(M) bits reversed
    std::vector<float> half_cos;             ///< M/2 + 1 entries: cos(-2 pi k / M)
    std::vector<float> half_sin;             ///< M/2 + 1 entries: sin(-2 pi k / M)
    std::vector<float> split_cos;            ///< M + 1 entries: cos(-2 pi k / N)
    std::vector<float> split_sin;            ///< M + 1 entries: sin(-2 pi k / N)

    /// The half-size twiddles again, laid out per butterfly stage so that each
    /// stage reads them contiguously: the stage with `h` butterflies per block
    /// finds its twiddle j (= half_cos[j * M / (2h)]) at index h - 1 + j.
    /// Same values, copied; M - 1 entries.
    std::vector<float> stage_cos;
    std::vector<float> stage_sin;

    std::vector<float> re;  ///< work buffer, M floats
    std::vector<float> im;  ///< work buffer, M floats
};

/// Plan for an N-point transform; N must be a power of two, at least 4.
FftPlan make_fft_plan(std::size_t fft_size);

/// |X[k]| for k = 0..M of the N-point forward DFT of the frame
/// samples[i] * window[i] (N values each), written to `magnitudes` (M + 1
/// floats). The window is applied while the transform packs the frame, so the
/// caller keeps no windowed copy. Uses the plan's work buffers; allocates
/// nothing.
void fft_magnitudes(FftPlan& plan, std::span<const float> samples, std::span<const float> window,
                    std::span<float> magnitudes);

}  // namespace tonewright
