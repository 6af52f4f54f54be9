#include "analysis.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "cr_math.hpp"
#include "fft.hpp"
#include "numeric.hpp"
#include "simd.hpp"
#include "whitening.hpp"
#include "worker_threads.hpp"

namespace tonewright {
namespace {

constexpr float two_pi = 6.2831855f;       // 2 pi as the nearest 32-bit float
constexpr float flux_guard = 1e-12f;       // keeps a rise from 0 to 0 from dividing by 0
constexpr float silence_gate_ratio = 0.02f;  // RMS share of the loudest frame

// Each worker thread pays for its start, its copies of the transform and
// search tables and one extra transform (the frame before its range): some
// 0.3 ms of CPU, about as much as 12 frames at 44.1 kHz (24 us each, measured
// on the two-core development machine). Unless the caller asks for a count, a
// clip gets no more workers than it has frames_per_worker frames for each,
// which keeps that cost under 5 % of a worker's share.
constexpr std::size_t frames_per_worker = 256;
// A worker holds some 300 KB of tables and buffers; a count beyond this (a
// typing slip in a setting) would only spend memory and thread starts.
constexpr std::size_t most_workers = 256;

// rise[k] for k = 1..top: (now - before) / (now + before + guard) where the
// bin rose, else +0.
void flux_terms(const float* now, const float* before, float* rise, std::size_t top) {
    std::size_t k = 1;
    for (; k + 4 <= top + 1; k += 4) {
        const Float4 a = load4(now + k);
        const Float4 b = load4(before + k);
        store4(rise + k, keep_where(a > b, (a - b) / (a + b + flux_guard)));
    }
    for (; k <= top; ++k) {
        rise[k] = now[k] > before[k] ? (now[k] - before[k]) / (now[k] + before[k] + flux_guard)
                                     : 0.0f;
    }
}

// Frames are analysed in batches of four. Every frame's sums stay sequential,
// each in its own order, but the sums of the four frames are independent, so
// running them side by side keeps the additions from waiting on each other.
constexpr std::size_t frame_batch = 4;

// What every frame reads and nothing writes during the frame loop.
struct FrameTables {
    std::span<const float> samples;
    std::size_t n = 0;    ///< N, samples per frame
    std::size_t hop = 0;  ///< samples between frame starts
    std::size_t m = 0;    ///< M = N / 2, the last bin
    std::vector<float> window;
    WhiteningTable whitening;
    std::uint32_t pitches_per_frame = 0;
};

// The work of one contiguous range of frames: the transform and pitch search
// with their work buffers, and the spectra of the frames in flight.
struct FrameWorker {
    const FrameTables* tables = nullptr;
    FftPlan plan;
    PitchSearch search;
    /// magnitude[0] holds the frame before the batch, magnitude[b + 1] frame b.
    std::array<std::vector<float>, frame_batch + 1> magnitude;
    std::array<std::vector<float>, frame_batch> rise;      ///< flux contribution of each bin
    std::array<std::vector<float>, frame_batch> spectrum;  ///< log spectrum, whitened in place
    std::array<std::vector<float>, frame_batch> prefix;

    /// A worker with its own copies of the transform plan and the pitch search.
    FrameWorker(const FrameTables& shared, const FftPlan& fft, const PitchSearch& pitch_search);

    /// Analyses frames begin .. end - 1 into out[begin] .. out[end - 1].
    void analyse(std::size_t begin, std::size_t end, std::span<FrameAnalysis> out);

    /// Analyses frames first .. first + B - 1 into out[first] onwards.
    template <std::size_t B>
    void run(std::size_t first, std::span<FrameAnalysis> out);

    const float* frame_samples(std::size_t frame) const {
        return tables->samples.data() + frame * tables->hop;
    }
};

FrameWorker::FrameWorker(const FrameTables& shared, const FftPlan& fft,
                         const PitchSearch& pitch_search)
    : tables(&shared), plan(fft), search(pitch_search) {
    const std::size_t m = shared.m;
    for (std::vector<float>& buffer : magnitude) buffer.assign(m + 1, 0.0f);
    for (std::vector<float>& buffer : rise) buffer.assign(m + 1, 0.0f);
    for (std::vector<float>& buffer : spectrum) buffer.assign(m + 1, 0.0f);
    for (std::vector<float>& buffer : prefix) buffer.assign(m + 2, 0.0f);
}

void FrameWorker::analyse(std::size_t begin, std::size_t end, std::span<FrameAnalysis> out) {
    // A range that does not start the clip recomputes the spectrum of the
    // frame before it, so that its first flux is the one a single pass gives.
    if (begin > 0) {
        fft_magnitudes(plan, std::span<const float>(frame_samples(begin - 1), tables->n),
                       tables->window, magnitude[0]);
    }
    std::size_t f = begin;
    for (; f + frame_batch <= end; f += frame_batch) run<frame_batch>(f, out);
    for (; f < end; ++f) run<1>(f, out);
}

template <std::size_t B>
void FrameWorker::run(std::size_t first, std::span<FrameAnalysis> out) {
    const std::size_t n = tables->n;
    const std::size_t m = tables->m;
    const float* window = tables->window.data();
    const float* input[B];
    for (std::size_t b = 0; b < B; ++b) {
        input[b] = frame_samples(first + b);
        fft_magnitudes(plan, std::span<const float>(input[b], n), tables->window,
                       magnitude[b + 1]);
        // Flux contributions of bins 1..M: rising bins only, none on the
        // first frame (whose rise buffer is still all zero). A bin that does
        // not count contributes +0, which leaves the running sum unchanged (it
        // starts at +0 and never becomes -0).
        if (first + b > 0) flux_terms(magnitude[b + 1].data(), magnitude[b].data(), rise[b].data(), m);
    }

    // Loudness: each square of a windowed sample in 32-bit, summed in 64-bit.
    double energy[B];
    for (std::size_t b = 0; b < B; ++b) energy[b] = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const float w = window[i];
#pragma GCC unroll 4
        for (std::size_t b = 0; b < B; ++b) {
            const float x = input[b][i] * w;
            energy[b] += static_cast<double>(x * x);
        }
    }

