#pragma once
/// The batch: every collected file converted in turn, then the totals.

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

#include "exit_status.hpp"
#include "options.hpp"

namespace tonewright {

/// Converts one file, printing its lines to the stream; returns an error text on
/// failure. The seam through which the batch and the interactive mode convert
/// (`convert_file` in the program, a fake in tests).
using FileConverter = std::function<std::optional<std::string>(
    const std::filesystem::path&, const CliConfig&, std::ostream&)>;

/// Converts every file of `config.inputs` (already expanded), prints errors,
/// totals and "No network was used.", holds the window when `own_console`,
/// and returns the exit status.
ExitStatus run_batch(const CliConfig& config, std::ostream& out, std::ostream& err,
                     std::istream& in, bool own_console, const FileConverter& convert);

}  // namespace tonewright
