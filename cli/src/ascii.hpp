#pragma once
/// ASCII letter case, for the words the program compares without regard to
/// case (option values, file extensions). Bytes outside A-Z stay as they are,
/// so UTF-8 text passes through untouched.

#include <cstddef>
#include <string>
#include <string_view>

namespace tonewright {

/// `c` with A-Z lowered to a-z.
inline char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

/// `text` with A-Z lowered to a-z.
inline std::string ascii_lowered(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) c = ascii_lower(c);
    return lowered;
}

/// True when `text`, with A-Z lowered, is `lower_word` (itself in lower case).
inline bool equals_ignoring_ascii_case(std::string_view text, std::string_view lower_word) {
    if (text.size() != lower_word.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (ascii_lower(text[i]) != lower_word[i]) return false;
    }
    return true;
}

}  // namespace tonewright
