#include "path_text.hpp"

#include <array>
#include <cstdint>

#include "file_access.hpp"
#include "utf8.hpp"

namespace tonewright {
namespace {

/// Length of the well-formed UTF-8 sequence at the start of `bytes`, or 0.
std::size_t utf8_sequence_length(std::string_view bytes) {
    const Utf8Sequence sequence = decode_utf8(bytes);
    return is_surrogate(sequence.code) ? 0 : sequence.length;
}

/// The UTF-8 encodings of the Unicode White_Space characters.
constexpr std::array<std::string_view, 25> white_space = {
    "\t", "\n", "\v", "\f", "\r", " ",
    "\xC2\x85",      // next line
    "\xC2\xA0",      // no-break space
    "\xE1\x9A\x80",  // ogham space mark
    "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84",
    "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89",
    "\xE2\x80\x8A",  // en quad to hair space
    "\xE2\x80\xA8",  // line separator
    "\xE2\x80\xA9",  // paragraph separator
    "\xE2\x80\xAF",  // narrow no-break space
    "\xE2\x81\x9F",  // medium mathematical space
    "\xE3\x80\x80",  // ideographic space
};

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t length = utf8_sequence_length(bytes);
        if (length == 0) return false;
        bytes.remove_prefix(length);
    }
    return true;
}

std::string printable_text(std::string_view bytes) {
    constexpr std::string_view replacement = "\xEF\xBF\xBD";
    std::string text;
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        const std::size_t length = utf8_sequence_length(bytes);
        const auto lead = static_cast<std::uint8_t>(bytes[0]);
        // C0 controls and DEL; C1 controls are U+0080..U+009F, C2 80..C2 9F.
        const bool control =
            (length == 1 && (lead < 0x20 || lead == 0x7F)) ||
            (length == 2 && lead == 0xC2 && static_cast<std::uint8_t>(bytes[1]) < 0xA0);
        if (length == 0 || control) {
            text += replacement;
            bytes.remove_prefix(length == 0 ? 1 : length);
        } else {
            text.append(bytes.substr(0, length));
            bytes.remove_prefix(length);
        }
    }
    return text;
}

// Every encoding in the table begins with an ASCII or lead byte, so a match at
// either end is a whole character.
std::string_view trim_white_space(std::string_view text) {
    bool trimmed = true;
    while (trimmed) {
        trimmed = false;
        for (std::string_view space : white_space) {
            if (text.starts_with(space)) {
                text.remove_prefix(space.size());
                trimmed = true;
            }
            if (text.ends_with(space)) {
                text.remove_suffix(space.size());
                trimmed = true;
            }
        }
    }
    return text;
}

std::string path_text(const std::filesystem::path& path) { return printable_text(path_bytes(path)); }

std::optional<std::string> display_name(const std::filesystem::path& path) {
    const std::string name = path_bytes(path.filename());
    if (name.empty() || name == ".." || !is_valid_utf8(name)) return std::nullopt;
    return printable_text(name);
}

}  // namespace tonewright
