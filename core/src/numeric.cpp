#include "numeric.hpp"

#include <charconv>
#include <cstddef>

namespace tonewright {

std::string format_fixed(float value, int decimals) {
    // Room for a sign, the 39 integer digits of the largest float, the point
    // and the decimals (a negative count means the default six); a fixed-size
    // buffer would turn a long request into an error and garbage text.
    const std::size_t digits = decimals > 6 ? static_cast<std::size_t>(decimals) : 6u;
    std::string text(48 + digits, '\0');
    // Widening to double is exact, so to_chars rounds from the float's exact
    // value (ties to even) without any locale involved.
    const auto result = std::to_chars(text.data(), text.data() + text.size(),
                                      static_cast<double>(value), std::chars_format::fixed,
                                      decimals);
    text.resize(static_cast<std::size_t>(result.ptr - text.data()));
    return text;
}

}  // namespace tonewright
