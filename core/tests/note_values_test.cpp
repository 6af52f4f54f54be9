#include "note_values.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tonewright {
namespace {

// "0:q. 6:8": each value's start in sixteenths, its type and its dot.
std::string values_text(std::uint32_t from, std::uint32_t to) {
    std::string text;
    for (const NoteValue& value : bar_note_values(from, to)) {
        if (!text.empty()) text += ' ';
        text += std::to_string(value.start) + ':' + std::string(value.type);
        if (value.dotted) text += '.';
    }
    return text;
}

TEST(BarNoteValues, WritesStretchesOfA44BarWithTiedDottedValues) {
    struct Case {
        std::uint32_t from, to;
        const char* values;
    };
    const Case cases[] = {
        {0, 16, "0:whole"},
        {0, 12, "0:half."},
        {0, 14, "0:half. 12:eighth"},
        {0, 10, "0:half 8:eighth"},  // from beat 1 a value may cross the middle
        {0, 6, "0:quarter."},
        {4, 7, "4:eighth."},
        {8, 16, "8:half"},
        {8, 14, "8:quarter."},
        {8, 15, "8:quarter. 14:16th"},
        {12, 16, "12:quarter"},
        {15, 16, "15:16th"},
        // Off the beat, values wait for their place: the beat stays visible.
        {2, 6, "2:eighth 4:eighth"},
        {3, 5, "3:16th 4:16th"},
        {1, 4, "1:eighth."},  // inside one beat: a sixteenth, then a dotted eighth
        {1, 3, "1:eighth"},
        {5, 8, "5:eighth."},
        {2, 8, "2:eighth 4:quarter"},
        // Crossing the middle of the bar from elsewhere than beat 1: cut there.
        {4, 12, "4:quarter 8:quarter"},
        {4, 16, "4:quarter 8:half"},
        {1, 16, "1:eighth. 4:quarter 8:half"},
        {3, 8, "3:16th 4:quarter"},
        {6, 10, "6:eighth 8:eighth"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + ".." + std::to_string(c.to));
        EXPECT_EQ(values_text(c.from, c.to), c.values);
    }
}

TEST(BarNoteValues, EveryStretchIsFilledExactlyAndBeat3StaysVisible) {
    for (std::uint32_t from = 0; from < sixteenths_per_bar; ++from) {
        for (std::uint32_t to = from + 1; to <= sixteenths_per_bar; ++to) {
            SCOPED_TRACE(std::to_string(from) + ".." + std::to_string(to));
            std::uint32_t position = from;
            for (const NoteValue& value : bar_note_values(from, to)) {
                EXPECT_EQ(value.start, position);
                const bool crosses_middle = value.start < 8 && value.start + value.length > 8;
                EXPECT_FALSE(crosses_middle && value.start != 0) << "a value hides beat 3";
                position += value.length;
            }
            EXPECT_EQ(position, to);
        }
    }
}

}  // namespace
}  // namespace tonewright
