/*
 * Converts text between UTF-16 and UTF-8 one code point at a time. One direction joins surrogate
 * pairs and spreads the code over bytes; the other lets decode_utf8 judge each sequence and splits
 * large codes back into pairs. Unpaired surrogates pass through both ways, so neither append
 * helper rejects them.
 */
#include "wide_text.hpp"

#include <cstdint>

#include "utf8.hpp"

namespace tonewright {
namespace {

constexpr char16_t replacement = u'\xFFFD';

bool is_high_surrogate(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(std::uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void append_utf8(std::string& bytes, std::uint32_t code) {
    const auto byte = [](std::uint32_t value) { return static_cast<char>(value); };
    if (code < 0x80) {
        bytes += byte(code);
    } else if (code < 0x800) {
        bytes += byte(0xC0 | (code >> 6));
        bytes += byte(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        bytes += byte(0xE0 | (code >> 12));
        bytes += byte(0x80 | ((code >> 6) & 0x3F));
        bytes += byte(0x80 | (code & 0x3F));
    } else {
        bytes += byte(0xF0 | (code >> 18));
        bytes += byte(0x80 | ((code >> 12) & 0x3F));
        bytes += byte(0x80 | ((code >> 6) & 0x3F));
        bytes += byte(0x80 | (code & 0x3F));
    }
}

void append_utf16(std::u16string& text, std::uint32_t code) {
    if (code < 0x10000) {
        text += static_cast<char16_t>(code);
    } else {
        // The subtraction leaves at most 20 bits, as decode_utf8 stops at U+10FFFF, so each half
        // fits in ten: 0x1F600 becomes 0xF600, giving 0xD83D and 0xDE00.
        code -= 0x10000;
        text += static_cast<char16_t>(0xD800 | (code >> 10));
        text += static_cast<char16_t>(0xDC00 | (code & 0x3FF));
    }
}

}  // namespace

std::string utf8_from_utf16(std::u16string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::uint32_t unit = text[i];
        if (is_high_surrogate(unit) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) {
            append_utf8(bytes, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00u));
            ++i;
        } else {
            append_utf8(bytes, unit);  // a lone surrogate included
        }
    }
    return bytes;
}

std::u16string utf16_from_utf8(std::string_view bytes) {
    std::u16string text;
    // Enough without regrowth: no sequence yields more units than it has bytes.
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        const Utf8Sequence sequence = decode_utf8(bytes);
        if (sequence.length == 0) {
            text += replacement;
            // Dropping a single byte keeps the loop moving and retries at the next one: a cut-off
            // E2 82 yields two U+FFFD.
            bytes.remove_prefix(1);
        } else {
            append_utf16(text, sequence.code);
            bytes.remove_prefix(sequence.length);
        }
    }
    return text;
}

}  // namespace tonewright
