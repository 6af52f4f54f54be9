// Decodes one file several times and reports the median wall time, the
// real-time factor (seconds of audio per second of decoding) and the peak
// resident memory of the process.
//
//   loader_bench FILE [RUNS]
//
// Compare with the decode alone by the ffmpeg tool in the same session:
//   time ffmpeg -v error -i FILE -f null -

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "audio_loader.hpp"

namespace {

/// The process's peak resident memory so far, in MiB (Linux).
double peak_rss_mib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;  // the value is in kB
    }
    return 0.0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: loader_bench FILE [RUNS]\n");
        return 2;
    }
    int runs = 5;
    if (argc == 3) {
        const std::string_view text = argv[2];
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), runs);
        if (error != std::errc() || end != text.data() + text.size() || runs < 1) {
            std::fprintf(stderr, "loader_bench: RUNS must be a positive whole number\n");
            return 2;
        }
    }

    // Code and libraries alone, before any audio is held.
    const double baseline_mib = peak_rss_mib();
    std::vector<double> seconds;
    std::size_t sample_count = 0;
    std::uint32_t sample_rate = 0;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        auto result = tonewright::load_audio(argv[1]);
        const auto stop = std::chrono::steady_clock::now();
        if (const auto* error = std::get_if<std::string>(&result)) {
            std::fprintf(stderr, "loader_bench: %s\n", error->c_str());
            return 1;
        }
        const auto& clip = std::get<tonewright::AudioClip>(result);
        sample_count = clip.samples.size();
        sample_rate = clip.sample_rate;
        seconds.push_back(std::chrono::duration<double>(stop - start).count());
    }

    std::sort(seconds.begin(), seconds.end());
    const std::size_t middle = seconds.size() / 2;
    const double median =
        seconds.size() % 2 == 1 ? seconds[middle] : (seconds[middle - 1] + seconds[middle]) / 2.0;
    const double audio_seconds =
        static_cast<double>(sample_count) / static_cast<double>(sample_rate);
    const double clip_mib = static_cast<double>(sample_count) * sizeof(float) / (1024.0 * 1024.0);

    const double peak_mib = peak_rss_mib();

    std::printf("samples %zu at %u Hz (%.2f s of audio)\n", sample_count, sample_rate,
                audio_seconds);
    std::printf("median %.4f s over %d runs, real-time factor %.1f\n", median, runs,
                audio_seconds / median);
    std::printf("peak RSS %.1f MiB (%.1f MiB before loading), clip %.1f MiB as floats\n", peak_mib,
                baseline_mib, clip_mib);
    std::printf("peak over clip %.2fx, growth over clip %.2fx\n", peak_mib / clip_mib,
                (peak_mib - baseline_mib) / clip_mib);
    return 0;
}
