#include "worker_threads.hpp"

#include <system_error>
#include <thread>
#include <vector>

namespace tonewright {

void run_parts(std::size_t count, const std::function<void(std::size_t)>& part) {
    if (count == 0) return;
    std::vector<std::size_t> unstarted;
    // Every jthread joins when it is destroyed, at the return from this
    // function, also when a part run here throws.
    std::vector<std::jthread> workers;
    workers.reserve(count - 1);
    for (std::size_t i = 1; i < count; ++i) {
        try {
            workers.emplace_back(part, i);
        } catch (const std::system_error&) {
            unstarted.push_back(i);
        }
    }
    part(0);
    for (std::size_t i : unstarted) part(i);
}

std::size_t hardware_threads() {
    const unsigned threads = std::thread::hardware_concurrency();
    return threads > 0 ? threads : 1;
}

}  // namespace tonewright
