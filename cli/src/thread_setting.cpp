/*
 * Turns an environment setting into a thread count, folding an unset variable and unusable text
 * alike into 0.
 */
#include "thread_setting.hpp"

#include <charconv>
#include <cstdlib>

namespace tonewright {

std::uint32_t parse_thread_count(std::string_view text) {
    if (text.empty()) return 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
    }
    std::uint32_t count = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    // 4294967296 passes the digit check but exceeds 32 bits, so from_chars reports an error.
    if (error != std::errc{} || end != text.data() + text.size()) return 0;
    return count;
}

std::uint32_t thread_count_from_environment() {
    const char* value = std::getenv("TONEWRIGHT_THREADS");
    return value != nullptr ? parse_thread_count(value) : 0;
}

}  // namespace tonewright
