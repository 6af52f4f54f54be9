// Converts arbitrary bytes as the program converts a file: decode_audio hands
// each packet's samples to a Transcriber on 1 to 4 threads (transcribe_file,
// the step convert_file takes before it writes the outputs). Every file must
// give a transcription or one error line that begins with the path; a file
// that fails halfway must leave no worker running and nothing allocated.
//
// The first byte picks the file's extension, as for fuzz_load_audio (whose
// inputs are valid here), and with its higher values the thread count and
// the precise mode.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <variant>

#include "convert.hpp"
#include "fuzz_file.hpp"
#include "path_text.hpp"

namespace {

using tonewright::fuzz::kExtensions;
using tonewright::fuzz::work_folder;

/// The process's threads: the fuzzing engine's own and any left behind.
std::size_t thread_count() {
    // A sanitizer's runtime starts a helper thread of its own with the
    // process's first thread (ThreadSanitizer does); one started and joined
    // here first keeps that out of the counts around a file.
    static const bool warmed_up = (std::thread([] {}).join(), true);
    (void)warmed_up;
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t control = data[0];
    const char* extension = kExtensions[control % std::size(kExtensions)];
    const std::uint32_t threads = 1 + (control / 10) % 4;
    tonewright::TranscribeOptions options;
    options.precise = (control / 40) % 2 != 0;

    std::filesystem::path path = work_folder("convert") / "input";
    if (*extension != '\0') path += std::string(".") + extension;
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }

    const std::size_t threads_before = thread_count();
    bool decoded = false;
    const auto result = tonewright::transcribe_file(
        path, options, threads, [&](std::uint64_t samples, std::uint32_t rate) {
            if (decoded || samples == 0 || rate == 0) std::abort();
            decoded = true;
        });
    if (const auto* error = std::get_if<std::string>(&result)) {
        // Every failure is one line that begins with the path.
        const std::string shown = tonewright::path_text(path);
        if (decoded || error->rfind(shown + ": ", 0) != 0 ||
            error->find('\n') != std::string::npos) {
            std::abort();
        }
    } else {
        const auto& file = std::get<tonewright::FileTranscription>(result);
        if (!decoded || file.sample_count == 0 || file.sample_rate == 0) std::abort();
        if (file.transcription.midi.size() < 14) std::abort();
    }
    // No worker outlives the file, whether it converted or failed halfway.
    if (thread_count() != threads_before) std::abort();
    std::filesystem::remove(path);
    return 0;
}
