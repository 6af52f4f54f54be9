// Loads arbitrary bytes as an audio file: the loader must answer every file
// with a clip or an error text that begins with the path, never crash.
// The bytes go through a real file, so FFmpeg reads them over the same
// AVIOContext as any input; the first byte picks the file's extension, which
// steers the probe's hint and the refusal of Opus names.

#include <unistd.h>

#include <array>
#include <bit>
#include <cstdlib>
#include <functional>
#include <utility>
#include <filesystem>
#include <fstream>
#include <string>
#include <variant>

#include "audio_loader.hpp"
#include "fuzz_file.hpp"
#include "path_text.hpp"

namespace {

using tonewright::fuzz::kExtensions;
using tonewright::fuzz::work_folder;

// FFmpeg is a system library without coverage instrumentation, so the fuzzer
// cannot see how far a file got inside it. The outcome stands in for that:
// each distinct error text and each order of magnitude of decoded samples
// runs its own instrumented function, so inputs that reach a new outcome are
// kept and mutated further instead of being reduced away.
template <std::size_t N>
void outcome() {
    static volatile int seen;
    seen = seen + 1;
}

template <std::size_t... N>
constexpr auto outcome_table(std::index_sequence<N...>) {
    return std::array<void (*)(), sizeof...(N)>{&outcome<N>...};
}

constexpr auto kOutcomes = outcome_table(std::make_index_sequence<256>());

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const char* extension = kExtensions[data[0] % std::size(kExtensions)];
    std::filesystem::path path = work_folder("load") / "input";
    if (*extension != '\0') path += std::string(".") + extension;
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }

    const auto result = tonewright::load_audio(path);
    if (const auto* error = std::get_if<std::string>(&result)) {
        // Every failure is one line that begins with the path.
        const std::string shown = tonewright::path_text(path);
        if (error->rfind(shown, 0) != 0 || error->find('\n') != std::string::npos) std::abort();
        kOutcomes[std::hash<std::string>{}(error->substr(shown.size())) % 128]();
    } else {
        const auto& clip = std::get<tonewright::AudioClip>(result);
        if (clip.samples.empty() || clip.sample_rate == 0) std::abort();
        kOutcomes[128 + std::bit_width(clip.samples.size())]();
        kOutcomes[200 + clip.sample_rate % 53]();
    }
    std::filesystem::remove(path);
    return 0;
}
