#pragma once
/// The interactive mode: one path per line, converted with the default settings.

#include <iosfwd>

#include "convert.hpp"
#include "run_settings.hpp"

namespace tonewright {

/// Runs the dialogue until an empty line, a quit word or the end of input; every
/// way out prints "Done.". `input_is_terminal` tells whether typed lines echo.
/// Each line's files are converted with `defaults`: the default settings and
/// the run's thread count.
void run_interactive(std::istream& in, std::ostream& out, bool input_is_terminal,
                     const RunSettings& defaults, const FileConverter& convert);

}  // namespace tonewright