    // The flux (bins 1..M, 32-bit) and the level (bins 2..M, 64-bit).
    float rising[B];
    double level[B];
    for (std::size_t b = 0; b < B; ++b) {
        rising[b] = 0.0f + rise[b][1];
        level[b] = 0.0;
    }
    for (std::size_t k = 2; k <= m; ++k) {
#pragma GCC unroll 4
        for (std::size_t b = 0; b < B; ++b) {
            rising[b] += rise[b][k];
            level[b] += static_cast<double>(magnitude[b + 1][k]);
        }
    }

    std::array<const float*, B> magnitudes;
    std::array<float, B> scales;
    std::array<float*, B> spectra;
    std::array<float*, B> prefixes;
    for (std::size_t b = 0; b < B; ++b) {
        magnitudes[b] = magnitude[b + 1].data();
        scales[b] = level_scale(level[b], m);
        spectra[b] = spectrum[b].data();
        prefixes[b] = prefix[b].data();
    }
    compress_and_whiten<B>(magnitudes, scales, spectra, prefixes, tables->whitening);

    for (std::size_t b = 0; b < B; ++b) {
        const auto rms = static_cast<float>(std::sqrt(energy[b] / static_cast<double>(n)));
        const float flux = rising[b] / static_cast<float>(m);
        out[first + b] = FrameAnalysis{
            detect_pitches(search, spectrum[b], tables->pitches_per_frame), rms, flux};
    }
    std::swap(magnitude[0], magnitude[B]);
}

// Workers for a clip of `frame_count` frames (at least 1): the requested count,
// or for 0 the machine's hardware threads as far as the clip keeps them busy;
// never more workers than frames, nor than most_workers.
std::size_t worker_count(std::size_t frame_count, std::uint32_t requested) {
    std::size_t workers = requested;
    if (workers == 0) workers = std::min(hardware_threads(), frame_count / frames_per_worker);
    return std::clamp<std::size_t>(workers, 1, std::min(frame_count, most_workers));
}

}  // namespace

FrameSizes frame_sizes(float rate) {
    const auto target = trunc_saturating<std::uint64_t>(0.0928f * rate);
    std::uint64_t n = 16;
    // Doubling stops at the upper clamp, so a huge target cannot overflow.
    while (n < target && n < 8192) n *= 2;
    n = std::clamp<std::uint64_t>(n, 1024, 8192);
    const std::uint64_t hop =
        std::max<std::uint64_t>(trunc_saturating<std::uint64_t>(0.0116f * rate), 64);
    return FrameSizes{n, hop};
}

void gate_silent_frames(std::vector<FrameAnalysis>& frames) {
    std::vector<float> levels;
    levels.reserve(frames.size());
    for (const FrameAnalysis& frame : frames) levels.push_back(frame.rms);
    const float gate = silence_gate_ratio * max_ignoring_nan(levels);
    if (!(gate > 0.0f)) return;
    for (FrameAnalysis& frame : frames) {
        if (frame.rms < gate) frame.pitches.clear();
    }
}

SpectralFrames analyze_frames(std::span<const float> samples, float rate,
                              const InstrumentPreset& preset, std::uint32_t pitches_per_frame,
                              std::uint32_t threads) {
    const FrameSizes sizes = frame_sizes(rate);
    const std::size_t n = sizes.fft_size;
    const std::size_t hop = sizes.hop;
    const std::size_t m = n / 2;
    const float n_float = static_cast<float>(n);

    SpectralFrames result;
    result.fft_size = n;
    result.hop_seconds = static_cast<float>(hop) / rate;
    result.frame_rate = rate / static_cast<float>(hop);
    result.time_offset = (n_float * 0.5f) / rate;

    const std::size_t frame_count = samples.size() >= n ? (samples.size() - n) / hop + 1 : 0;
    if (frame_count == 0) return result;

    FrameTables tables;
    tables.samples = samples;
    tables.n = n;
    tables.hop = hop;
    tables.m = m;
    tables.pitches_per_frame = pitches_per_frame;
    // Symmetric Hann window.
    tables.window.resize(n);
    const float span_float = static_cast<float>(n - 1);
    for (std::size_t i = 0; i < n; ++i) {
        tables.window[i] = 0.5f - 0.5f * cr_cosf(two_pi * static_cast<float>(i) / span_float);
    }
    tables.whitening = make_whitening_table(m);

    const FftPlan plan = make_fft_plan(n);
    const PitchSearch search =
        make_pitch_search(m, rate / n_float, rate / 2.0f, preset.min_pitch, preset.max_pitch);

    // Contiguous ranges of frames, one per worker. Each worker writes only the
    // records of its own range, so the frames come out in order as they would
    // from one pass.
    result.frames.resize(frame_count);
    const std::size_t workers = worker_count(frame_count, threads);
    run_parts(workers, [&](std::size_t part) {
        FrameWorker worker(tables, plan, search);
        worker.analyse(frame_count * part / workers, frame_count * (part + 1) / workers,
                       result.frames);
    });

    gate_silent_frames(result.frames);
    return result;
}

}  // namespace tonewright
