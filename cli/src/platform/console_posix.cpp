#include <unistd.h>

#include "console.hpp"

namespace tonewright {

// A terminal emulator that runs the program directly makes it the leader of a
// new session on a fresh terminal, and closes the window when it ends; started
// from a shell, the shell leads the session. Redirected input never counts.
bool has_own_console() { return getsid(0) == getpid() && stdin_is_terminal(); }

bool stdin_is_terminal() { return isatty(STDIN_FILENO) == 1; }

// The standard streams already pass UTF-8 bytes through unchanged.
void connect_standard_streams() {}

}  // namespace tonewright
