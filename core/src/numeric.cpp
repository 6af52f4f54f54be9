#include "tonewright/numeric.hpp"

#include <array>
#include <charconv>

namespace tonewright {

std::string format_fixed(float value, int decimals) {
    // Widening to double is exact, so to_chars rounds from the float's exact
    // value (ties to even) without any locale involved.
    std::array<char, 128> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(),
                                      static_cast<double>(value), std::chars_format::fixed,
                                      decimals);
    return std::string(buffer.data(), result.ptr);
}

}  // namespace tonewright
