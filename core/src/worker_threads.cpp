#include "worker_threads.hpp"

#include <thread>

namespace tonewright {

std::size_t hardware_threads() {
    const unsigned threads = std::thread::hardware_concurrency();
    return threads > 0 ? threads : 1;
}

}  // namespace tonewright
