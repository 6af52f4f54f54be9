#include "output_file.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "path_text.hpp"
#include "temp_folder.hpp"

namespace tonewright {
namespace {

namespace fs = std::filesystem;
using tonewright::test_support::names_in;
using tonewright::test_support::read_file;
using tonewright::test_support::TempFolder;

TEST(WriteWholeFile, ReplacesTheWholeContentThroughATemporaryFile) {
    TempFolder temp;
    const fs::path file = temp.path() / "out.mid";
    EXPECT_EQ(write_whole_file(file, std::string("a longer first content")), std::nullopt);
    EXPECT_EQ(write_whole_file(file, std::string("MThd\0\x01", 6)), std::nullopt);
    EXPECT_EQ(read_file(file), std::string("MThd\0\x01", 6));
    // The temporary file went where the target is: nothing else is left.
    EXPECT_THAT(names_in(temp.path()), ::testing::ElementsAre("out.mid"));
    // A folder is named in the program's own words on every platform.
    EXPECT_EQ(write_whole_file(temp.path(), "x"),
              "cannot write " + path_text(temp.path()) + ": Is a directory");
}

}  // namespace
}  // namespace tonewright
