#pragma once
/// The settings of one run of the program: what to convert, where to write,
/// and the core's options.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "tonewright/options.hpp"

namespace tonewright {

/// The settings of one run, filled once by the entry and read by every file's
/// conversion.
struct RunSettings {
    std::vector<std::filesystem::path> inputs;  ///< positional arguments, in order
    std::optional<std::filesystem::path> out;   ///< -o/--out
    std::optional<std::filesystem::path> json;  ///< --json; an empty path means beside the input
    /// --musicxml; an empty path means beside the MIDI file.
    std::optional<std::filesystem::path> musicxml;
    TranscribeOptions options;
    bool quiet = false;  ///< -q/--quiet
    /// Analysis threads from TONEWRIGHT_THREADS; 0 leaves the count to the core.
    std::uint32_t threads = 0;
};

/// False when --out is given and `input_count` files are to be converted:
/// it names one output file, so it goes with one input only.
inline bool out_fits(const RunSettings& settings, std::size_t input_count) {
    return !settings.out || input_count <= 1;
}

/// False when --musicxml names a file and `input_count` files are to be
/// converted: each would overwrite the score of the one before.
inline bool musicxml_fits(const RunSettings& settings, std::size_t input_count) {
    return !settings.musicxml || settings.musicxml->empty() || input_count <= 1;
}

}  // namespace tonewright
