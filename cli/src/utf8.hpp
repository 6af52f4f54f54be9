#pragma once
/// Reading UTF-8: the one decoder behind the text shown for paths, the UTF-16
/// conversions of Windows and the Windows console's output.

#include <cstddef>
#include <string_view>

namespace tonewright {

/// What stands at the start of some bytes.
struct Utf8Sequence {
    char32_t code = 0;       ///< the code point, when `length` is not 0
    std::size_t length = 0;  ///< its bytes; 0 when no well-formed sequence starts there
    bool cut_short = false;  ///< with length 0: the bytes end inside a sequence that
                             ///< is well-formed as far as it goes
};

/// Decodes the sequence at the start of `bytes` (not empty). Overlong forms and
/// values above U+10FFFF are ill-formed. Surrogates (U+D800 to U+DFFF) are
/// decoded from their three-byte form, which is not UTF-8 (see is_surrogate),
/// because a Windows file name may hold one without its partner and must reach
/// the same file again (wide_text.hpp).
Utf8Sequence decode_utf8(std::string_view bytes);

constexpr bool is_surrogate(char32_t code) { return code >= 0xD800 && code <= 0xDFFF; }

/// The length of the longest prefix of `bytes` that does not end inside a
/// sequence that more bytes could complete: what a writer can pass on now
/// while the rest of a character is still to come.
std::size_t complete_utf8_prefix(std::string_view bytes);

}  // namespace tonewright
