/*
 * Copies text to the output one code point at a time, decoding the sequence at the front and then
 * dropping it from the view. The decoder reports malformed input as length 0, while a decoded but
 * forbidden character keeps its real length, so the loop knows how many bytes one replacement
 * stands for.
 */
#include "xml_text.hpp"

#include <cstdint>

namespace tonewright {
namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";  // U+FFFD

// The length of the well-formed UTF-8 sequence at the start of `text`, or 0.
// Overlong forms, surrogates and values above U+10FFFF are not well-formed.
std::size_t utf8_sequence_length(std::string_view text, char32_t& code_point) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    // Needs a non-empty view, which the caller's loop condition ensures.
    const std::uint8_t lead = byte(0);
    std::size_t length = 0;
    char32_t lowest = 0;
    if (lead < 0x80) {
        code_point = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code_point = lead & 0x1Fu;
        lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code_point = lead & 0x0Fu;
        lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code_point = lead & 0x07u;
        lowest = 0x10000;
    } else {
        // Stray continuation bytes land here, as do 0xC0 and 0xC1, which could only begin overlong
        // forms.
        return 0;
    }
    // Comes before the loop so that a sequence cut off by the end of the text is never read past
    // it.
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0u) != 0x80u) return 0;
        // Each step appends six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        code_point = (code_point << 6) | (byte(i) & 0x3Fu);
    }
    // E0 80 80 decodes to 0, below 0x800, and is refused as overlong.
    if (code_point < lowest || code_point > 0x10FFFF) return 0;
    if (code_point >= 0xD800 && code_point <= 0xDFFF) return 0;
    return length;
}

bool allowed_in_xml(char32_t c) {
    if (c < 0x20) return c == '\t' || c == '\n' || c == '\r';
    return c != 0xFFFE && c != 0xFFFF;
}

}  // namespace

void append_xml_text(std::string& out, std::string_view text) {
    while (!text.empty()) {
        char32_t c = 0;
        const std::size_t length = utf8_sequence_length(text, c);
        if (length == 0 || !allowed_in_xml(c)) {
            out += replacement_character;
            // Skipping a single byte resumes at the next possible lead: E2 82 followed by 'A'
            // gives two replacements and keeps the 'A'.
            text.remove_prefix(length == 0 ? 1 : length);
            continue;
        }
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
}

}  // namespace tonewright
