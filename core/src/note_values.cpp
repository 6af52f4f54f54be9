#include "note_values.hpp"

#include <array>

namespace tonewright {
namespace {

constexpr std::uint32_t middle_of_bar = sixteenths_per_bar / 2;

struct ValueKind {
    std::uint32_t length;     // sixteenths
    std::uint32_t alignment;  // a value of this kind starts on a multiple of it
    std::string_view type;
    bool dotted;
};

// Longest first: each step writes the longest value that fits and starts in
// its place.
constexpr std::array<ValueKind, 8> value_kinds = {{
    {16, 16, "whole", false},
    {12, 16, "half", true},
    {8, 8, "half", false},
    {6, 4, "quarter", true},
    {4, 4, "quarter", false},
    {3, 4, "eighth", true},
    {2, 2, "eighth", false},
    {1, 1, "16th", false},
}};

// Inside one beat any start reads well: the sixteenth-eighth-sixteenth and
// sixteenth-dotted-eighth figures are the common ones.
bool within_one_beat(std::uint32_t from, std::uint32_t length) {
    return from / sixteenths_per_quarter == (from + length - 1) / sixteenths_per_quarter;
}

void append_values(std::vector<NoteValue>& values, std::uint32_t from, std::uint32_t to) {
    while (from < to) {
        for (const ValueKind& kind : value_kinds) {
            const bool in_place = from % kind.alignment == 0 || within_one_beat(from, kind.length);
            if (kind.length <= to - from && in_place) {
                values.push_back({from, kind.length, kind.type, kind.dotted});
                from += kind.length;
                break;
            }
        }
    }
}

}  // namespace

std::vector<NoteValue> bar_note_values(std::uint32_t from, std::uint32_t to) {
    std::vector<NoteValue> values;
    if (from != 0 && from < middle_of_bar && to > middle_of_bar) {
        append_values(values, from, middle_of_bar);
        from = middle_of_bar;
    }
    append_values(values, from, to);
    return values;
}

}  // namespace tonewright
