#pragma once
/// Elapsed time on the monotonic clock as the seconds shown on the console.

#include <chrono>
#include <cstdint>

namespace tonewright {

/// A span of the steady clock as a 32-bit float: the whole seconds plus the
/// nanoseconds / 1000000000, each converted on its own so that long runs keep
/// their sub-second digits.
inline float elapsed_seconds(std::chrono::steady_clock::duration span) {
    const auto nanoseconds_total = std::chrono::duration_cast<std::chrono::nanoseconds>(span).count();
    const std::int64_t whole = nanoseconds_total / 1000000000;
    const std::int64_t nanoseconds = nanoseconds_total % 1000000000;
    return static_cast<float>(whole) + static_cast<float>(nanoseconds) / 1000000000.0f;
}

/// Seconds between two readings of the steady clock, as above.
inline float elapsed_seconds(std::chrono::steady_clock::time_point start,
                             std::chrono::steady_clock::time_point end) {
    return elapsed_seconds(end - start);
}

}  // namespace tonewright
