// The per-bin logarithm of the frame loop, L[k] = ln(1 + magnitude[k] * scale)
// over the 2049 bins of one frame: the C library's logf against the core's
// correctly rounded cr_logf, called per bin and through cr_logf_span. The
// counter `bins` is logarithms per second.

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "cr_math.hpp"

namespace {

constexpr std::size_t bins = 2049;

// Magnitudes of a busy spectrum: mostly small, a few strong peaks, scaled as
// the frame loop does (8 / mean), so the arguments run from 1 to a few hundred.
struct Frame {
    std::vector<float> magnitude = std::vector<float>(bins);
    std::vector<float> argument = std::vector<float>(bins);
    std::vector<float> out = std::vector<float>(bins);
    float scale = 1.0f;
    Frame() {
        std::mt19937 generator(7);
        std::exponential_distribution<float> noise(1.0f);
        std::uniform_real_distribution<float> peak(0.0f, 1.0f);
        float sum = 0.0f;
        for (float& m : magnitude) {
            m = noise(generator) * (peak(generator) < 0.02f ? 200.0f : 1.0f);
            sum += m;
        }
        scale = 8.0f / (sum / static_cast<float>(bins));
        for (std::size_t k = 0; k < bins; ++k) argument[k] = 1.0f + magnitude[k] * scale;
    }
};

void BM_LibraryLogf(benchmark::State& state) {
    Frame frame;
    for (auto _ : state) {
        for (std::size_t k = 0; k < bins; ++k) frame.out[k] = std::log(1.0f + frame.magnitude[k] * frame.scale);
        benchmark::DoNotOptimize(frame.out.data());
        benchmark::ClobberMemory();
    }
    state.counters["bins"] = benchmark::Counter(static_cast<double>(state.iterations() * bins),
                                                benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LibraryLogf);

void BM_CrLogf(benchmark::State& state) {
    Frame frame;
    for (auto _ : state) {
        for (std::size_t k = 0; k < bins; ++k) {
            frame.out[k] = tonewright::cr_logf(1.0f + frame.magnitude[k] * frame.scale);
        }
        benchmark::DoNotOptimize(frame.out.data());
        benchmark::ClobberMemory();
    }
    state.counters["bins"] = benchmark::Counter(static_cast<double>(state.iterations() * bins),
                                                benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CrLogf);

void BM_CrLogfSpan(benchmark::State& state) {
    Frame frame;
    for (auto _ : state) {
        for (std::size_t k = 0; k < bins; ++k) frame.out[k] = 1.0f + frame.magnitude[k] * frame.scale;
        tonewright::cr_logf_span(frame.out.data(), frame.out.data(), bins);
        benchmark::DoNotOptimize(frame.out.data());
        benchmark::ClobberMemory();
    }
    state.counters["bins"] = benchmark::Counter(static_cast<double>(state.iterations() * bins),
                                                benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CrLogfSpan);

}  // namespace
