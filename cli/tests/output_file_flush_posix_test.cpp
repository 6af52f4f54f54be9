// The order in which the safe writer flushes and renames. Whether data reaches
// the disk cannot be seen from a running system, so this test program puts its
// own fsync, fdatasync and rename in place of the C library's: they pass every
// call on to the real ones and, while a test listens, note what was flushed or
// renamed.

#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "batch.hpp"
#include "interactive.hpp"
#include "output_file.hpp"
#include "temp_folder.hpp"

namespace {

/// The calls noted while a test listens: "fsync <path>", "fdatasync <path>"
/// or "rename <from> <to>".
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

extern "C" int fdatasync(int fd) {
    static const auto real = next_definition<int (*)(int)>("fdatasync");
    if (journal != nullptr) journal->push_back("fdatasync " + path_of(fd));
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
using ::testing::ElementsAre;
using ::testing::StartsWith;

/// Notes the calls for as long as it lives.
class Listening {
  public:
    Listening() { journal = &calls; }
    ~Listening() { journal = nullptr; }
    Listening(const Listening&) = delete;
    Listening& operator=(const Listening&) = delete;
    std::vector<std::string> calls;
};

/// The folder flushes among `calls`, in order.
std::vector<std::string> folder_flushes(const std::vector<std::string>& calls) {
    std::vector<std::string> flushes;
    for (const std::string& call : calls) {
        if (call.starts_with("fsync ")) flushes.push_back(call);
    }
    return flushes;
}

/// Checks that `calls` is a data flush and a rename onto `target` for each
/// output in turn, first the data of the temporary file, then its rename.
void expect_data_then_rename(const std::vector<std::string>& calls,
                             const std::vector<fs::path>& targets) {
    ASSERT_EQ(calls.size(), 2 * targets.size()) << ::testing::PrintToString(calls);
    for (std::size_t i = 0; i < targets.size(); ++i) {
        SCOPED_TRACE(targets[i].string());
        ASSERT_THAT(calls[2 * i], StartsWith("fdatasync "));
        const std::string temporary = calls[2 * i].substr(std::string("fdatasync ").size());
        EXPECT_EQ(fs::path(temporary).parent_path(), fs::canonical(targets[i].parent_path()));
        EXPECT_THAT(fs::path(temporary).filename().string(),
                    ::testing::MatchesRegex("\\.tonewright-[0-9a-v]{12}"));
        // Renamed as the target's folder is spelled; the flush saw its real path.
        const fs::path renamed = targets[i].parent_path() / fs::path(temporary).filename();
        EXPECT_EQ(calls[2 * i + 1], "rename " + renamed.string() + " " + targets[i].string());
        EXPECT_FALSE(fs::exists(temporary));
    }
}

TEST(WriteWholeFile, FlushesTheDataBeforeTheRenameAndTheFolderAfterIt) {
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

        Listening listening;
        EXPECT_EQ(write_whole_file(target, "the new content"), std::nullopt);
        EXPECT_EQ(read_file(target), "the new content");
        // Without a FolderFlushes the folder follows at once.
        ASSERT_EQ(listening.calls.size(), 3u) << ::testing::PrintToString(listening.calls);
        expect_data_then_rename({listening.calls.begin(), listening.calls.begin() + 2}, {target});
        EXPECT_EQ(listening.calls[2], "fsync " + folder.string());
    }
}

TEST(FolderFlushes, FlushEachFolderOnceWhenTheyEndAndNotBefore) {
    TempFolder temp;
    const fs::path first = fs::canonical(temp.folder("first"));
    const fs::path second = fs::canonical(temp.folder("second"));
    // The first folder a second time, spelled another way.
    const std::vector<fs::path> targets = {first / "a.mid", first / "a.json", second / "a.mid",
                                           second / ".." / "first" / "b.mid"};

    Listening listening;
    {
        FolderFlushes flushes;
        for (const fs::path& target : targets) {
            EXPECT_EQ(write_whole_file(target, "new"), std::nullopt);
        }
        // Every file's data before its rename, and no folder yet.
        expect_data_then_rename(listening.calls, targets);
    }
    EXPECT_THAT(folder_flushes(listening.calls),
                ElementsAre("fsync " + first.string(), "fsync " + second.string()));
    EXPECT_EQ(listening.calls.size(), 2 * targets.size() + 2);
}

/// Writes a .mid and a .json beside each input, as the conversion does.
std::optional<std::string> write_outputs(const fs::path& input, const RunSettings&,
                                         std::ostream&) {
    if (auto error = write_whole_file(fs::path(input).replace_extension(".mid"), "midi")) return error;
    return write_whole_file(fs::path(input).replace_extension(".json"), "{}");
}

TEST(FolderFlushes, ABatchFlushesEachFolderOnceAfterItsLastFile) {
    TempFolder temp;
    const fs::path first = fs::canonical(temp.folder("first"));
    const fs::path second = fs::canonical(temp.folder("second"));
    RunSettings settings;
    settings.quiet = true;
    settings.inputs = {first / "a.wav", second / "b.wav", first / "c.wav"};
    std::ostringstream out;
    std::ostringstream err;
    std::istringstream in;

    Listening listening;
    EXPECT_EQ(run_batch(settings, out, err, in, false, write_outputs), ExitStatus::success);
    ASSERT_EQ(listening.calls.size(), 2 * 6 + 2) << ::testing::PrintToString(listening.calls);
    EXPECT_THAT(std::vector<std::string>(listening.calls.end() - 2, listening.calls.end()),
                ElementsAre("fsync " + first.string(), "fsync " + second.string()));
}

TEST(FolderFlushes, TheInteractiveModeFlushesAfterEachAnswer) {
    TempFolder temp;
    const fs::path album = fs::canonical(temp.folder("album"));
    temp.write("album/a.wav");
    temp.write("album/b.wav");
    temp.write("single.wav");
    // A folder of two files, then one file: one flush for each answer.
    std::istringstream in(album.string() + "\n" + (album / "a.wav").string() + "\n");
    std::ostringstream out;

    Listening listening;
    run_interactive(in, out, false, RunSettings{}, write_outputs);
    const std::string flush = "fsync " + album.string();
    ASSERT_EQ(listening.calls.size(), 4 * 2 + 1 + 2 * 2 + 1)
        << ::testing::PrintToString(listening.calls);
    EXPECT_EQ(listening.calls[8], flush);
    EXPECT_EQ(listening.calls[13], flush);
    EXPECT_THAT(folder_flushes(listening.calls), ElementsAre(flush, flush));
}

}  // namespace
}  // namespace tonewright
