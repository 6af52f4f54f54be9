#include "interactive.hpp"

#include <filesystem>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "file_access.hpp"
#include "inputs.hpp"
#include "output_file.hpp"
#include "path_text.hpp"
#include "program.hpp"

namespace tonewright {
namespace {

namespace fs = std::filesystem;

/// A typed or dropped line as a path: white space trimmed, the quotes that a
/// file manager puts around a dropped path removed, trimmed again. Quotes
/// inside the text stay.
std::string_view clean_line(std::string_view line) {
    std::string_view text = trim_white_space(line);
    while (!text.empty() && text.front() == '"') text.remove_prefix(1);
    while (!text.empty() && text.back() == '"') text.remove_suffix(1);
    return trim_white_space(text);
}

bool is_quit_word(std::string_view text) {
    return text.empty() || text == "q" || text == "quit" || text == "exit";
}

/// Converts the files of one answer; returns how many failed. Only counted:
/// this mode shows no error texts.
std::int32_t convert_answer(const RunSettings& settings, std::ostream& out,
                            const FileConverter& convert) {
    // The folders of an answer's outputs are flushed once, when it is done.
    FolderFlushes folder_flushes;
    std::int32_t failed = 0;
    for (const fs::path& file : settings.inputs) {
        if (convert(file, settings, out)) ++failed;
    }
    return failed;
}

}  // namespace

void run_interactive(std::istream& in, std::ostream& out, bool input_is_terminal,
                     const RunSettings& settings, const FileConverter& convert) {
    out << program_title() << " - audio in, MIDI out, on this machine.\n"
        << "No model, no account, no upload. The .mid lands beside the audio.\n";

    RunSettings answer_settings = settings;
    std::string line;
    for (;;) {
        out << "\nDrop a file or folder here, then Enter (empty line quits): ";
        out.flush();
        // A final line without its line break still counts as a line; text
        // that is not UTF-8 counts as a failed read.
        if (!std::getline(in, line) || !is_valid_utf8(line)) break;
        // A line from a pipe or file was not echoed: end the prompt's line.
        if (!input_is_terminal) out << '\n';

        const std::string_view text = clean_line(line);
        if (is_quit_word(text)) break;

        const fs::path path = path_from_text(text);
        const PathKind kind = query_path(path);
        if (kind == PathKind::missing) {
            out << "  " << printable_text(text) << " does not exist\n";
            continue;
        }
        std::vector<fs::path> files;
        if (kind == PathKind::folder) {
            walk_folder(path, 0, files);
            if (files.empty()) {
                out << "  no audio files in " << printable_text(text) << '\n';
                continue;
            }
        } else {
            files.push_back(path);  // whatever its extension
        }

        answer_settings.inputs = std::move(files);
        const std::int32_t failed = convert_answer(answer_settings, out, convert);
        if (failed > 0) out << "  " << std::to_string(failed) << " file(s) could not be converted\n";
    }
    out << "Done.\n";
    out.flush();
}

}  // namespace tonewright
