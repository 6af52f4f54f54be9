/*
 * Checks how walk_folder treats a folder it cannot list on POSIX: a locked or missing folder adds
 * no files, and a locked one does not keep its readable neighbours from being listed.
 */
#include "inputs.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

#include "temp_folder.hpp"

namespace tonewright {
namespace {

namespace fs = std::filesystem;
using tonewright::test_support::TempFolder;

// Folder permissions that forbid listing exist only on POSIX.
TEST(WalkFolder, UnreadableFoldersGiveNothing) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    TempFolder temp;
    temp.write("open/a.mp3");
    temp.write("closed/b.mp3");
    fs::permissions(temp.path() / "closed", fs::perms::none);
    std::vector<fs::path> files;
    walk_folder(temp.path(), 0, files);
    EXPECT_EQ(files, std::vector<fs::path>{temp.path() / "open/a.mp3"});

    // Emptied first, so the check below sees only what the second walk adds.
    files.clear();
    walk_folder(temp.path() / "missing", 0, files);
    EXPECT_TRUE(files.empty());
}

}  // namespace
}  // namespace tonewright
