/*
 * Settles the thread count as a wish, then a clamp to what the clip can use.
 */
#include "worker_threads.hpp"

#include <algorithm>
#include <thread>

#include "tonewright/options.hpp"

namespace tonewright {
namespace {

std::uint64_t hardware_threads() {
    const unsigned threads = std::thread::hardware_concurrency();
    return threads > 0 ? threads : 1;
}

}  // namespace

std::size_t analysis_threads(std::uint32_t requested, std::uint64_t frames) {
    // With 8 hardware threads, 1000 frames want 3; 200 want 0, which the last clamp raises to 1.
    const std::uint64_t wanted =
        requested == 0 ? std::min(hardware_threads(), frames / frames_per_thread) : requested;
    const std::uint64_t most = std::clamp<std::uint64_t>(frames, 1, max_threads);
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(wanted, 1, most));
}

}  // namespace tonewright
