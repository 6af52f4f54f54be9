#pragma once
/// How many threads share the frame analysis of one clip.

#include <cstddef>
#include <cstdint>
#include <limits>

namespace tonewright {

/// The frame count of a clip whose samples are still arriving.
inline constexpr std::uint64_t unknown_frames = std::numeric_limits<std::uint64_t>::max();

/// A thread pays for its start, its copies of the transform and search
/// tables and one extra transform, some 0.3 ms of CPU or about 12 frames at
/// 44.1 kHz; this many frames a thread keeps that under 5 % of its share.
inline constexpr std::uint64_t frames_per_thread = 256;

/// The threads, the caller among them, that analyse a clip of `frames` frames
/// (unknown_frames while it arrives) when the caller asks for `requested`;
/// the one rule for every count a caller passes. A count the caller names is
/// kept within 1..max_threads and no more than the clip has frames. 0 asks
/// for the machine's hardware threads, but no more than one per
/// frames_per_thread frames of a clip held in full, so that a short clip,
/// which would not repay a thread's start, stays on one thread; a clip that
/// arrives in pieces gets its threads one by one as the frames arrive instead.
std::size_t analysis_threads(std::uint32_t requested, std::uint64_t frames);

}  // namespace tonewright
