#include "output_file.hpp"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "temp_folder.hpp"

namespace tonewright {
namespace {

namespace fs = std::filesystem;
using tonewright::test_support::names_in;
using tonewright::test_support::read_file;
using tonewright::test_support::TempFolder;

TEST(WriteWholeFile, ExplainsWithTheSystemsReason) {
    TempFolder temp;
    temp.write("out.mid");  // a file on the way to a path is "Not a directory"
    struct Case {
        fs::path path;
        std::string error;
    };
    const Case cases[] = {
        {temp.path() / "missing/out.mid",
         "cannot write " + temp.path().string() + "/missing/out.mid: No such file or directory"},
        {temp.path(), "cannot write " + temp.path().string() + ": Is a directory"},
        {"", "cannot write : No such file or directory"},
        {temp.path() / "out.mid/x.mid",
         "cannot write " + temp.path().string() + "/out.mid/x.mid: Not a directory"},
        {temp.path() / "missing\xFF/x.mid",
         "cannot write " + temp.path().string() + "/missing\xEF\xBF\xBD/x.mid: No such file or directory"},
        // One byte beyond the file system's limit (a name of 255 bytes is
        // written, see the flushing test).
        {temp.path() / std::string(256, 'n'),
         "cannot write " + temp.path().string() + "/" + std::string(256, 'n') + ": File name too long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(write_whole_file(c.path, "x"), c.error);
    }
}

TEST(WriteWholeFile, AWriteThatFailsPartWayLeavesTheOldFileAsItWas) {
    struct Case {
        const char* name;
        bool old_file;
    };
    for (const Case c : {Case{"replacing a file", true}, Case{"a new file", false}}) {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        const fs::path file = temp.path() / "take.mid";
        if (c.old_file) temp.write("take.mid", "the good old file");

        // A file size limit stops the write after a few bytes, as a full disk
        // would; the signal it raises is ignored, so write() reports EFBIG.
        rlimit saved{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit small = saved;
        small.rlim_cur = 8;
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        const auto error = write_whole_file(file, std::string(4096, 'x'));
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);

        EXPECT_EQ(error, "cannot write " + file.string() + ": File too large");
        if (c.old_file) {
            EXPECT_EQ(read_file(file), "the good old file");
            EXPECT_THAT(names_in(temp.path()), ::testing::ElementsAre("take.mid"));
        } else {
            EXPECT_THAT(names_in(temp.path()), ::testing::IsEmpty());
        }
    }
}

TEST(WriteWholeFile, KeepsPermissionsLinksAndSpecialFiles) {
    TempFolder temp;
    // A replaced file keeps its permissions; a new one gets the usual ones.
    const fs::path kept = temp.write("kept.mid", "old");
    fs::permissions(kept, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(write_whole_file(kept, "new"), std::nullopt);
    EXPECT_EQ(read_file(kept), "new");
    EXPECT_EQ(fs::status(kept).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(write_whole_file(temp.path() / "new.mid", "new"), std::nullopt);
    EXPECT_EQ(static_cast<mode_t>(fs::status(temp.path() / "new.mid").permissions()),
              0666 & ~mask);

    // A link stays a link, and its target gets the new content.
    const fs::path link = temp.path() / "link.mid";
    fs::create_symlink("kept.mid", link);
    EXPECT_EQ(write_whole_file(link, "through the link"), std::nullopt);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read_file(kept), "through the link");

    // A pipe is written into, not replaced by a file.
    const fs::path pipe = temp.path() / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(write_whole_file(pipe, "to the reader"), std::nullopt);
    std::string received(64, '\0');
    const ssize_t count = ::read(reader, received.data(), received.size());
    ::close(reader);
    EXPECT_EQ(received.substr(0, count > 0 ? static_cast<std::size_t>(count) : 0), "to the reader");
    EXPECT_TRUE(fs::is_fifo(pipe));
    EXPECT_THAT(names_in(temp.path()),
                ::testing::ElementsAre("kept.mid", "link.mid", "new.mid", "pipe"));
}

}  // namespace
}  // namespace tonewright
