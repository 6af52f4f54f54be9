#include "inputs.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <system_error>

#include "console.hpp"
#include "file_names.hpp"
#include "path_text.hpp"
#include "program.hpp"

namespace tonewright {
namespace {

namespace fs = std::filesystem;

/// Folders nested deeper than this below the named folder are not listed;
/// it also ends any cycle formed by links to folders.
constexpr int max_walk_depth = 12;

/// True when the file name ends in the extension of a supported format; only
/// such files are taken from a folder.
bool has_audio_extension(const fs::path& path) {
    const std::optional<std::string> extension = file_extension(path);
    return extension && is_supported_extension(*extension);
}

/// Byte order of the names: every path of one listing shares its folder, so
/// this is the component-wise byte order of the whole paths. std::string
/// compares its bytes as unsigned values, like memcmp.
void sort_by_name(std::vector<fs::path>& paths) {
    std::stable_sort(paths.begin(), paths.end(), [](const fs::path& a, const fs::path& b) {
        return path_bytes(a.filename()) < path_bytes(b.filename());
    });
}

}  // namespace

void walk_folder(const fs::path& folder, int depth, std::vector<fs::path>& files) {
    if (depth > max_walk_depth) return;

    const std::optional<std::vector<fs::path>> entries = list_folder(folder);
    if (!entries) return;

    std::vector<fs::path> own_files;
    std::vector<fs::path> subfolders;
    for (const fs::path& path : *entries) {
        switch (query_path(path)) {
            case PathKind::folder:
                subfolders.push_back(path);
                break;
            case PathKind::missing:  // a dangling link is judged by its name like a file
            case PathKind::other:
                if (has_audio_extension(path)) own_files.push_back(path);
                break;
        }
    }
    sort_by_name(own_files);
    sort_by_name(subfolders);
    files.insert(files.end(), own_files.begin(), own_files.end());
    for (const fs::path& subfolder : subfolders) walk_folder(subfolder, depth + 1, files);
}

std::variant<std::vector<fs::path>, ExitStatus> collect_inputs(const RunSettings& settings,
                                                               std::ostream& err,
                                                               std::ostream& out,
                                                               std::istream& in,
                                                               bool own_console) {
    std::vector<fs::path> files;
    for (const fs::path& input : settings.inputs) {
        switch (query_path(input)) {
            case PathKind::folder: {
                const std::size_t before = files.size();
                walk_folder(input, 0, files);
                if (files.size() == before) {
                    err << error_line("no audio files in " + path_text(input));
                }
                break;
            }
            case PathKind::missing:
                err << error_line(path_text(input) + ": no such file");
                break;
            case PathKind::other:
                // A file named directly is taken whatever its extension; a file
                // that is not audio fails later, when it is decoded.
                files.push_back(input);
                break;
        }
    }

    if (files.empty()) {
        // Every path has had its own message already.
        if (own_console) wait_for_enter(out, in);
        return ExitStatus::failure;
    }
    if (!out_fits(settings, files.size())) {
        err << error_line("--out only works with a single file");
        return ExitStatus::usage;
    }
    if (!musicxml_fits(settings, files.size())) {
        err << error_line("--musicxml with a file name only works with a single file");
        return ExitStatus::usage;
    }
    return files;
}

}  // namespace tonewright
