#include "utf8.hpp"

#include <cstdint>

namespace tonewright {

Utf8Sequence decode_utf8(std::string_view bytes) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    const std::uint8_t lead = byte(0);
    if (lead < 0x80) return {lead, 1, false};
    std::size_t length = 0;
    char32_t code = 0;
    // The range of the second byte, narrowed where a lead byte alone would
    // allow an overlong form or a value above U+10FFFF.
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
        if (lead == 0xE0) low = 0xA0;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {};
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (i == bytes.size()) return {0, 0, true};
        const std::uint8_t next = byte(i);
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return {};
        code = (code << 6) | (next & 0x3Fu);
    }
    return {code, length, false};
}

std::size_t complete_utf8_prefix(std::string_view bytes) {
    // A sequence has at most four bytes, so a cut one starts among the last three.
    for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
        if (decode_utf8(bytes.substr(bytes.size() - back)).cut_short) return bytes.size() - back;
    }
    return bytes.size();
}

}  // namespace tonewright
