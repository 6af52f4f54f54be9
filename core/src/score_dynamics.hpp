#pragma once
/// Dynamic marks from the notes' velocities.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "score_voices.hpp"

namespace tonewright {

/// A dynamic mark at the start of a bar.
struct DynamicMark {
    std::uint32_t bar;      ///< 0 for the first bar
    std::string_view name;  ///< "pp", "p", "mp", "mf", "f" or "ff"
    friend bool operator==(const DynamicMark&, const DynamicMark&) = default;
};

/// Marks where the loudness changes clearly. Each bar's level is the mean
/// velocity of the notes starting in it; the first bar with notes gets the
/// nearest mark, and a later bar a new one only when its level lies a mark
/// and a half (24 velocity steps) or more from the current mark's own
/// velocity, so that the bar-to-bar wobble of detected velocities writes
/// nothing. `notes` must be sorted by start.
std::vector<DynamicMark> dynamic_marks(std::span<const ScoreNote> notes);

}  // namespace tonewright
