/*
 * Decides when folder entries are flushed and makes up temporary file names. The live
 * FolderFlushes of a thread form a stack linked through outer_, and folder_entry_written adds to
 * its top.
 */
#include "output_file.hpp"

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

namespace tonewright {
namespace {

/// The innermost FolderFlushes of this thread, or null.
thread_local FolderFlushes* current_flushes = nullptr;

}  // namespace

FolderFlushes::FolderFlushes() : outer_(current_flushes) { current_flushes = this; }

// Scopes must end in reverse order of their creation, since this makes outer_ current again.
FolderFlushes::~FolderFlushes() {
    flush();
    current_flushes = outer_;
}

void FolderFlushes::flush() {
    flush_folders(folders_);
    folders_.clear();
}

void folder_entry_written(const std::filesystem::path& folder) {
    FolderFlushes* flushes = current_flushes;
    if (flushes == nullptr) {
        flush_folders({folder});
        return;
    }
    std::vector<std::filesystem::path>& folders = flushes->folders_;
    // Compares spellings only; flush_folders may still meet one folder under two names.
    if (std::find(folders.begin(), folders.end(), folder) == folders.end())
        folders.push_back(folder);
}

std::filesystem::path temporary_file_name() {
    constexpr std::string_view digits = "0123456789abcdefghijklmnopqrstuv";
    std::random_device random;
    const std::uint64_t bits = (std::uint64_t{random()} << 32) | random();
    std::string name = ".tonewright-";
    // Each digit takes 5 bits, lowest first: bits of 33 would give "11" and then ten zeros.
    for (int digit = 0; digit < 12; ++digit) name += digits[(bits >> (5 * digit)) & 31];
    return name;
}

}  // namespace tonewright
