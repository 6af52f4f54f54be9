#include <unistd.h>

#include <istream>
#include <ostream>
#include <string>

#include "console.hpp"

namespace tonewright {

// A terminal emulator that runs the program directly makes it the leader of a
// new session on a fresh terminal, and closes the window when it ends; started
// from a shell, the shell leads the session. Redirected input never counts.
bool has_own_console() { return getsid(0) == getpid() && stdin_is_terminal(); }

bool stdin_is_terminal() { return isatty(STDIN_FILENO) == 1; }

void wait_for_enter(std::ostream& out, std::istream& in) {
    out << "\nPress Enter to close.";
    out.flush();
    std::string line;
    std::getline(in, line);
}

}  // namespace tonewright
