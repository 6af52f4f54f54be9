#pragma once
/// Converting one file to its outputs, and the batch over many files.

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

#include "exit_status.hpp"
#include "options.hpp"

namespace tonewright {

/// Converts one input: decode, transcribe, write the MIDI file (and the JSON on
/// request), printing the information and summary lines to `out` unless quiet.
/// Returns the error text (no program name, no line break) on failure.
std::optional<std::string> convert_file(const std::filesystem::path& input,
                                        const CliConfig& config, std::ostream& out);

/// Converts one file; the seam through which the batch and the interactive
/// mode convert, so that tests can substitute it.
using FileConverter = std::function<std::optional<std::string>(
    const std::filesystem::path&, const CliConfig&, std::ostream&)>;

/// Converts every file of `config.inputs` (already expanded), prints errors,
/// totals and "No network was used.", holds the window when `own_console`,
/// and returns the exit status.
ExitStatus run_batch(const CliConfig& config, std::ostream& out, std::ostream& err,
                     std::istream& in, bool own_console, const FileConverter& convert);

}  // namespace tonewright
