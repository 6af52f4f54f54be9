#include "console.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>


namespace tonewright {
namespace {

enum class Input { terminal, dev_null, pipe };

struct Probe {
    bool own_console = false;
    bool stdin_terminal = false;
};

/// Asks both questions in a child process set up as described: optionally the
/// leader of a new session, with standard input on a fresh pseudo-terminal, on
/// /dev/null or on a pipe. The answers come back in the exit status.
Probe probe_console(bool session_leader, Input input) {
    int terminal = -1;
    int master = -1;
    if (input == Input::terminal) {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(master, 0);
        EXPECT_EQ(grantpt(master), 0);
        EXPECT_EQ(unlockpt(master), 0);
        char name[128];
        EXPECT_EQ(ptsname_r(master, name, sizeof name), 0);
        terminal = open(name, O_RDWR | O_NOCTTY);
    } else if (input == Input::dev_null) {
        terminal = open("/dev/null", O_RDONLY);
    } else {
        int ends[2];
        EXPECT_EQ(pipe(ends), 0);
        terminal = ends[0];
        close(ends[1]);
    }
    EXPECT_GE(terminal, 0);

    const pid_t child = fork();
    if (child == 0) {
        if (session_leader) {
            if (setsid() < 0) _exit(100);
            // Like a terminal emulator: the new terminal becomes the session's own.
            if (input == Input::terminal && ioctl(terminal, TIOCSCTTY, 0) != 0) _exit(101);
        }
        if (dup2(terminal, STDIN_FILENO) < 0) _exit(102);
        _exit((has_own_console() ? 1 : 0) | (stdin_is_terminal() ? 2 : 0));
    }
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    close(terminal);
    if (master >= 0) close(master);
    EXPECT_TRUE(WIFEXITED(status));
    const int code = WEXITSTATUS(status);
    EXPECT_LT(code, 4) << "the probe failed to set itself up";
    return {(code & 1) != 0, (code & 2) != 0};
}

TEST(Console, OwnConsoleOnlyForSessionLeaderOnATerminal) {
    struct Case {
        const char* name;
        bool session_leader;
        Input input;
        bool own_console;
        bool stdin_terminal;
    };
    const Case cases[] = {
        {"started by a terminal emulator", true, Input::terminal, true, true},
        {"started from a shell", false, Input::terminal, false, true},
        {"own session, input from /dev/null", true, Input::dev_null, false, false},
        {"own session, input from a pipe", true, Input::pipe, false, false},
        {"from a shell, input redirected", false, Input::dev_null, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Probe probe = probe_console(c.session_leader, c.input);
        EXPECT_EQ(probe.own_console, c.own_console);
        EXPECT_EQ(probe.stdin_terminal, c.stdin_terminal);
    }
}

}  // namespace
}  // namespace tonewright
