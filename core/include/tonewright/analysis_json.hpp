#pragma once
/// The analysis as JSON text.

#include <string>

#include "tonewright/records.hpp"

namespace tonewright {

/// The analysis as one line of ASCII JSON with a fixed member order and no
/// trailing line break.
std::string write_analysis_json(const Analysis& analysis);

}  // namespace tonewright
