#pragma once
/// Runs the built program as a child process for end-to-end tests.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tonewright::test {

/// What a finished run left behind.
struct ProgramResult {
    std::string out;  ///< everything written to standard output
    std::string err;  ///< everything written to standard error
    /// The exit status, or -1 when the process was ended by a signal (a crash or
    /// the time limit); `signal` then tells which.
    int status = -1;
    int signal = 0;
};

struct ProgramRun {
    std::vector<std::string> args = {};         ///< arguments after the program name
    std::filesystem::path working_folder = {};  ///< empty: the test's own working folder
    std::optional<std::string> input = {};      ///< standard input; absent: /dev/null
    std::chrono::seconds time_limit{120};       ///< the child is killed after this long
    std::filesystem::path program = TONEWRIGHT_BINARY;
};

/// Runs the program with its standard input, output and error redirected (so it
/// never sees a terminal) and waits for it to end.
ProgramResult run_program(const ProgramRun& run);

/// Runs the program as the leader of a new session whose controlling terminal is
/// a fresh pseudo-terminal, as a terminal emulator starts it. `typed` is written
/// to the terminal as keyboard input; the result's `out` is everything the
/// program wrote to the terminal (line breaks arrive as "\r\n"), `err` is empty.
ProgramResult run_program_on_terminal(const ProgramRun& run, const std::string& typed);

}  // namespace tonewright::test
