#pragma once
/// The batch: every collected file converted in turn, then the totals.

#include <iosfwd>

#include "convert.hpp"
#include "exit_status.hpp"
#include "run_settings.hpp"

namespace tonewright {

/// Converts every file of `settings.inputs` (already expanded), prints errors,
/// totals and "No network was used.", holds the window when `own_console`,
/// and returns the exit status.
ExitStatus run_batch(const RunSettings& settings, std::ostream& out, std::ostream& err,
                     std::istream& in, bool own_console, const FileConverter& convert);

}  // namespace tonewright
