#pragma once
/// The worker-thread count a user may set for the frame analysis through the
/// environment variable TONEWRIGHT_THREADS.

#include <cstdint>
#include <string_view>

namespace tonewright {

/// The count a setting names: a positive whole number in ASCII digits that
/// fits in 32 bits. Anything else (empty, signs, spaces, zero, fractions, too
/// large) gives 0, which leaves the choice to the core.
std::uint32_t parse_thread_count(std::string_view text);

/// The count TONEWRIGHT_THREADS names, or 0 when it is unset or names none.
/// Never prints anything: an unusable setting is ignored silently.
std::uint32_t thread_count_from_environment();

}  // namespace tonewright
