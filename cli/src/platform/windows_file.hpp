#pragma once
/// Helpers of the Windows file layer, shared by file_access_windows.cpp and
/// output_file_windows.cpp. Included only by *_windows.cpp files.

#include <windows.h>

#include <filesystem>
#include <string>

namespace tonewright {

/// The name to hand the system for `path`: as it is, or past the classic
/// 260-character limit the "\\?\" form of the full path.
std::wstring system_path(const std::filesystem::path& path);

/// The system's description of an error code (FormatMessageW), as UTF-8
/// without the trailing line break.
std::string system_error_text(DWORD code);

/// True for the error codes that mean "no such file or folder".
bool is_missing_error(DWORD code);

}  // namespace tonewright
