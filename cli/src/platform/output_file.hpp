#pragma once
/// Writing an output file whole, so that a failed write never damages a good file.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tonewright {

/// Writes `bytes` as the whole file at `path`, creating or replacing it. A new
/// or regular file is replaced only by a complete one: a write that fails
/// leaves the old file as it was and no temporary file behind, and the new
/// file reaches the disk before it takes the old one's place. Other targets
/// (/dev/null, a pipe) are written directly. Returns "cannot write <path>:
/// <reason>" on failure.
std::optional<std::string> write_whole_file(const std::filesystem::path& path,
                                            std::string_view bytes);

}  // namespace tonewright
