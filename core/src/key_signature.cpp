#include "key_signature.hpp"

#include <array>

namespace tonewright {
namespace {

// Sharps (positive) or flats (negative) of each major key, indexed by its tonic.
constexpr std::array<std::int8_t, 12> major_key_fifths = {0, -5, 2, -3, 4, -1, 6, 1, -4, 3, -2, 5};

}  // namespace

std::int8_t key_signature_fifths(std::uint8_t tonic, bool major) {
    const unsigned major_tonic = major ? tonic % 12u : (tonic + 3u) % 12u;
    return major_key_fifths[major_tonic];
}

}  // namespace tonewright
