#pragma once
/// Converting one file to its outputs.

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

#include "run_settings.hpp"

namespace tonewright {

/// Converts one input: decode, transcribe, write the MIDI file (and the JSON on
/// request), printing the information and summary lines to `out` unless quiet.
/// Returns the error text (no program name, no line break) on failure.
std::optional<std::string> convert_file(const std::filesystem::path& input,
                                        const RunSettings& settings, std::ostream& out);

/// Converts one file, printing its lines to the stream; returns an error text on
/// failure. The seam through which the batch and the interactive mode convert
/// (`convert_file` in the program, a fake in tests).
using FileConverter = std::function<std::optional<std::string>(
    const std::filesystem::path&, const RunSettings&, std::ostream&)>;

}  // namespace tonewright
