#include <windows.h>
#include <shellapi.h>

#include "command_line.hpp"
#include "windows_text.hpp"

namespace tonewright {

std::vector<std::string> program_arguments(int /*argc*/, char** /*argv*/) {
    int count = 0;
    wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (words == nullptr) return {};
    std::vector<std::string> arguments;
    // The first word is the program itself.
    for (int i = 1; i < count; ++i) arguments.push_back(utf8_from_wide(words[i]));
    LocalFree(words);
    return arguments;
}

}  // namespace tonewright
