#pragma once
/// The options of the command line: parsing them into the run's settings,
/// the help and version texts.

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "run_settings.hpp"
#include "tonewright/options.hpp"

namespace tonewright {

/// -h/--help was reached: print the help text and exit 0.
struct ShowHelp {};
/// -V/--version was reached: print the version line and exit 0.
struct ShowVersion {};
/// A usage error; `message` has no program-name prefix.
struct UsageError {
    std::string message;
};

using ParseResult = std::variant<RunSettings, ShowHelp, ShowVersion, UsageError>;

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
