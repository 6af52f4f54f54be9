#pragma once
// What the targets that fuzz whole files share: the extensions an input's
// first byte picks from, and a folder of the process's own for the file.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace tonewright::fuzz {

inline constexpr const char* kExtensions[] = {"",    "mp3", "wav", "flac", "m4a",
                                              "ogg", "aac", "mka", "opus", "txt"};

/// One folder per process, so parallel fuzzing jobs do not share files; it is
/// named after `target` on the first call and removed when the process exits.
inline const std::filesystem::path& work_folder(const char* target) {
    static const std::filesystem::path folder = [target] {
        const std::filesystem::path base = std::filesystem::exists("/dev/shm")
                                               ? "/dev/shm"
                                               : std::filesystem::temp_directory_path();
        auto path = base / (std::string("tonewright_fuzz_") + target + "_" +
                            std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        return path;
    }();
    // Registered once the path exists, so that it runs before the path's
    // destructor at exit (a function registered while the path was being
    // made would run after it, with nothing left to remove).
    static const bool removed_at_exit = std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }) == 0;
    (void)removed_at_exit;
    return folder;
}

}  // namespace tonewright::fuzz
