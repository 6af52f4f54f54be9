#include "output_file.hpp"

#include <windows.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <variant>

#include "file_access.hpp"
#include "path_text.hpp"
#include "temp_folder.hpp"
#include "windows_file.hpp"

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

// The classic limit holds for the full path, into which the system turns a
// relative name: a short name in a deep current folder is past it.
TEST(WriteWholeFile, WritesARelativeNameWhoseFullPathIsPastTheClassicLimit) {
    TempFolder temp;
    // A current folder within the limit for folders (248 characters), and a
    // name that takes the full path past MAX_PATH.
    fs::path deep = temp.path();
    while (deep.native().size() < 220) deep /= std::wstring(20, L'd');
    fs::create_directories(deep);
    const fs::path before = fs::current_path();
    fs::current_path(deep);
    const fs::path name = std::wstring(60, L'n') + L".mid";
    ASSERT_GT(deep.native().size() + 1 + name.native().size(), std::size_t{MAX_PATH});

    const std::optional<std::string> error = write_whole_file(name, "MThd");
    fs::current_path(before);
    EXPECT_EQ(error, std::nullopt);
    auto opened = InputFile::open(deep / name);
    ASSERT_TRUE(std::holds_alternative<InputFile>(opened));
    EXPECT_EQ(std::get<InputFile>(opened).size(), 4);
    // Removed here: the test folder's own cleanup uses the classic names.
    DeleteFileW(system_path(deep / name).c_str());
}

}  // namespace
}  // namespace tonewright
