#pragma once
/// Numbers as fixed-point text, the way the analysis JSON writes them. Public
/// so that a program printing values beside that JSON shows the same digits.

#include <string>

namespace tonewright {

/// The float as fixed-point text with `decimals` digits after the point,
/// correctly rounded from its exact value with ties to even; locale-free.
std::string format_fixed(float value, int decimals);

}  // namespace tonewright
