// End-to-end runs on a terminal of the program's own, which only POSIX
// pseudo-terminals can give a test.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "end_to_end.hpp"
#include "run_program.hpp"

namespace tonewright {
namespace {

namespace fs = std::filesystem;
using test::EndToEnd;
using test::ProgramResult;
using test::read_bytes;
using test::run_program_on_terminal;
using test::write_silent_wav;

TEST_F(EndToEnd, NoArgumentsOnOwnTerminalStartsTheDialogue) {
    // An empty line ends the dialogue at once.
    const ProgramResult result = run_program_on_terminal({.working_folder = folder_}, "\n");
    EXPECT_NE(result.out.find("Tonewright 1.0.0 - audio in, MIDI out, on this machine."),
              std::string::npos)
        << result.out;
    EXPECT_EQ(result.status, 0);
}

TEST_F(EndToEnd, OptionsOnOwnTerminalAreTheDialoguesSettings) {
    // A shortcut to the program with --precise, double-clicked: what is typed
    // is converted as `--precise` on the command line converts it.
    fs::copy_file(fs::path(TONEWRIGHT_FIXTURES) / "pcm_s16le_mono.wav", folder_ / "take.wav");
    ASSERT_EQ(run({"--precise", "take.wav", "-o", "batch.mid"}).status, 0);
    ASSERT_EQ(run({"take.wav", "-o", "default.mid"}).status, 0);
    ASSERT_NE(read_bytes(folder_ / "batch.mid"), read_bytes(folder_ / "default.mid"));

    const ProgramResult result = run_program_on_terminal(
        {.args = {"--precise"}, .working_folder = folder_}, "take.wav\n\n");
    EXPECT_NE(result.out.find("Tonewright 1.0.0 - audio in, MIDI out, on this machine."),
              std::string::npos)
        << result.out;
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read_bytes(folder_ / "take.mid"), read_bytes(folder_ / "batch.mid"));
}

TEST_F(EndToEnd, BatchOnItsOwnTerminalHoldsTheWindow) {
    write_silent_wav(folder_ / "take.wav", 8000, 800);
    const ProgramResult result =
        run_program_on_terminal({.args = {"take.wav", "nope.wav"}, .working_folder = folder_}, "\n");
    // The terminal echoes the typed line break at once and turns every line
    // break of the program into "\r\n"; errors share the terminal.
    const std::string tail = "No network was used.\r\n\r\nPress Enter to close.";
    ASSERT_GE(result.out.size(), tail.size()) << result.out;
    EXPECT_EQ(result.out.substr(result.out.size() - tail.size()), tail) << result.out;
    EXPECT_NE(result.out.find("Tonewright: nope.wav: no such file\r\n"), std::string::npos);
    EXPECT_EQ(result.status, 0);
}

}  // namespace
}  // namespace tonewright
