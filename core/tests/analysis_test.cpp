#include "frame_stream.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <span>
#include <vector>

#include "cr_math.hpp"
#include "fft.hpp"
#include "numeric.hpp"
#include "pitch_search.hpp"
#include "whitening.hpp"

namespace tonewright {
namespace {

// ---------------------------------------------------------------------------
// The analysis written out plainly, one formula after the other, with no tables
// and no caching. The real implementation precomputes harmonic bins, keeps
// kernel sums between passes and vectorises; it must still give the same bits.

constexpr std::array<float, 12> plain_weights = {
    1.0f,       0.5743492f, 0.4378932f, 0.3584507f, 0.3041360f, 0.2647095f,
    0.2343521f, 0.2100900f, 0.1904933f, 0.1743383f, 0.1606758f, 0.1489828f,
};

float plain_kernel_sum(const std::vector<float>& w, float x, float bin_width) {
    const auto top = static_cast<std::int64_t>(w.size()) - 1;
    if (x < 1.5f * bin_width) return 0.0f;
    const auto bin = round_saturating<std::int64_t>(x / bin_width);
    if (bin > top) return 0.0f;
    const float taps[7] = {0.0f, 1.0f / 12.0f, 1.0f / 4.0f, 1.0f / 3.0f, 1.0f / 4.0f, 1.0f / 12.0f, 0.0f};
    float sum = 0.0f;
    for (std::int64_t j = 0; j < 7; ++j) {
        const std::int64_t index = bin - 3 + j;
        if (index < 0 || index > top) continue;
        sum += taps[j] * w[static_cast<std::size_t>(index)];
    }
    return sum;
}

std::vector<FramePitch> plain_detect(std::vector<float> w, float bin_width, float nyquist,
                                     std::uint8_t min_pitch, std::uint8_t max_pitch,
                                     std::uint32_t max_pitches) {
    std::array<float, 128> freq{};
    for (int p = 0; p < 128; ++p) freq[p] = 440.0f * cr_exp2f(static_cast<float>(p - 69) / 12.0f);
    const auto top = static_cast<std::int64_t>(w.size()) - 1;

    std::vector<FramePitch> found;
    float first = 0.0f;
    for (std::uint32_t pass = 0; pass < max_pitches; ++pass) {
        float best = 0.0f;
        int best_pitch = -1;
        for (int p = min_pitch; p <= max_pitch; ++p) {
            const float f = freq[p];
            if (f >= 0.95f * nyquist) break;
            std::uint32_t count = trunc_saturating<std::uint32_t>(nyquist / f);
            if (count == 0) continue;
            if (count > 12) count = 12;
            float weighted = 0.0f;
            float weights = 0.0f;
            for (std::uint32_t h = 1; h <= count; ++h) {
                weighted += plain_weights[h - 1] * plain_kernel_sum(w, static_cast<float>(h) * f, bin_width);
                weights += plain_weights[h - 1];
            }
            float salience = weighted / weights;
            if (!(salience > 0.0f)) continue;
            const float s1 = plain_kernel_sum(w, f, bin_width);
            const float s2 = plain_kernel_sum(w, 2.0f * f, bin_width);
            const float s3 = plain_kernel_sum(w, 3.0f * f, bin_width);
            if (s1 < 0.35f * max_nan_other(s2, s3)) salience *= 0.35f;
            if (salience > best) best_pitch = p;
            best = max_nan_other(best, salience);
        }
        if (best_pitch < 0 || best <= 0.02f) break;
        if (pass > 0 && best < 0.4f * first) break;
        if (pass == 0) first = best;
        found.push_back({static_cast<std::uint8_t>(best_pitch), best});
        const float f = freq[best_pitch];
        std::uint32_t count = trunc_saturating<std::uint32_t>(nyquist / f);
        if (count > 12) count = 12;
        for (std::uint32_t h = 1; h <= count; ++h) {
            const auto bin = round_saturating<std::int64_t>(static_cast<float>(h) * f / bin_width);
            if (bin > top) break;
            const float factor = std::min(0.05f * static_cast<float>(h) + 0.05f, 0.45f);
            for (std::int64_t k = std::max<std::int64_t>(bin - 3, 0); k <= std::min(bin + 3, top); ++k) {
                w[static_cast<std::size_t>(k)] *= factor;
            }
        }
    }
    if (first > 0.0f) {
        for (FramePitch& p : found) p.strength = clamp_float(p.strength / first, 0.0f, 1.0f);
    }
    return found;
}

std::vector<float> plain_whiten(const std::vector<float>& magnitude) {
    const std::size_t m = magnitude.size() - 1;
    double level = 0.0;
    for (std::size_t k = 2; k <= m; ++k) level += static_cast<double>(magnitude[k]);
    float mean = static_cast<float>(level / static_cast<double>(m - 1));
    if (mean < 1e-9f) mean = 1e-9f;
    const float scale = 8.0f / mean;
    std::vector<float> log_spectrum(m + 1);
    std::vector<float> prefix(m + 2, 0.0f);
    for (std::size_t k = 0; k <= m; ++k) {
        log_spectrum[k] = cr_logf(1.0f + magnitude[k] * scale);
        prefix[k + 1] = prefix[k] + log_spectrum[k];
    }
    std::vector<float> whitened(m + 1);
    for (std::size_t k = 0; k <= m; ++k) {
        std::size_t w = k / 6;
        w = w < 4 ? 4 : (w > 96 ? 96 : w);
        const std::size_t lo = std::min(w, k);
        const std::size_t hi = std::min(k + w, m);
        whitened[k] = log_spectrum[k] - (prefix[hi + 1] - prefix[k - lo]) / static_cast<float>(hi - k + lo + 1);
    }
    return whitened;
}

SpectralFrames plain_analyze(const std::vector<float>& samples, float rate, const InstrumentPreset& preset,
                             std::uint32_t max_pitches) {
    const FrameSizes sizes = frame_sizes(rate);
    const std::size_t n = sizes.fft_size;
    const std::size_t m = n / 2;
    std::vector<float> window(n);
    for (std::size_t i = 0; i < n; ++i) {
        window[i] = 0.5f - 0.5f * cr_cosf(6.2831855f * static_cast<float>(i) / static_cast<float>(n - 1));
    }
    FftPlan plan = make_fft_plan(n);
    const std::vector<float> no_window(n, 1.0f);  // x is windowed already; x * 1 is x
    std::vector<float> previous(m + 1, 0.0f);
    std::vector<FrameAnalysis> frames;
    for (std::size_t start = 0; start + n <= samples.size(); start += sizes.hop) {
        std::vector<float> x(n);
        double energy = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            x[i] = samples[start + i] * window[i];
            energy += static_cast<double>(x[i] * x[i]);
        }
        const auto rms = static_cast<float>(std::sqrt(energy / static_cast<double>(n)));
        std::vector<float> magnitude(m + 1);
        fft_magnitudes(plan, x, no_window, magnitude);

        float flux = 0.0f;
        for (std::size_t k = 1; k <= m; ++k) {
            if (start > 0 && magnitude[k] > previous[k]) {
                flux += (magnitude[k] - previous[k]) / (magnitude[k] + previous[k] + 1e-12f);
            }
            previous[k] = magnitude[k];
        }
        flux = flux / static_cast<float>(m);

        const std::vector<float> whitened = plain_whiten(magnitude);
        frames.push_back({plain_detect(whitened, rate / static_cast<float>(n), rate / 2.0f, preset.min_pitch,
                                       preset.max_pitch, max_pitches),
                          rms, flux});
    }
    float loudest = 0.0f;
    for (const FrameAnalysis& f : frames) {
        if (f.rms > loudest) loudest = f.rms;
    }
    SpectralFrames out;
    for (FrameAnalysis& f : frames) {
        if (0.02f * loudest > 0.0f && f.rms < 0.02f * loudest) f.pitches.clear();
        out.push_back(f);
    }
    return out;
}

// Equal bits, or both not a number.
bool same_float(float a, float b) {
    return (std::isnan(a) && std::isnan(b)) || std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// For the search's own lists and for the lists a clip's frames keep.
template <class List>
void expect_same_pitches(const List& got, const List& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].pitch, want[i].pitch) << "entry " << i;
        EXPECT_TRUE(same_float(got[i].strength, want[i].strength)) << "entry " << i;
    }
}

