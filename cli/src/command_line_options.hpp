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

/// The interactive mode, with the options given as its settings (no inputs).
struct InteractiveRun {
    RunSettings settings;
};

using ParseResult = std::variant<RunSettings, InteractiveRun, ShowHelp, ShowVersion, UsageError>;

/// What options without input files mean.
enum class WithoutInputs {
    usage_error,     ///< "no input files": a run from a shell
    ask_for_paths,   ///< the interactive mode: a window of its own (a shortcut with options)
};

/// Reads the arguments (without the program name) strictly left to right; the
/// first failing argument decides. Looks up unknown "-x" arguments in the file
/// system, since an existing file of that name is an input. "--interactive",
/// or no input with `without_inputs` asking for paths, gives the interactive
/// mode with the other options as its settings.
ParseResult parse_args(const std::vector<std::string>& args, WithoutInputs without_inputs);

/// An instrument name to its `Instrument`; anything unknown is Piano.
Instrument parse_instrument(std::string_view name);

/// The help text, every line ending in a line break, ending with an empty line.
std::string help_text();

/// "Tonewright 1.0.0" and a line break.
std::string version_line();

}  // namespace tonewright
