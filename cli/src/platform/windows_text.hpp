#pragma once
/// Windows' wide strings (wchar_t, 16 bits there) to and from the char16_t
/// text of wide_text.hpp. Included only by the *_windows.cpp files.

#include <string>
#include <string_view>

#include "wide_text.hpp"

namespace tonewright {

inline std::string utf8_from_wide(std::wstring_view text) {
    return utf8_from_utf16(std::u16string(text.begin(), text.end()));
}

inline std::wstring wide_from_utf8(std::string_view bytes) {
    const std::u16string text = utf16_from_utf8(bytes);
    return std::wstring(text.begin(), text.end());
}

}  // namespace tonewright