double midi_frequency(int pitch) { return 440.0 * std::exp2((pitch - 69) / 12.0); }

// A chord of harmonic tones with decaying partials, some noise, a quiet stretch
// (for the silence gate) and a loud entry after it.
std::vector<float> test_clip(float rate, std::size_t count, std::uint32_t seed) {
    std::mt19937 generator(seed);
    std::normal_distribution<float> noise(0.0f, 0.01f);
    const int chord[] = {45, 57, 61, 64, 69, 76};
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / static_cast<double>(rate);
        double value = 0.0;
        for (int p : chord) {
            for (int h = 1; h <= 6; ++h) {
                const double f = midi_frequency(p) * h;
                if (f < static_cast<double>(rate) / 2.0) value += 0.15 / h * std::sin(2.0 * std::numbers::pi * f * t);
            }
        }
        const double envelope = (i * 3 / count == 1) ? 0.001 : 1.0;
        samples[i] = static_cast<float>(value * envelope) + noise(generator);
    }
    return samples;
}

// ---------------------------------------------------------------------------

TEST(FrameSizes, FromSampleRate) {
    struct Case {
        float rate;
        std::uint64_t fft_size;
        std::uint64_t hop;
    };
    const Case cases[] = {
        {8000.0f, 1024, 92},   {16000.0f, 2048, 185}, {22050.0f, 2048, 255},  {32000.0f, 4096, 371},
        {44100.0f, 4096, 511}, {48000.0f, 8192, 556}, {96000.0f, 8192, 1113},
        // Low rates keep the smallest window and hop; absurd ones the largest window.
        {4000.0f, 1024, 64},   {0.0f, 1024, 64},      {1e12f, 8192, 11600000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        const FrameSizes sizes = frame_sizes(c.rate);
        EXPECT_EQ(sizes.fft_size, c.fft_size);
        EXPECT_EQ(sizes.hop, c.hop);
    }
}

TEST(AnalyzeFrames, FrameCountAndTimingFields) {
    struct Case {
        float rate;
        std::size_t extra;  // samples relative to N + k * hop below
        std::size_t hops;
        std::int64_t minus;
        std::size_t frames;
    };
    const Case cases[] = {
        {44100.0f, 0, 0, 1, 0}, {44100.0f, 0, 0, 0, 1}, {44100.0f, 0, 1, 1, 1},
        {44100.0f, 0, 1, 0, 2}, {48000.0f, 0, 0, 1, 0}, {48000.0f, 0, 3, 0, 4},
    };
    const InstrumentPreset piano = instrument_preset(Instrument::Piano);
    for (const Case& c : cases) {
        const FrameSizes sizes = frame_sizes(c.rate);
        const std::size_t count = sizes.fft_size + c.hops * sizes.hop - static_cast<std::size_t>(c.minus);
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << count << " samples");
        const std::vector<float> samples(count, 0.25f);
        const SpectralFrames result = analyze_frames(samples, c.rate, piano, 8);
        EXPECT_EQ(result.frames.size(), c.frames);
        EXPECT_EQ(result.fft_size, sizes.fft_size);
        EXPECT_EQ(result.hop_seconds, static_cast<float>(sizes.hop) / c.rate);
        EXPECT_EQ(result.frame_rate, c.rate / static_cast<float>(sizes.hop));
        EXPECT_EQ(result.time_offset, (static_cast<float>(sizes.fft_size) * 0.5f) / c.rate);
    }
}

