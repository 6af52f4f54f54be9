// Tempo and beat tracking on long clips. The onset envelope is synthetic: a
// 120 bpm pulse that drifts slowly, with deterministic noise on every frame,
// at the frame rate of 44.1 kHz audio. The per-frame cost should stay flat
// from 6 to 60 minutes; the counters report frames and the real-time factor.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <optional>

#include "rhythm.hpp"

namespace {

tonewright::SpectralFrames synthetic_frames(std::int64_t minutes) {
    constexpr float fps = 44100.0f / 511.0f;
    tonewright::SpectralFrames frames;
    frames.fft_size = 4096;
    frames.frame_rate = fps;
    frames.hop_seconds = 511.0f / 44100.0f;
    frames.time_offset = 2048.0f / 44100.0f;
    const auto count = static_cast<std::size_t>(static_cast<float>(minutes) * 60.0f * fps);
    frames.frames.resize(count, tonewright::FrameLevels{0.1f, 0.0f});  // the rhythm reads no pitches

    std::uint32_t state = 1;
    for (auto& frame : frames.frames) {
        state = state * 1664525u + 1013904223u;
        frame.flux = 0.02f * static_cast<float>(state >> 8) / 16777216.0f;
    }
    // Tempo drifts between 110 and 130 bpm over a few minutes.
    double beat = 0.3;
    while (true) {
        const auto index = static_cast<std::size_t>(beat * static_cast<double>(fps));
        if (index >= count) break;
        frames.frames[index].flux += 0.4f;
        const double bpm = 120.0 + 10.0 * std::sin(beat / 90.0);
        beat += 60.0 / bpm;
    }
    return frames;
}

void BM_AnalyzeRhythm(benchmark::State& state) {
    const std::int64_t minutes = state.range(0);
    const tonewright::SpectralFrames frames = synthetic_frames(minutes);
    std::size_t beats = 0;
    for (auto _ : state) {
        const tonewright::RhythmResult result = tonewright::analyze_rhythm(frames, std::nullopt);
        beats = result.beats.size();
        benchmark::DoNotOptimize(result.bpm);
    }
    const double seconds_of_audio = static_cast<double>(minutes) * 60.0;
    state.counters["frames"] = static_cast<double>(frames.frames.size());
    state.counters["beats"] = static_cast<double>(beats);
    state.counters["per_frame"] = benchmark::Counter(
        static_cast<double>(frames.frames.size()),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["realtime_x"] =
        benchmark::Counter(seconds_of_audio, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_AnalyzeRhythm)->Arg(6)->Arg(30)->Arg(60)->Unit(benchmark::kMillisecond);

}  // namespace
