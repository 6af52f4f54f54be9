// The whole transcription (frames, pitches, notes, rhythm, key, quantisation,
// MIDI) of a 60 s synthetic piano-like clip at 44.1 kHz with default options,
// on one and on two worker threads. The counter `realtime` is seconds of audio
// transcribed per second of wall time: the real-time factor of the core
// alone, without decoding.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "tonewright/transcribe.hpp"

namespace {

constexpr float sample_rate = 44100.0f;
constexpr double clip_seconds = 60.0;

// A left hand of two-note chords on the beat and a right hand of eighth notes
// at 96 bpm, each tone with decaying partials, over a little noise.
std::vector<float> piano_like_clip() {
    const auto count = static_cast<std::size_t>(clip_seconds * sample_rate);
    std::vector<float> samples(count);
    std::mt19937 generator(7);
    std::uniform_int_distribution<int> low(40, 55);
    std::uniform_int_distribution<int> high(60, 84);
    std::normal_distribution<float> noise(0.0f, 0.002f);
    const double eighth = 60.0 / 96.0 / 2.0;
    const auto add_tone = [&](int pitch, double start, double length, double level) {
        const double f0 = 440.0 * std::exp2((pitch - 69) / 12.0);
        const auto first = static_cast<std::size_t>(start * sample_rate);
        const auto last = std::min(count, static_cast<std::size_t>((start + length) * sample_rate));
        for (std::size_t i = first; i < last; ++i) {
            const double t = static_cast<double>(i - first) / static_cast<double>(sample_rate);
            double value = 0.0;
            for (int h = 1; h <= 8 && f0 * h < 20000.0; ++h) {
                value += std::sin(2.0 * std::numbers::pi * f0 * h * t) / (h * h);
            }
            samples[i] += static_cast<float>(level * std::exp(-2.5 * t) * value);
        }
    };
    for (int step = 0; step * eighth < clip_seconds; ++step) {
        const double start = step * eighth;
        if (step % 2 == 0) {
            const int root = low(generator);
            add_tone(root, start, 4 * eighth, 0.12);
            add_tone(root + 7, start, 4 * eighth, 0.08);
        }
        add_tone(high(generator), start, 2 * eighth, 0.15);
    }
    for (float& s : samples) s += noise(generator);
    return samples;
}

void transcribe_default_options(benchmark::State& state) {
    static const std::vector<float> clip = piano_like_clip();
    const tonewright::TranscribeOptions options;
    const auto threads = static_cast<std::uint32_t>(state.range(0));
    std::size_t notes = 0;
    for (auto _ : state) {
        const tonewright::Transcription result =
            tonewright::transcribe(clip, sample_rate, options, threads);
        benchmark::DoNotOptimize(result.midi.data());
        notes = result.analysis.notes.size();
    }
    state.counters["realtime"] = benchmark::Counter(
        clip_seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["notes"] = static_cast<double>(notes);
}

BENCHMARK(transcribe_default_options)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace
