// Reports how the console layer sees the way this process was started, into
// the file named by its one argument, since a console window's text cannot be
// read from outside. The Windows console test runs it under wineconsole (a
// console window of its own, as a double-click gives), under cmd.exe in such
// a window, and with pipes. Three lines:
//   "own console" or "shared console"      has_own_console()
//   "terminal input" or "other input"      stdin_is_terminal()
//   "console shows <text>" or "no console" what the console's cells hold after
//                                          the program wrote a line of text
//                                          beyond any ANSI code page

#include <windows.h>

#include <fstream>
#include <iostream>
#include <string>

#include "console.hpp"
#include "windows_text.hpp"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    tonewright::connect_standard_streams();
    std::ofstream result(argv[1], std::ios::binary);
    result << (tonewright::has_own_console() ? "own console\n" : "shared console\n")
           << (tonewright::stdin_is_terminal() ? "terminal input\n" : "other input\n");

    // e acute, Greek capital omega, Cyrillic zhe: one code page has them all
    // only if it is Unicode.
    const std::string text = "\xC3\xA9 \xCE\xA9 \xD0\xB6";
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO before{};
    const bool console = GetConsoleScreenBufferInfo(out, &before) != 0;
    std::cout << text << std::flush;
    if (!console) {
        result << "no console\n";
    } else {
        std::wstring cells(5, L'\0');
        DWORD read = 0;
        ReadConsoleOutputCharacterW(out, cells.data(), static_cast<DWORD>(cells.size()),
                                    before.dwCursorPosition, &read);
        cells.resize(read);
        result << "console shows " << tonewright::utf8_from_wide(cells) << "\n";
    }
    return result.good() ? 0 : 1;
}
