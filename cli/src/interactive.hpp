#pragma once
/// The interactive mode: one path per line, each converted at once.

#include <iosfwd>

#include "convert.hpp"
#include "run_settings.hpp"

namespace tonewright {

/// Runs the dialogue until an empty line, a quit word or the end of input; every
/// way out prints "Done.". `input_is_terminal` tells whether typed lines echo.
/// Each line's files are converted with `settings` (their inputs replaced):
/// the defaults, or the options given with --interactive or to a window of
/// its own, and the run's thread count.
void run_interactive(std::istream& in, std::ostream& out, bool input_is_terminal,
                     const RunSettings& settings, const FileConverter& convert);

}  // namespace tonewright
