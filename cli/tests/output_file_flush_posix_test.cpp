// The order in which the safe writer flushes and renames. Whether data reaches
// the disk cannot be seen from a running system, so this test program puts its
// own fsync and rename in place of the C library's: they pass every call on to
// the real ones and, while a test listens, note what was flushed or renamed.

#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "output_file.hpp"
#include "temp_folder.hpp"

namespace {

/// The calls noted while a test listens: "fsync <path>" or "rename <from> <to>".
std::vector<std::string>* journal = nullptr;

/// The path an open descriptor stands for.
std::string path_of(int fd) {
    std::array<char, 4096> target{};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), target.data(), target.size() - 1);
    return length > 0 ? std::string(target.data(), static_cast<std::size_t>(length)) : "?";
}

template <typename Function>
Function next_definition(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fsync(int fd) {
    static const auto real = next_definition<int (*)(int)>("fsync");
    if (journal != nullptr) journal->push_back("fsync " + path_of(fd));
    return real(fd);
}

extern "C" int rename(const char* from, const char* to) noexcept {
    static const auto real = next_definition<int (*)(const char*, const char*)>("rename");
    if (journal != nullptr) journal->push_back(std::string("rename ") + from + " " + to);
    return real(from, to);
}

namespace tonewright {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::TempFolder;

TEST(WriteWholeFile, FlushesTheFileBeforeTheRenameAndTheFolderAfterIt) {
    struct Case {
        const char* name;
        std::string file_name;
        bool old_file;
    };
    const Case cases[] = {
        {"a new file", "take.mid", false},
        {"replacing a file", "take.mid", true},
        // The longest name most file systems allow; the temporary name beside
        // it must not be longer.
        {"a name at the file system's limit", std::string(251, 'n') + ".mid", false},
        {"replacing a file at the limit", std::string(250, 'n') + ".json", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        const fs::path folder = fs::canonical(temp.path());
        const fs::path target = folder / c.file_name;
        if (c.old_file) temp.write(c.file_name, "the old content");

        std::vector<std::string> calls;
        journal = &calls;
        const auto error = write_whole_file(target, "the new content");
        journal = nullptr;

        EXPECT_EQ(error, std::nullopt);
        EXPECT_EQ(read_file(target), "the new content");
        EXPECT_EQ(calls.size(), 3u) << ::testing::PrintToString(calls);
        if (calls.size() != 3) continue;
        // fsync <temporary>, rename <temporary> <target>, fsync <folder>
        const std::string temporary = calls[0].substr(std::string("fsync ").size());
        EXPECT_EQ(fs::path(temporary).parent_path(), folder);
        EXPECT_THAT(fs::path(temporary).filename().string(),
                    ::testing::MatchesRegex("\\.tonewright-[0-9a-v]{12}"));
        EXPECT_EQ(calls[1], "rename " + temporary + " " + target.string());
        EXPECT_EQ(calls[2], "fsync " + folder.string());
        EXPECT_FALSE(fs::exists(temporary));
    }
}

}  // namespace
}  // namespace tonewright
