#pragma once
/// UTF-16 text, as Windows names files and console text, to and from the UTF-8
/// bytes the rest of the program works with. Plain code, built everywhere, so
/// that Linux runs its tests too.

#include <string>
#include <string_view>

namespace tonewright {

/// `text` as UTF-8. A surrogate without its partner (Windows allows them in
/// file names) keeps its three-byte form instead of being replaced, so that
/// `utf16_from_utf8` gives the very same name back; such bytes are not valid
/// UTF-8, and messages show them as U+FFFD like any other ill-formed bytes.
std::string utf8_from_utf16(std::u16string_view text);

/// The inverse of `utf8_from_utf16`: UTF-8, and the three-byte form of a
/// lone surrogate, to UTF-16. Any other ill-formed byte becomes U+FFFD.
std::u16string utf16_from_utf8(std::string_view bytes);

}  // namespace tonewright
