#include "interactive.hpp"

#include <cstdint>
#include <filesystem>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "inputs.hpp"
#include "path_text.hpp"

namespace tonewright {
namespace {

namespace fs = std::filesystem;

/// Unicode White_Space: a dropped path may arrive with any of these around it.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

/// Decodes the code point of a well-formed UTF-8 sequence.
char32_t decode(std::string_view sequence) {
    const auto byte = [&](std::size_t i) { return static_cast<char32_t>(static_cast<std::uint8_t>(sequence[i])); };
    switch (sequence.size()) {
        case 1: return byte(0);
        case 2: return ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
        case 3: return ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
        default:
            return ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) |
                   (byte(3) & 0x3F);
    }
}

bool is_continuation(char c) { return (static_cast<std::uint8_t>(c) & 0xC0) == 0x80; }

/// Trims white space from both ends of well-formed UTF-8 text.
std::string_view trim_white_space(std::string_view text) {
    while (!text.empty()) {
        std::size_t length = 1;
        while (length < text.size() && is_continuation(text[length])) ++length;
        if (!is_white_space(decode(text.substr(0, length)))) break;
        text.remove_prefix(length);
    }
    while (!text.empty()) {
        std::size_t start = text.size() - 1;
        while (start > 0 && is_continuation(text[start])) --start;
        if (!is_white_space(decode(text.substr(start)))) break;
        text.remove_suffix(text.size() - start);
    }
    return text;
}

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

}  // namespace

void run_interactive(std::istream& in, std::ostream& out, bool input_is_terminal,
                     const FileConverter& convert) {
    out << "Tonewright " << program_version << " - audio in, MIDI out, on this machine.\n"
        << "No model, no account, no upload. The .mid lands beside the audio.\n";

    CliConfig config;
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

        const fs::path path{std::string(text)};
        std::error_code error;
        const fs::file_status status = fs::status(path, error);
        if (error || !fs::exists(status)) {
            out << "  " << text << " does not exist\n";
            continue;
        }
        std::vector<fs::path> files;
        if (fs::is_directory(status)) {
            walk_folder(path, 0, files);
            if (files.empty()) {
                out << "  no audio files in " << text << '\n';
                continue;
            }
        } else {
            files.push_back(path);  // whatever its extension
        }

        config.inputs = files;
        std::int32_t failed = 0;
        for (const fs::path& file : config.inputs) {
            // Only counted: this mode shows no error texts.
            if (convert(file, config, out)) ++failed;
        }
        if (failed > 0) out << "  " << std::to_string(failed) << " file(s) could not be converted\n";
    }
    out << "Done.\n";
    out.flush();
}

}  // namespace tonewright
