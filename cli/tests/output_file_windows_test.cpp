#include "output_file.hpp"

#include <gtest/gtest.h>

#include <string>

#include "path_text.hpp"
#include "temp_folder.hpp"

namespace tonewright {
namespace {

namespace fs = std::filesystem;
using tonewright::test_support::TempFolder;

TEST(WriteWholeFile, ExplainsWithTheSystemsOwnTextOnOneLine) {
    TempFolder temp;
    const fs::path missing = temp.path() / "missing" / "out.mid";
    const std::optional<std::string> error = write_whole_file(missing, "x");
    ASSERT_TRUE(error.has_value());
    const std::string start = "cannot write " + path_text(missing) + ": ";
    ASSERT_GT(error->size(), start.size());
    EXPECT_EQ(error->substr(0, start.size()), start);
    EXPECT_EQ(error->find_first_of("\r\n"), std::string::npos) << *error;
}

TEST(WriteWholeFile, WritesDevicesInPlace) {
    EXPECT_EQ(write_whole_file("NUL", "into nothing"), std::nullopt);
}

}  // namespace
}  // namespace tonewright
