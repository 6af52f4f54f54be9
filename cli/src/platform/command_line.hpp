#pragma once
/// The program's arguments as the operating system hands them over
/// (command_line_posix.cpp, command_line_windows.cpp).

#include <string>
#include <vector>

namespace tonewright {

/// The arguments after the program's own name, as UTF-8 text. On POSIX they
/// are main's `argv`, bytes unchanged. On Windows they come from the Unicode
/// command line, split by the standard rules (double quotes group, backslashes
/// escape a following quote), since main's `argv` is in the legacy code page
/// and loses every character outside it; a lone surrogate keeps its
/// three-byte form (see wide_text.hpp), so such a name still reaches its file.
std::vector<std::string> program_arguments(int argc, char** argv);

}  // namespace tonewright
