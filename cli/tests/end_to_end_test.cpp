// Runs the built program as a process and checks what it prints and how it ends.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "options.hpp"
#include "run_program.hpp"

namespace tonewright {
namespace {

namespace fs = std::filesystem;
using test::ProgramResult;
using test::run_program;
using test::run_program_on_terminal;

/// A fresh empty working folder for the program, removed afterwards.
class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tonewright-e2e-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    ProgramResult run(std::vector<std::string> args) {
        return run_program({.args = std::move(args), .working_folder = folder_});
    }

    fs::path folder_;
};

TEST_F(EndToEnd, NoArgumentsWithoutOwnConsolePrintsHelpAndFails) {
    const ProgramResult result = run({});
    EXPECT_EQ(result.out, help_text());
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 2);
}

TEST_F(EndToEnd, HelpAndVersionPrintToStandardOutput) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    const Case cases[] = {
        {{"-h", "--bpm", "fast"}, help_text()},
        {{"take.mp3", "--help"}, help_text()},
        {{"-V"}, "Tonewright 1.0.0\n"},
        {{"--version", "--nope"}, "Tonewright 1.0.0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        const ProgramResult result = run(c.args);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
    }
}

TEST_F(EndToEnd, UsageErrorsPrintTwoLinesAndTouchNothing) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"--bpm", "fast", "-h"}, "bpm must be a number"},
        {{"a.wav", "b.wav", "-o", "x.mid"}, "--out only works with a single input"},
        {{"take.mp3", "-o"}, "--out needs a value"},
        {{"--json", "take.mp3"}, "no input files"},
        {{"--interactive", "take.mp3"}, "unknown option --interactive"},
        {{"take.mp3", "-x"}, "unknown option -x"},
        {{"take.mp3", "--poly", "4294967296"}, "poly must be a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const ProgramResult result = run(c.args);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "Tonewright: " + c.message + "\nTry Tonewright.exe --help\n");
        EXPECT_EQ(result.status, 2);
    }
    EXPECT_TRUE(fs::is_empty(folder_));
}

TEST_F(EndToEnd, NoArgumentsOnOwnTerminalStartsTheDialogue) {
    // An empty line ends the dialogue at once.
    const ProgramResult result = run_program_on_terminal({.working_folder = folder_}, "\n");
    EXPECT_NE(result.out.find("Tonewright 1.0.0 - audio in, MIDI out, on this machine."),
              std::string::npos)
        << result.out;
    EXPECT_EQ(result.status, 0);
}

}  // namespace
}  // namespace tonewright
