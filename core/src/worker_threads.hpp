#pragma once
/// Runs independent parts of one job side by side and waits for all of them.

#include <cstddef>
#include <functional>

namespace tonewright {

/// Calls `part(i)` once for every i in 0 .. count - 1: part 0 on the calling
/// thread, each other part on a thread of its own. Returns when every part has
/// finished, so no thread outlives the call. A part whose thread cannot be
/// started runs on the calling thread instead. The parts must not touch each
/// other's data.
void run_parts(std::size_t count, const std::function<void(std::size_t)>& part);

/// The hardware threads of the machine, at least 1.
std::size_t hardware_threads();

}  // namespace tonewright
