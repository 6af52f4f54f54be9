#pragma once
/// Collecting the input files: files stand for themselves, folders for the
/// audio files found in them and their subfolders.

#include <filesystem>
#include <iosfwd>
#include <variant>
#include <vector>

#include "exit_status.hpp"
#include "file_access.hpp"
#include "run_settings.hpp"

namespace tonewright {

/// Appends the audio files of `folder` and its subfolders (to depth 12) to
/// `files`: each folder's own files in byte order of their names, then its
/// subfolders depth-first in the same order. Reports nothing.
void walk_folder(const std::filesystem::path& folder, int depth,
                 std::vector<std::filesystem::path>& files);

/// Expands the inputs of `settings` into the ordered list of files to convert,
/// printing one message to `err` per path that gives nothing. Returns the
/// exit status instead when the run must end here; when nothing was found and
/// `own_console` is true, the window is held through `out` and `in` first.
std::variant<std::vector<std::filesystem::path>, ExitStatus> collect_inputs(
    const RunSettings& settings, std::ostream& err, std::ostream& out, std::istream& in,
    bool own_console);

}  // namespace tonewright
