/*
 * Keeps per-frame pitch lists in blocks of flat arrays with the end offset of each list. Pushing
 * fills the last block until its 32-bit offsets could overflow; appending moves filled blocks over
 * and renumbers them. Lookup relies on block starts rising from 0 without gaps.
 */
#include "frame_pitch_lists.hpp"

#include <algorithm>
#include <limits>
#include <utility>

namespace tonewright {

PitchList FramePitchLists::operator[](std::size_t frame) const {
    // The block whose first frame is the last at or before `frame`.
    const auto after = std::partition_point(blocks_.begin(), blocks_.end(),
                                            [frame](const Block& b) { return b.first <= frame; });
    // For a frame below size() some block precedes `after`, as the first starts at frame 0.
    const Block& block = *(after - 1);
    const std::size_t i = frame - block.first;
    // With ends {2, 2, 5}, frame 1 spans 2 to 2 (empty) and frame 2 spans 2 to 5.
    const std::uint32_t from = i > 0 ? block.ends[i - 1] : 0;
    return PitchList(block.pitches.data() + from, block.strengths.data() + from,
                     block.ends[i] - from);
}

void FramePitchLists::reserve(std::size_t frames, std::size_t pitches) {
    Block& block = open_block(pitches);
    block.ends.reserve(block.ends.size() + frames);
    block.pitches.reserve(block.pitches.size() + pitches);
    block.strengths.reserve(block.strengths.size() + pitches);
}

void FramePitchLists::push_back(std::span<const FramePitch> list) {
    Block& block = open_block(list.size());
    for (const FramePitch& p : list) {
        block.pitches.push_back(p.pitch);
        block.strengths.push_back(p.strength);
    }
    block.ends.push_back(static_cast<std::uint32_t>(block.pitches.size()));
    ++frames_;
}

FramePitchLists::Block& FramePitchLists::open_block(std::size_t more_pitches) {
    // A block's offsets are 32-bit: a block that could overflow them is
    // closed and the next frames go to a new one.
    constexpr std::size_t most = std::numeric_limits<std::uint32_t>::max();
    if (blocks_.empty() || blocks_.back().pitches.size() + more_pitches > most) {
        blocks_.push_back(Block{frames_, {}, {}, {}});
    }
    return blocks_.back();
}

void FramePitchLists::append(FramePitchLists&& block) {
    for (Block& b : block.blocks_) {
        if (b.ends.empty()) continue;
        // Offsets count within the block's own arrays, so only `first` changes, set before frames_
        // grows.
        b.first = frames_;
        frames_ += b.ends.size();
        blocks_.push_back(std::move(b));
    }
    block.blocks_.clear();
    block.frames_ = 0;
}

}  // namespace tonewright
