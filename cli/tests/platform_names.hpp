#pragma once
/// How file names differ between the platforms the tests run on, so that one
/// test states a behaviour once for both. Names made from text go through
/// `path_from_text`, as the program makes them: on Windows a path built from a
/// narrow string would pass through the ANSI code page instead.

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "file_access.hpp"
#include "output_file.hpp"
#include "path_text.hpp"
#include "temp_folder.hpp"

namespace tonewright::test_support {

// The facts that differ, one file per platform (platform_names_posix.cpp,
// platform_names_windows.cpp).

/// Whether a file name may hold any character but the separator and NUL.
extern const bool names_take_any_character;
/// Text that is not valid UTF-8 and still makes a file name on this platform.
extern const std::string ill_formed;
/// How the loader ends its error for a path that runs through a file
/// (`take.wav/inside`).
extern const std::string through_file_ending;

/// How messages show `ill_formed`: one U+FFFD per byte.
inline std::string ill_formed_shown() {
    std::string shown;
    for (std::size_t i = 0; i < ill_formed.size(); ++i) shown += "\xEF\xBF\xBD";
    return shown;
}

/// Creates the file `name` (UTF-8 text, `ill_formed` allowed) in `folder`
/// holding `content`, or says that the file system refuses the name. Wine
/// keeps every Windows name as a UTF-8 Linux name, so it refuses an unpaired
/// surrogate, which NTFS takes.
inline bool create_named_file(const std::filesystem::path& folder, std::string_view name,
                              std::string_view content = "x") {
    const std::filesystem::path file = folder / path_from_text(name);
    std::ofstream(file, std::ios::binary) << content;
    std::error_code error;
    return std::filesystem::exists(file, error);
}

/// The bytes of `path` with '/' between its parts on every platform, for
/// comparing paths that the test joined with those the program joined.
inline std::string generic_bytes(const std::filesystem::path& path) {
    std::string bytes = path_bytes(path);
    if constexpr (std::filesystem::path::preferred_separator != '/') {
        for (char& byte : bytes) {
            if (byte == static_cast<char>(std::filesystem::path::preferred_separator)) byte = '/';
        }
    }
    return bytes;
}

/// The system's own reason, as the program words it, why a file cannot be
/// written into a folder that does not exist: "No such file or directory" on
/// POSIX, FormatMessageW's text on Windows.
inline std::string missing_folder_reason() {
    TempFolder temp;
    const std::filesystem::path target = temp.path() / "missing" / "x.mid";
    const std::optional<std::string> error = write_whole_file(target, "");
    const std::string start = "cannot write " + path_text(target) + ": ";
    if (!error || !error->starts_with(start)) {
        ADD_FAILURE() << "writing into a missing folder gave " << error.value_or("no error");
        return "?";
    }
    return error->substr(start.size());
}

}  // namespace tonewright::test_support
