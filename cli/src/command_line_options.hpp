#pragma once
/// The command line: run settings, option parsing, help and version texts.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tonewright/options.hpp"

namespace tonewright {

/// The settings of one run.
struct CliConfig {
    std::vector<std::filesystem::path> inputs;  ///< positional arguments, in order
    std::optional<std::filesystem::path> out;   ///< -o/--out
    std::optional<std::filesystem::path> json;  ///< --json; an empty path means beside the input
    TranscribeOptions options;
    bool quiet = false;  ///< -q/--quiet
};

/// -h/--help was reached: print the help text and exit 0.
struct ShowHelp {};
/// -V/--version was reached: print the version line and exit 0.
struct ShowVersion {};
/// A usage error; `message` has no program-name prefix.
struct UsageError {
    std::string message;
};

using ParseResult = std::variant<CliConfig, ShowHelp, ShowVersion, UsageError>;

/// Reads the arguments (without the program name) strictly left to right; the
/// first failing argument decides. Looks up unknown "-x" arguments in the file
/// system, since an existing file of that name is an input.
ParseResult parse_args(const std::vector<std::string>& args);

/// False when --out is given and `input_count` files are to be converted:
/// it names one output file, so it goes with one input only.
bool out_fits(const CliConfig& config, std::size_t input_count);

/// An instrument name to its `Instrument`; anything unknown is Piano.
Instrument parse_instrument(std::string_view name);

/// The help text, every line ending in a line break, ending with an empty line.
std::string help_text();

/// "Tonewright 1.0.0" and a line break.
std::string version_line();

}  // namespace tonewright
