/*
 * Takes the sorted notes in one pass, a bar at a time, and compares each bar's mean velocity with
 * the mark in force. Since that mark stays the reference until it is replaced, a slow swell is
 * caught once it has added up.
 */
#include "score_dynamics.hpp"

#include <array>
#include <cstdlib>

#include "note_values.hpp"

namespace tonewright {
namespace {

struct Level {
    std::string_view name;
    int velocity;  // the velocity a notation program plays the mark at
};

constexpr std::array<Level, 6> levels = {{
    {"pp", 33},
    {"p", 49},
    {"mp", 64},
    {"mf", 80},
    {"f", 96},
    {"ff", 112},
}};

constexpr int clear_change = 24;  // velocity steps: a mark and a half

const Level& nearest_level(int velocity) {
    const Level* best = &levels[0];
    for (const Level& level : levels) {
        // The strict comparison leaves a tie with the quieter mark: 72 is 8 from both mp and mf
        // and gives mp.
        if (std::abs(level.velocity - velocity) < std::abs(best->velocity - velocity))
            best = &level;
    }
    return *best;
}

}  // namespace

std::vector<DynamicMark> dynamic_marks(std::span<const ScoreNote> notes) {
    std::vector<DynamicMark> marks;
    const Level* current = nullptr;
    std::size_t next = 0;
    while (next < notes.size()) {
        const std::uint32_t bar = notes[next].start / sixteenths_per_bar;
        std::uint64_t sum = 0;
        std::uint64_t count = 0;
        for (; next < notes.size() && notes[next].start / sixteenths_per_bar == bar; ++next) {
            sum += notes[next].velocity;
            ++count;
        }
        // Half the count rounds to nearest: 70 and 75 give (145 + 1) / 2 = 73.
        const int mean = static_cast<int>((sum + count / 2) / count);
        // Under mf (80), means of 57 to 103 write nothing.
        if (current == nullptr || std::abs(mean - current->velocity) >= clear_change) {
            current = &nearest_level(mean);
            marks.push_back({bar, current->name});
        }
    }
    return marks;
}

}  // namespace tonewright
