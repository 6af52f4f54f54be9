#include "frame_pitch_lists.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace tonewright {
namespace {

std::vector<FramePitch> list_of(const FramePitchLists& lists, std::size_t frame) {
    std::vector<FramePitch> out;
    for (const FramePitch p : lists[frame]) out.push_back(p);
    return out;
}

bool same(const std::vector<FramePitch>& a, const std::vector<FramePitch>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (a[k].pitch != b[k].pitch || a[k].strength != b[k].strength) return false;
    }
    return true;
}

// Frames pushed one by one and blocks appended whole read back in order,
// by index and in a walk, and the gate empties exactly the frames it names.
TEST(FramePitchLists, KeepsEveryFramesListAcrossBlocks) {
    const std::vector<std::vector<FramePitch>> want = {
        {{60, 1.0f}, {64, 0.5f}}, {}, {{40, 0.25f}},                   // pushed
        {{72, 0.75f}, {76, 0.5f}, {79, 0.125f}}, {}, {{81, 2.0f}},    // a block
        {},                                                            // an empty block's frame
        {{30, 3.0f}},                                                  // pushed after the blocks
    };
    FramePitchLists lists;
    for (std::size_t f = 0; f < 3; ++f) lists.push_back(want[f]);
    FramePitchLists block;
    block.reserve(3, 4);
    for (std::size_t f = 3; f < 6; ++f) block.push_back(want[f]);
    lists.append(std::move(block));
    EXPECT_TRUE(block.empty());
    FramePitchLists empty_list;
    empty_list.push_back(want[6]);
    lists.append(std::move(empty_list));
    lists.append(FramePitchLists{});  // no frames: changes nothing
    lists.push_back(want[7]);

    ASSERT_EQ(lists.size(), want.size());
    for (std::size_t f = 0; f < want.size(); ++f) {
        EXPECT_TRUE(same(list_of(lists, f), want[f])) << "frame " << f;
    }
    std::size_t walked = 0;
    lists.for_each([&](std::size_t f, PitchList list) {
        EXPECT_EQ(f, walked++);
        EXPECT_EQ(list.size(), want[f].size()) << "frame " << f;
    });
    EXPECT_EQ(walked, want.size());

    lists.clear_where([](std::size_t f) { return f == 0 || f == 3 || f == 7; });
    for (std::size_t f = 0; f < want.size(); ++f) {
        const bool cleared = f == 0 || f == 3 || f == 7;
        EXPECT_TRUE(same(list_of(lists, f), cleared ? std::vector<FramePitch>{} : want[f]))
            << "frame " << f;
    }
}

}  // namespace
}  // namespace tonewright
