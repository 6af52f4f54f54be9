/*
 * Builds the English text for a key; the pitch-class names are views into one static string, and
 * only the joined key text is a new string.
 */
#include "tonewright/key_names.hpp"

#include <array>

namespace tonewright {
namespace {

// All twelve names in one text, with (start, length) pairs into it.
constexpr std::string_view pitch_class_text = "CC#DD#EFF#GG#AA#B";

struct NameSlice {
    std::uint8_t start;
    std::uint8_t length;
};

constexpr std::array<NameSlice, 12> pitch_class_slices = {{
    {0, 1}, {1, 2}, {3, 1}, {4, 2}, {6, 1}, {7, 1},
    {8, 2}, {10, 1}, {11, 2}, {13, 1}, {14, 2}, {16, 1},
}};

}  // namespace

std::string_view pitch_class_name(std::uint8_t pitch_class) {
    // The modulo keeps the index inside the table, so a full MIDI pitch also works: 61 % 12 is 1,
    // whose slice {1, 2} reads "C#".
    const NameSlice slice = pitch_class_slices[pitch_class % 12];
    return pitch_class_text.substr(slice.start, slice.length);
}

std::string_view mode_word(bool major) { return major ? "major" : "minor"; }

std::string key_text(std::uint8_t tonic, bool major) {
    std::string text(pitch_class_name(tonic));
    text += ' ';
    text += mode_word(major);
    return text;
}

}  // namespace tonewright
