#pragma once
/// Text for and from the user: paths shown as printable UTF-8 (Linux paths are
/// bytes), and Unicode white-space trimming of typed names and paths.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tonewright {

/// True when `bytes` is well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

/// `bytes` as text that is safe to print: every ill-formed sequence, and every
/// control character (C0, DEL and C1), replaced by U+FFFD. A name with a line
/// break would otherwise split its line, and one with an escape sequence could
/// rewrite the user's terminal.
std::string printable_text(std::string_view bytes);

/// `text` without Unicode white space at either end.
std::string_view trim_white_space(std::string_view text);

/// The whole path as printable text for messages.
std::string path_text(const std::filesystem::path& path);

/// The file-name part as printable text, or nothing when the path has no file
/// name, the name is "..", or it is not valid UTF-8.
std::optional<std::string> display_name(const std::filesystem::path& path);

}  // namespace tonewright
