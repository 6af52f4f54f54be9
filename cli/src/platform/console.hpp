#pragma once
/// The platform layer: the few console services the front end needs. This is
/// the only place that talks to the operating system's terminal interfaces
/// (console_posix.cpp, console_windows.cpp; console.cpp is shared).

#include <iosfwd>
#include <string>
#include <string_view>

namespace tonewright {

/// True when the program owns its console window, as after a double-click or
/// a drop onto the program: then the window closes when the program ends, so
/// runs hold it open at the end. On POSIX: started directly by a terminal
/// emulator (the session leader) with standard input on that terminal. On
/// Windows: the only process attached to its console, with standard input a
/// terminal.
bool has_own_console();

/// True when standard input is an interactive terminal: on Windows a console,
/// or the pseudo-terminal pipe of a terminal emulator such as mintty.
bool stdin_is_terminal();

/// Prints "\nPress Enter to close.", flushes, and reads one line (or end of input).
void wait_for_enter(std::ostream& out, std::istream& in);

/// Connects std::cin, std::cout and std::cerr to the process's standard
/// handles. On Windows, text to and from a console goes through the console's
/// wide-character functions, so any Unicode text arrives intact, and pipes and
/// files get the UTF-8 bytes unchanged (no carriage returns added); lines read
/// lose the carriage return before their line break. On POSIX the streams
/// already do this and nothing changes. Call once, first thing in main.
void connect_standard_streams();

/// True when `name` is the name of a pipe that a Cygwin or MSYS terminal
/// (mintty and its kin) gives a program instead of a console:
/// "\msys-<hex>-pty<n>-from-master" and the like.
bool is_pseudo_terminal_pipe_name(std::u16string_view name);

}  // namespace tonewright
