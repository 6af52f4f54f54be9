#pragma once
/// The platform layer: the few console services the front end needs. This is
/// the only place that talks to the operating system's terminal interfaces.

#include <iosfwd>
#include <string>

namespace tonewright {

/// True when the program owns its terminal: started directly by a terminal
/// emulator (the session leader) with standard input on that terminal. Then the
/// window closes when the program ends, so runs hold it open at the end.
bool has_own_console();

/// True when standard input is an interactive terminal.
bool stdin_is_terminal();

/// Prints "\nPress Enter to close.", flushes, and reads one line (or end of input).
void wait_for_enter(std::ostream& out, std::istream& in);

}  // namespace tonewright
