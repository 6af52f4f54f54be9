#include "wide_text.hpp"

#include <cstdint>
#include <utility>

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
        code -= 0x10000;
        text += static_cast<char16_t>(0xD800 | (code >> 10));
        text += static_cast<char16_t>(0xDC00 | (code & 0x3FF));
    }
}

/// Decodes the sequence at the start of `bytes` (not empty): its code point
/// and length, or a length of 0 when it is ill-formed. Surrogates in their
/// three-byte form are accepted; overlong forms and values above U+10FFFF are not.
std::pair<std::uint32_t, std::size_t> decode(std::string_view bytes) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    const std::uint8_t lead = byte(0);
    if (lead < 0x80) return {lead, 1};
    std::size_t length = 0;
    std::uint32_t code = 0;
    std::uint32_t smallest = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
        smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
        smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
        smallest = 0x10000;
    } else {
        return {0, 0};
    }
    if (bytes.size() < length) return {0, 0};
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return {0, 0};
        code = (code << 6) | (byte(i) & 0x3Fu);
    }
    if (code < smallest || code > 0x10FFFF) return {0, 0};
    return {code, length};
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
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        const auto [code, length] = decode(bytes);
        if (length == 0) {
            text += replacement;
            bytes.remove_prefix(1);
        } else {
            append_utf16(text, code);
            bytes.remove_prefix(length);
        }
    }
    return text;
}

}  // namespace tonewright
