// Spectral analysis and pitch detection of a 60 s polyphonic clip at 44.1 kHz
// with the piano preset and 8 pitches per frame, on one and on two worker
// threads, and of short pieces of it, where a second thread must first repay
// its start (the measurement behind the core's threshold for a second worker).
// The counter `realtime` is seconds of audio analysed per second of wall time;
// `pitches_per_frame` says how busy the pitch search was.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <span>
#include <vector>

#include "frame_stream.hpp"
#include "tonewright/options.hpp"

namespace {

constexpr float sample_rate = 44100.0f;
constexpr double clip_seconds = 60.0;

// Chords of four to six piano-like tones (decaying partials, decaying
// envelope) changing every half second, over a little noise.
std::vector<float> polyphonic_clip() {
    const auto count = static_cast<std::size_t>(clip_seconds * sample_rate);
    std::vector<float> samples(count);
    std::mt19937 generator(2024);
    std::uniform_int_distribution<int> pitch(36, 84);
    std::uniform_int_distribution<int> size(4, 6);
    std::normal_distribution<float> noise(0.0f, 0.002f);
    const std::size_t chord_length = static_cast<std::size_t>(0.5 * sample_rate);
    for (std::size_t start = 0; start < count; start += chord_length) {
        const int notes = size(generator);
        for (int n = 0; n < notes; ++n) {
            const double f0 = 440.0 * std::exp2((pitch(generator) - 69) / 12.0);
            for (std::size_t i = start; i < std::min(start + chord_length, count); ++i) {
                const double t = static_cast<double>(i - start) / static_cast<double>(sample_rate);
                double value = 0.0;
                for (int h = 1; h <= 8 && f0 * h < 20000.0; ++h) {
                    value += std::sin(2.0 * std::numbers::pi * f0 * h * t) / (h * h);
                }
                samples[i] += static_cast<float>(0.12 * std::exp(-3.0 * t) * value);
            }
        }
    }
    for (float& s : samples) s += noise(generator);
    return samples;
}

void analyze_frames_piano(benchmark::State& state) {
    static const std::vector<float> clip = polyphonic_clip();
    const auto threads = static_cast<std::uint32_t>(state.range(0));
    const tonewright::InstrumentPreset piano = tonewright::instrument_preset(tonewright::Instrument::Piano);
    std::size_t pitches = 0;
    for (auto _ : state) {
        tonewright::SpectralFrames frames = tonewright::analyze_frames(clip, sample_rate, piano, 8, threads);
        benchmark::DoNotOptimize(frames.frames.data());
        pitches = 0;
        for (std::size_t f = 0; f < frames.pitches.size(); ++f) pitches += frames.pitches[f].size();
    }
    state.counters["realtime"] = benchmark::Counter(clip_seconds * static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
    state.counters["pitches_per_frame"] =
        static_cast<double>(pitches) / (clip_seconds * static_cast<double>(sample_rate) / 511.0);
}

BENCHMARK(analyze_frames_piano)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The first `frames` frames of the clip on `threads` threads.
void analyze_short_piece(benchmark::State& state) {
    static const std::vector<float> clip = polyphonic_clip();
    const auto frames = static_cast<std::size_t>(state.range(0));
    const auto threads = static_cast<std::uint32_t>(state.range(1));
    const std::span<const float> piece(clip.data(), 4096 + (frames - 1) * 511);
    const tonewright::InstrumentPreset piano = tonewright::instrument_preset(tonewright::Instrument::Piano);
    for (auto _ : state) {
        tonewright::SpectralFrames result = tonewright::analyze_frames(piece, sample_rate, piano, 8, threads);
        benchmark::DoNotOptimize(result.frames.data());
    }
}

BENCHMARK(analyze_short_piece)
    ->ArgsProduct({{16, 32, 64, 128, 256, 512}, {1, 2}})
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.5)
    ->UseRealTime();

}  // namespace
