#pragma once
/// Text for and from the user: paths shown as UTF-8 (Linux paths are bytes), and
/// Unicode white-space trimming of typed names and paths.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tonewright {

/// True when `bytes` is well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

/// `bytes` with every ill-formed sequence replaced by U+FFFD.
std::string to_utf8_lossy(std::string_view bytes);

/// `text` without Unicode white space at either end.
std::string_view trim_white_space(std::string_view text);

/// The whole path as UTF-8 text for messages (ill-formed bytes shown as U+FFFD).
std::string path_text(const std::filesystem::path& path);

/// The file-name part as text, or nothing when the path has no file name, the
/// name is "..", or it is not valid UTF-8.
std::optional<std::string> display_name(const std::filesystem::path& path);

}  // namespace tonewright