TEST(AnalyzeFrames, SilenceGivesZeroLevelsAndNoPitches) {
    const FrameSizes sizes = frame_sizes(22050.0f);
    const std::vector<float> samples(sizes.fft_size + 2 * sizes.hop, 0.0f);
    const SpectralFrames result = analyze_frames(samples, 22050.0f, instrument_preset(Instrument::Multi), 16);
    ASSERT_EQ(result.frames.size(), 3u);
    ASSERT_EQ(result.pitches.size(), 3u);
    for (std::size_t f = 0; f < 3; ++f) {
        EXPECT_EQ(result.frames[f].rms, 0.0f);
        EXPECT_EQ(result.frames[f].flux, 0.0f);
        EXPECT_TRUE(result.pitches[f].empty());
    }
}

TEST(AnalyzeFrames, FirstFrameHasNoFluxEvenForALoudStart) {
    const FrameSizes sizes = frame_sizes(44100.0f);
    std::mt19937 generator(3);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> samples(sizes.fft_size + sizes.hop);
    for (float& s : samples) s = uniform(generator);
    const SpectralFrames result = analyze_frames(samples, 44100.0f, instrument_preset(Instrument::Piano), 8);
    ASSERT_EQ(result.frames.size(), 2u);
    EXPECT_EQ(result.frames[0].flux, 0.0f);
    EXPECT_GT(result.frames[1].flux, 0.0f);
    EXPECT_LE(result.frames[1].flux, 1.0f);
    EXPECT_GT(result.frames[0].rms, 0.0f);
}

