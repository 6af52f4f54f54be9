#pragma once
/// How a key is shown as text, shared by the console summary and the JSON.

#include <cstdint>
#include <string>
#include <string_view>

namespace tonewright {

/// "C", "C#", ... "B" for a pitch class; the argument is taken modulo 12.
std::string_view pitch_class_name(std::uint8_t pitch_class);

/// "major" or "minor".
std::string_view mode_word(bool major);

/// The pitch-class name, a space and the mode word, e.g. "A minor".
std::string key_text(std::uint8_t tonic, bool major);

}  // namespace tonewright
