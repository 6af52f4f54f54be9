#pragma once
/// Score time and how a stretch of a bar is written as note values.

#include <cstdint>
#include <string_view>
#include <vector>

namespace tonewright {

/// Score time is counted in sixteenth notes, the finest step of the grid: the
/// MusicXML divisions per quarter note.
inline constexpr std::uint32_t sixteenths_per_quarter = 4;
/// Every bar is in 4/4.
inline constexpr std::uint32_t sixteenths_per_bar = 16;

/// One written note or rest value inside a bar.
struct NoteValue {
    std::uint32_t start;    ///< sixteenths from the start of the bar
    std::uint32_t length;   ///< sixteenths: 1, 2, 3, 4, 6, 8, 12 or 16
    std::string_view type;  ///< the MusicXML type name: "16th" ... "whole"
    bool dotted;
    friend bool operator==(const NoteValue&, const NoteValue&) = default;
};

/// The values, tied one to the next, that write the stretch [from, to) of a
/// 4/4 bar (0 <= from < to <= 16), in time order, the longest first. Each
/// value starts where a reader expects it (a half note on beat 1 or 3, a
/// quarter or a dotted quarter on a beat, an eighth on an eighth, or anything
/// that stays inside one beat), and a stretch that crosses the middle of the
/// bar is cut there unless it starts on beat 1, so the beats stay visible.
std::vector<NoteValue> bar_note_values(std::uint32_t from, std::uint32_t to);

}  // namespace tonewright
