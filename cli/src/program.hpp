#pragma once
/// The program's name and version, and the shape of its error lines.

#include <string>
#include <string_view>

namespace tonewright {

/// The name that opens the greeting, the help, the version line and every
/// error line.
inline constexpr std::string_view program_name = "Tonewright";

/// The version of the project() call in CMakeLists.txt, passed in by the build.
inline constexpr std::string_view program_version = TONEWRIGHT_VERSION;

/// "Tonewright 1.0.0", without a line break.
inline std::string program_title() {
    return std::string(program_name) + " " + std::string(program_version);
}

/// `message` as a line for the error stream: the program name, ": ", the
/// message and a line break.
inline std::string error_line(std::string_view message) {
    return std::string(program_name) + ": " + std::string(message) + "\n";
}

}  // namespace tonewright
