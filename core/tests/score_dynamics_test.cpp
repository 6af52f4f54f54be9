#include "score_dynamics.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tonewright {
namespace {

// One note per entry, each at the start of the bar given.
std::vector<DynamicMark> marks_for(
    const std::vector<std::pair<std::uint32_t, std::uint8_t>>& bar_velocities) {
    std::vector<ScoreNote> notes;
    for (const auto& [bar, velocity] : bar_velocities)
        notes.push_back({bar * 16, bar * 16 + 4, 60, velocity});
    return dynamic_marks(notes);
}

TEST(DynamicMarks, MarkTheFirstLevelAndThenOnlyClearChanges) {
    EXPECT_EQ(marks_for({}), std::vector<DynamicMark>{});
    EXPECT_EQ(marks_for({{0, 80}, {1, 90}, {2, 70}, {3, 100}}),
              (std::vector<DynamicMark>{{0, "mf"}}));
    EXPECT_EQ(marks_for({{0, 80}, {1, 110}, {2, 95}, {3, 30}}),
              (std::vector<DynamicMark>{{0, "mf"}, {1, "ff"}, {3, "pp"}}));
    // A bar's level is the mean of its notes: 60 and 100 give 80, mf.
    EXPECT_EQ(marks_for({{2, 60}, {2, 100}, {5, 127}}),
              (std::vector<DynamicMark>{{2, "mf"}, {5, "ff"}}));
    // Bars without notes keep the mark in force.
    EXPECT_EQ(marks_for({{0, 49}, {9, 50}}), (std::vector<DynamicMark>{{0, "p"}}));
}

}  // namespace
}  // namespace tonewright
