#pragma once
/// Helpers of the Windows file layer, shared by file_access_windows.cpp and
/// output_file_windows.cpp. Included only by *_windows.cpp files.

#include <windows.h>

#include <cstddef>
#include <filesystem>
#include <string>

namespace tonewright {

/// The name to hand the system for `path`: as it is while its full path fits
/// the classic limit (MAX_PATH, 260 characters with the terminating null),
/// else the "\\?\" form of the full path.
std::wstring system_path(const std::filesystem::path& path);

/// The most bytes one ReadFile or WriteFile call is asked to move. Their
/// counts are 32-bit; a gigabyte stays well inside that and still takes any
/// buffer the program reads or writes in one call or a few.
constexpr std::size_t largest_transfer = std::size_t{1} << 30;

/// The system's description of an error code (FormatMessageW), as UTF-8
/// without the trailing line break.
std::string system_error_text(DWORD code);

/// True for the error codes that mean "no such file or folder".
bool is_missing_error(DWORD code);

}  // namespace tonewright