TEST(AnalyzeFrames, PureToneIsFoundAsItsPitch) {
    const float rate = 44100.0f;
    std::vector<float> samples(22050);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 440.0 * static_cast<double>(i) / 44100.0));
    }
    const SpectralFrames result = analyze_frames(samples, rate, instrument_preset(Instrument::Piano), 8);
    ASSERT_FALSE(result.frames.empty());
    for (std::size_t f = 0; f < result.frames.size(); ++f) {
        SCOPED_TRACE(f);
        ASSERT_FALSE(result.pitches[f].empty());
        EXPECT_EQ(result.pitches[f][0].pitch, 69);
        EXPECT_EQ(result.pitches[f][0].strength, 1.0f);
        EXPECT_LE(result.pitches[f].size(), 8u);
    }
}

TEST(AnalyzeFrames, SameBitsAsThePlainAnalysis) {
    struct Case {
        float rate;
        Instrument instrument;
        std::uint32_t pitches;
        bool nan_sample;
    };
    const Case cases[] = {
        {8000.0f, Instrument::Multi, 16, false},
        {22050.0f, Instrument::Piano, 8, false},
        {44100.0f, Instrument::Guitar, 6, false},
        {48000.0f, Instrument::Bass, 3, false},
        // A sample that is not a number poisons the frames holding it; they
        // must still agree (and the other frames stay usable).
        {22050.0f, Instrument::Piano, 8, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, instrument " << static_cast<int>(c.instrument)
                                        << (c.nan_sample ? ", NaN sample" : ""));
        const FrameSizes sizes = frame_sizes(c.rate);
        std::vector<float> samples = test_clip(c.rate, sizes.fft_size + 40 * sizes.hop, 11);
        if (c.nan_sample) samples[sizes.fft_size + 3] = std::numeric_limits<float>::quiet_NaN();
        const InstrumentPreset preset = instrument_preset(c.instrument);
        const SpectralFrames want = plain_analyze(samples, c.rate, preset, c.pitches);
        // The 41 frames split over worker threads: no count divides them, and
        // every range but the first starts from a recomputed previous frame.
        for (std::uint32_t threads : {1u, 2u, 3u, 7u}) {
            SCOPED_TRACE(testing::Message() << threads << " threads");
            const SpectralFrames got = analyze_frames(samples, c.rate, preset, c.pitches, threads);
            ASSERT_EQ(got.frames.size(), want.frames.size());
            std::size_t with_pitches = 0;
            for (std::size_t f = 0; f < got.frames.size(); ++f) {
                SCOPED_TRACE(f);
                EXPECT_TRUE(same_float(got.frames[f].rms, want.frames[f].rms));
                EXPECT_TRUE(same_float(got.frames[f].flux, want.frames[f].flux));
                expect_same_pitches(got.pitches[f], want.pitches[f]);
                if (got.pitches[f].size() > 1) ++with_pitches;
            }
            // The clip must exercise several passes of the search, not only empty lists.
            EXPECT_GT(with_pitches, 10u);
        }
    }
}

