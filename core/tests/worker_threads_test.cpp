#include "worker_threads.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <thread>

#include "tonewright/options.hpp"

namespace tonewright {
namespace {

TEST(AnalysisThreads, NamedCountsAndTheMachinesCountFollowOneRule) {
    const std::size_t machine = std::max(1u, std::thread::hardware_concurrency());
    const std::uint32_t most = std::numeric_limits<std::uint32_t>::max();
    struct Case {
        std::uint32_t requested;
        std::uint64_t frames;
        std::size_t expected;
    };
    const Case cases[] = {
        // A named count is kept, within 1..max_threads and the frames.
        {1, 1000, 1},
        {3, 1000, 3},
        {7, 5, 5},
        {7, 0, 1},
        {2, unknown_frames, 2},
        {300, 100000, max_threads},
        {most, unknown_frames, max_threads},
        // The machine's count, but one thread per frames_per_thread frames
        // of a clip held in full: short clips stay on one thread.
        {0, 0, 1},
        {0, frames_per_thread - 1, 1},
        {0, 2 * frames_per_thread - 1, 1},
        {0, 2 * frames_per_thread, std::min<std::size_t>(machine, 2)},
        {0, 1000 * frames_per_thread, std::min<std::size_t>(machine, max_threads)},
        // A clip still arriving: the machine's count (its workers start as
        // frames arrive).
        {0, unknown_frames, std::min<std::size_t>(machine, max_threads)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.requested << " requested, " << c.frames << " frames");
        EXPECT_EQ(analysis_threads(c.requested, c.frames), c.expected);
    }
}

}  // namespace
}  // namespace tonewright
