#pragma once
/// The pitch lists of every frame of a clip, kept compactly: an hour of audio
/// has some 300,000 frames, and a small vector per frame would cost more than
/// the pitches it holds. The lists are stored flat, in blocks of consecutive
/// frames that are filled once and never copied as the clip grows.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <vector>

#include "pitch_search.hpp"

namespace tonewright {

/// The pitches of one frame, strongest first, as the search listed them.
class PitchList {
  public:
    PitchList() = default;
    PitchList(const std::uint8_t* pitches, const float* strengths, std::size_t size)
        : pitches_(pitches), strengths_(strengths), size_(size) {}

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    FramePitch operator[](std::size_t k) const { return FramePitch{pitches_[k], strengths_[k]}; }

    /// Reads the list's arrays, not the list, so it outlives a temporary list.
    class Iterator {
      public:
        using iterator_category = std::input_iterator_tag;
        using value_type = FramePitch;
        using difference_type = std::ptrdiff_t;

        Iterator() = default;
        Iterator(const std::uint8_t* pitches, const float* strengths)
            : pitches_(pitches), strengths_(strengths) {}
        FramePitch operator*() const { return FramePitch{*pitches_, *strengths_}; }
        Iterator& operator++() {
            ++pitches_;
            ++strengths_;
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const Iterator& a, const Iterator& b) {
            return a.pitches_ == b.pitches_;
        }

      private:
        const std::uint8_t* pitches_ = nullptr;
        const float* strengths_ = nullptr;
    };

    Iterator begin() const { return Iterator(pitches_, strengths_); }
    Iterator end() const { return Iterator(pitches_ + size_, strengths_ + size_); }

  private:
    const std::uint8_t* pitches_ = nullptr;
    const float* strengths_ = nullptr;
    std::size_t size_ = 0;
};

class FramePitchLists {
  public:
    /// Frames held.
    std::size_t size() const { return frames_; }
    bool empty() const { return frames_ == 0; }

    /// The list of frame `frame` (< size()). Valid until the lists change.
    PitchList operator[](std::size_t frame) const;

    /// Makes room for `frames` more frames with `pitches` pitches in all, so
    /// that pushing them allocates nothing more.
    void reserve(std::size_t frames, std::size_t pitches);

    /// Appends the next frame's list.
    void push_back(std::span<const FramePitch> list);

    /// Appends every frame of `block` after the frames held, taking its
    /// storage over rather than copying it.
    void append(FramePitchLists&& block);

    /// Calls `visit(frame, list)` for every frame in order; faster than
    /// looking each frame up.
    template <class Visitor>
    void for_each(Visitor visit) const;

    /// Empties the list of every frame for which `silent(frame)` holds, and
    /// releases what the lists no longer need.
    template <class Predicate>
    void clear_where(Predicate silent);

  private:
    // Consecutive frames, from `first` on: the list of frame first + i is
    // entries ends[i - 1] (0 for i = 0) to ends[i] of the two arrays.
    struct Block {
        std::size_t first = 0;
        std::vector<std::uint32_t> ends;
        std::vector<std::uint8_t> pitches;
        std::vector<float> strengths;
    };

    /// The block the next frame goes to, with room in its offsets for
    /// `more_pitches`.
    Block& open_block(std::size_t more_pitches);

    std::vector<Block> blocks_;
    std::size_t frames_ = 0;
};

template <class Visitor>
void FramePitchLists::for_each(Visitor visit) const {
    for (const Block& block : blocks_) {
        std::uint32_t from = 0;
        for (std::size_t i = 0; i < block.ends.size(); ++i) {
            const std::uint32_t to = block.ends[i];
            visit(block.first + i,
                  PitchList(block.pitches.data() + from, block.strengths.data() + from, to - from));
            from = to;
        }
    }
}

template <class Predicate>
void FramePitchLists::clear_where(Predicate silent) {
    for (Block& block : blocks_) {
        std::uint32_t kept = 0;
        std::uint32_t from = 0;
        for (std::size_t i = 0; i < block.ends.size(); ++i) {
            const std::uint32_t to = block.ends[i];
            if (!silent(block.first + i)) {
                for (std::uint32_t k = from; k < to; ++k, ++kept) {
                    block.pitches[kept] = block.pitches[k];
                    block.strengths[kept] = block.strengths[k];
                }
            }
            block.ends[i] = kept;
            from = to;
        }
        block.pitches.resize(kept);
        block.pitches.shrink_to_fit();
        block.strengths.resize(kept);
        block.strengths.shrink_to_fit();
    }
}

}  // namespace tonewright
