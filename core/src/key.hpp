#pragma once
/// Key detection by correlating a pitch-class histogram with key profiles.

#include <cstdint>
#include <span>

#include "tonewright/records.hpp"

namespace tonewright {

/// A detected key.
struct Key {
    std::uint8_t tonic = 0;  ///< pitch class of the first degree, C = 0
    bool major = true;       ///< false = minor

    friend bool operator==(const Key&, const Key&) = default;
};

/// The key of a note list; no notes (or no weight) gives C major. Pure.
Key detect_key(std::span<const Note> notes);

}  // namespace tonewright
