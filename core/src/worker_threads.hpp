#pragma once
/// The machine's capacity for worker threads.

#include <cstddef>

namespace tonewright {

/// The hardware threads of the machine, at least 1.
std::size_t hardware_threads();

}  // namespace tonewright