// Samples that arrive in pieces, analysed in chunks as they complete: the
// frames must be those of the whole clip at once, for every piece size, chunk
// size and thread count. Chunks of 1 and 3 frames keep their samples in blocks
// shorter than a frame, so most frames straddle blocks.
TEST(FrameStream, SameFramesHoweverTheSamplesArrive) {
    const float rate = 22050.0f;
    const FrameSizes sizes = frame_sizes(rate);
    // 41 frames and part of a hop.
    const std::vector<float> samples = test_clip(rate, sizes.fft_size + 40 * sizes.hop + 100, 5);
    const InstrumentPreset preset = instrument_preset(Instrument::Piano);
    const SpectralFrames want = analyze_frames(samples, rate, preset, 8, 1);
    ASSERT_EQ(want.frames.size(), 41u);

    struct Case {
        std::size_t chunk_frames;
        std::size_t piece;
        std::uint32_t threads;
    };
    const Case cases[] = {
        {1, 1000, 1}, {1, 1000, 3}, {3, 257, 2},    {3, 4096, 7},
        {16, 1, 2},   {16, 100000, 2}, {256, 3000, 2}, {256, 3000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.chunk_frames << "-frame chunks, pieces of " << c.piece
                                        << ", " << c.threads << " threads");
        FrameStream stream(make_default_frame_plan(rate, preset, 8), c.threads, c.chunk_frames);
        for (std::size_t at = 0; at < samples.size(); at += c.piece) {
            stream.append(std::span(samples).subspan(at, std::min(c.piece, samples.size() - at)));
        }
        const SpectralFrames got = stream.finish();
        EXPECT_EQ(got.fft_size, want.fft_size);
        EXPECT_EQ(got.hop_seconds, want.hop_seconds);
        EXPECT_EQ(got.time_offset, want.time_offset);
        ASSERT_EQ(got.frames.size(), want.frames.size());
        for (std::size_t f = 0; f < got.frames.size(); ++f) {
            SCOPED_TRACE(f);
            EXPECT_TRUE(same_float(got.frames[f].rms, want.frames[f].rms));
            EXPECT_TRUE(same_float(got.frames[f].flux, want.frames[f].flux));
            expect_same_pitches(got.pitches[f], want.pitches[f]);
        }
    }
}

// A stream dropped before its end (a file that fails to decode part-way)
// stops its workers, also while they wait for samples or analyse.
TEST(FrameStream, AbandonedStreamStopsItsWorkers) {
    const float rate = 22050.0f;
    const std::vector<float> samples = test_clip(rate, 40000, 9);
    const InstrumentPreset preset = instrument_preset(Instrument::Piano);
    ASSERT_EQ(FrameStream::running_workers(), 0u);
    for (std::size_t appended : {std::size_t{0}, std::size_t{20000}, samples.size()}) {
        SCOPED_TRACE(appended);
        {
            FrameStream stream(make_default_frame_plan(rate, preset, 8), 4, 2);
            stream.append(std::span(samples).first(appended));
            // Whole chunks waited for the workers, so at least one started.
            if (appended > 0) {
                EXPECT_GT(FrameStream::running_workers(), 0u);
            }
        }
        EXPECT_EQ(FrameStream::running_workers(), 0u);
    }
}

// Samples that arrive much faster than one worker analyses them (copying is
// cheaper than transforming) must not pile up: the caller takes on chunks
// itself or waits, and the samples held stay a few chunks' worth, however
// long the clip. Without that, the held samples grow to most of the clip.
TEST(FrameStream, SamplesHeldStayBoundedWhenTheWorkersFallBehind) {
    const float rate = 22050.0f;
    const FrameSizes sizes = frame_sizes(rate);
    const InstrumentPreset preset = instrument_preset(Instrument::Piano);
    constexpr std::size_t chunk_frames = 4;
    const std::vector<float> piece = test_clip(rate, 3000, 11);
    const std::uint64_t chunk_samples = chunk_frames * sizes.hop;
    // A few chunks per helper, the one being filled and the frames reaching
    // over chunk edges: some 20 chunks, far below the 400 appended.
    const std::uint64_t bound = 16 * chunk_samples + 2 * sizes.fft_size;
    for (std::uint32_t threads : {2u, 3u}) {
        SCOPED_TRACE(threads);
        FrameStream stream(make_default_frame_plan(rate, preset, 8), threads, chunk_frames);
        std::uint64_t most_held = 0;
        std::uint64_t appended = 0;
        for (; appended < 400 * chunk_samples; appended += piece.size()) {
            stream.append(piece);
            most_held = std::max(most_held, stream.samples_held());
        }
        EXPECT_LE(most_held, bound);
        const SpectralFrames frames = stream.finish();
        EXPECT_EQ(frames.frames.size(), (appended - sizes.fft_size) / sizes.hop + 1);
    }
}

