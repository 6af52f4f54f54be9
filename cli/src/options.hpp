#pragma once
/// The command line: run settings, option parsing, help and version texts.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tonewright/options.hpp"

namespace tonewright {

/// The program version shown by --version, the help and the greeting.
inline constexpr std::string_view program_version = "1.0.0";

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

/// An instrument name to its `Instrument`; anything unknown is Piano.
Instrument parse_instrument(std::string_view name);

/// The help text, every line ending in a line break, ending with an empty line.
std::string help_text();

/// "Tonewright 1.0.0" and a line break.
std::string version_line();

}  // namespace tonewright