// The whitening the frame loop runs, one spectrum at a time and four side by
// side (whose prefix sums are interleaved), against the plain steps.
TEST(CompressAndWhiten, SameBitsAsThePlainSteps) {
    std::mt19937 generator(41);
    std::exponential_distribution<float> level(0.05f);
    for (std::size_t bins : {std::size_t{3}, std::size_t{513}, std::size_t{1025}, std::size_t{4097}}) {
        SCOPED_TRACE(bins);
        const std::size_t top = bins - 1;
        // Four spectra: random levels, silence (every whitened value is 0),
        // random levels with a bin that is not a number, and random again.
        std::array<std::vector<float>, 4> magnitudes;
        for (std::size_t b = 0; b < 4; ++b) {
            magnitudes[b].resize(bins);
            for (float& v : magnitudes[b]) v = b == 1 ? 0.0f : level(generator);
        }
        magnitudes[2][bins / 2] = std::numeric_limits<float>::quiet_NaN();
        const WhiteningTable table = make_whitening_table(top);

        std::array<std::vector<float>, 4> spectra;
        std::array<std::vector<float>, 4> prefixes;
        std::array<const float*, 4> in{};
        std::array<float, 4> scales{};
        std::array<float*, 4> out{};
        std::array<float*, 4> work{};
        for (std::size_t b = 0; b < 4; ++b) {
            double sum = 0.0;
            for (std::size_t k = 2; k <= top; ++k) sum += static_cast<double>(magnitudes[b][k]);
            spectra[b].assign(bins, -1.0f);
            prefixes[b].assign(bins + 1, -1.0f);
            in[b] = magnitudes[b].data();
            scales[b] = level_scale(sum, top);
            out[b] = spectra[b].data();
            work[b] = prefixes[b].data();
        }
        compress_and_whiten<4>(in, scales, out, work, table);
        EXPECT_EQ(spectra[1], std::vector<float>(bins, 0.0f));
        for (std::size_t b = 0; b < 4; ++b) {
            SCOPED_TRACE(b);
            const std::vector<float> want = plain_whiten(magnitudes[b]);
            std::vector<float> single(bins, -1.0f);
            std::vector<float> single_prefix(bins + 1, -1.0f);
            compress_and_whiten<1>({in[b]}, {scales[b]}, {single.data()}, {single_prefix.data()}, table);
            for (std::size_t k = 0; k < bins; ++k) {
                ASSERT_TRUE(same_float(spectra[b][k], want[k])) << "bin " << k << ": " << spectra[b][k] << " vs " << want[k];
                ASSERT_TRUE(same_float(single[k], want[k])) << "bin " << k << ": " << single[k] << " vs " << want[k];
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Pitch detection on hand-made whitened spectra: bin width 10 Hz and Nyquist
// 20480 Hz over bins 0..2048, so A4 (440 Hz) and its harmonics fall on bins
// 44, 88, 132, ...

constexpr float test_bin_width = 10.0f;
constexpr float test_nyquist = 20480.0f;

std::vector<float> empty_spectrum() { return std::vector<float>(2049, 0.0f); }

std::size_t bin_of(double frequency) { return static_cast<std::size_t>(std::lround(frequency / static_cast<double>(test_bin_width))); }

// A search built for one spectrum, as the frame loop builds it for a clip.
std::vector<FramePitch> search_once(std::vector<float> w, float bin_width, float nyquist, std::uint8_t lo,
                                    std::uint8_t hi, std::uint32_t count) {
    PitchSearch search = make_pitch_search(w.size() - 1, bin_width, nyquist, lo, hi);
    return detect_pitches(search, w, count);
}

std::vector<FramePitch> detect(std::vector<float> w, std::uint8_t lo, std::uint8_t hi, std::uint32_t count) {
    return search_once(std::move(w), test_bin_width, test_nyquist, lo, hi, count);
}

TEST(DetectPitches, HarmonicSeriesFindsItsPitch) {
    for (int pitch : {45, 57, 69, 81}) {
        SCOPED_TRACE(pitch);
        std::vector<float> w = empty_spectrum();
        for (int h = 1; h <= 10; ++h) w[bin_of(midi_frequency(pitch) * h)] = 1.0f / static_cast<float>(h);
        const std::vector<FramePitch> found = detect(w, 21, 108, 4);
        ASSERT_FALSE(found.empty());
        EXPECT_EQ(found[0].pitch, pitch);
        EXPECT_EQ(found[0].strength, 1.0f);
    }
}

TEST(DetectPitches, NothingInAFlatOrNegativeSpectrum) {
    for (float level : {0.0f, -0.5f}) {
        SCOPED_TRACE(level);
        EXPECT_TRUE(detect(std::vector<float>(2049, level), 21, 108, 16).empty());
    }
}

// Harmonics 2..12 of A4 at 0.1 with a fundamental of varying strength, A4 the
// only candidate. Its salience stays above 0.02 in every case, but a
// fundamental below 0.35 times the second harmonic cuts it to 35 %, below 0.02.
TEST(DetectPitches, WeakFundamentalIsCutTo35Percent) {
    struct Case {
        float fundamental;
        bool found;
    };
    const Case cases[] = {{0.0f, false}, {0.03f, false}, {0.04f, true}, {0.1f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fundamental);
        std::vector<float> w = empty_spectrum();
        w[44] = c.fundamental;
        for (std::size_t h = 2; h <= 12; ++h) w[44 * h] = 0.1f;
        EXPECT_EQ(detect(w, 69, 69, 1).size(), c.found ? 1u : 0u);
    }
}

// Without a fundamental the pitch an octave up (whose own first harmonics are
// all present) wins instead.
TEST(DetectPitches, MissingFundamentalIsHeardAnOctaveUp) {
    std::vector<float> w = empty_spectrum();
    for (std::size_t h = 2; h <= 12; ++h) w[44 * h] = 1.0f;
    const std::vector<FramePitch> without = detect(w, 21, 108, 1);
    ASSERT_EQ(without.size(), 1u);
    EXPECT_EQ(without[0].pitch, 81);
    w[44] = 1.0f;
    const std::vector<FramePitch> with = detect(w, 21, 108, 1);
    ASSERT_EQ(with.size(), 1u);
    EXPECT_EQ(with[0].pitch, 69);
}

// Single peaks: A4 at bin 44 and E5 at bin 66, both with twelve harmonics in
// range, so their saliences are in the ratio of the peaks.
TEST(DetectPitches, StoppingRules) {
    struct Case {
        const char* name;
        float a4;
        float e5;
        std::vector<std::uint8_t> pitches;
        std::vector<float> strengths;
    };
    const Case cases[] = {
        {"first above 0.02", 0.25f, 0.0f, {69}, {1.0f}},
        {"first at or below 0.02", 0.24f, 0.0f, {}, {}},
        {"second at 41 % of the first", 1.0f, 0.41f, {69, 76}, {1.0f, 0.41f}},
        {"second at 39 % of the first", 1.0f, 0.39f, {69}, {1.0f}},
        {"equal peaks: the lower pitch first", 1.0f, 1.0f, {69, 76}, {1.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> w = empty_spectrum();
        w[bin_of(midi_frequency(69))] = c.a4;
        w[bin_of(midi_frequency(76))] = c.e5;
        const std::vector<FramePitch> found = detect(w, 21, 108, 4);
        ASSERT_EQ(found.size(), c.pitches.size());
        for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].pitch, c.pitches[i]);
            EXPECT_NEAR(found[i].strength, c.strengths[i], 1e-6f);
        }
    }
}

TEST(DetectPitches, OnePitchPerFrameHasFullStrength) {
    std::vector<float> w = empty_spectrum();
    w[bin_of(midi_frequency(69))] = 1.0f;
    w[bin_of(midi_frequency(76))] = 0.9f;
    const std::vector<FramePitch> found = detect(w, 21, 108, 1);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].pitch, 69);
    EXPECT_EQ(found[0].strength, 1.0f);
}

// At 8000 Hz the search stops at the first pitch at or above 0.95 x 4000 Hz:
// MIDI 106 (3729 Hz) is still tried, 107 (3951 Hz) is not.
TEST(DetectPitches, SearchStopsBelowNyquist) {
    struct Case {
        int peak_pitch;
        std::size_t found;
    };
    const float bin_width = 8000.0f / 1024.0f;
    for (const Case c : {Case{106, 1}, Case{107, 0}}) {
        SCOPED_TRACE(c.peak_pitch);
        std::vector<float> w(513, 0.0f);
        w[static_cast<std::size_t>(std::lround(midi_frequency(c.peak_pitch) / static_cast<double>(bin_width)))] = 1.0f;
        const std::vector<FramePitch> found = search_once(w, bin_width, 4000.0f, 100, 108, 4);
        ASSERT_EQ(found.size(), c.found);
        if (c.found > 0) {
            EXPECT_EQ(found[0].pitch, c.peak_pitch);
        }
    }
}

TEST(DetectPitches, SameBitsAsThePlainSearch) {
    struct Case {
        float rate;
        std::size_t fft_size;
        Instrument instrument;
        std::uint32_t pitches;
    };
    const Case cases[] = {
        {44100.0f, 4096, Instrument::Piano, 8},
        {8000.0f, 1024, Instrument::Multi, 16},
        {48000.0f, 8192, Instrument::Bass, 3},
        {16000.0f, 2048, Instrument::Flute, 1},
    };
    std::mt19937 generator(29);
    std::normal_distribution<float> noise(0.0f, 0.3f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        const InstrumentPreset preset = instrument_preset(c.instrument);
        const float bin_width = c.rate / static_cast<float>(c.fft_size);
        // One search for all trials, as one search serves every frame of a
        // clip: nothing a frame leaves in its work buffers may reach the next.
        PitchSearch search =
            make_pitch_search(c.fft_size / 2, bin_width, c.rate / 2.0f, preset.min_pitch, preset.max_pitch);
        for (int trial = 0; trial < 20; ++trial) {
            std::vector<float> w(c.fft_size / 2 + 1);
            for (float& v : w) v = noise(generator);
            // A few harmonic series on top of the noise, so several passes run
            // and cancellations overlap.
            for (int tone = 0; tone < 4; ++tone) {
                const int pitch = preset.min_pitch + (trial * 7 + tone * 11) % (preset.max_pitch - preset.min_pitch);
                for (int h = 1; h <= 12; ++h) {
                    const double bin = midi_frequency(pitch) * h / static_cast<double>(bin_width);
                    if (bin < static_cast<double>(w.size())) w[static_cast<std::size_t>(bin)] += 3.0f / static_cast<float>(h);
                }
            }
            const std::vector<FramePitch> want =
                plain_detect(w, bin_width, c.rate / 2.0f, preset.min_pitch, preset.max_pitch, c.pitches);
            const std::vector<FramePitch> got = detect_pitches(search, w, c.pitches);
            expect_same_pitches(got, want);
        }
    }
}

TEST(GateSilentFrames, EmptiesFramesBelowTwoPercentOfTheLoudest) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<float> levels;
        std::vector<bool> kept;
    };
    const Case cases[] = {
        {"below, at and above the gate", {1.0f, 0.019f, 0.02f, 0.5f}, {true, false, true, true}},
        {"a level that is not a number is ignored", {nan, 0.5f, 0.009f}, {true, true, false}},
        {"all silent: no gate", {0.0f, 0.0f}, {true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpectralFrames frames;
        for (float level : c.levels) frames.push_back({{{60, 1.0f}, {64, 0.5f}}, level, 0.25f});
        gate_silent_frames(frames);
        for (std::size_t i = 0; i < c.levels.size(); ++i) {
            EXPECT_EQ(frames.pitches[i].size(), c.kept[i] ? 2u : 0u) << "frame " << i;
            if (c.kept[i]) {
                EXPECT_EQ(frames.pitches[i][1].pitch, 64) << "frame " << i;
            }
            EXPECT_EQ(frames.frames[i].flux, 0.25f);
        }
    }
}

}  // namespace
}  // namespace tonewright
