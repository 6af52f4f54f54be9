/*
 * Checks run_batch from the outside: the status it returns, the text it puts on its two output
 * streams, the calls it makes to its converter and how much it reads from its input. Each test
 * fills a FakeConverter and passes it to run(), which calls run_batch on string streams and packs
 * what came out into a BatchRun for the test to compare. The fake opens no file, so the names in
 * the tables are plain strings to it. It must outlive the batch, because the function it hands out
 * writes back into it.
 */
#include "batch.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace tonewright {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAreArray;

/// Stands in for the real conversion: prints a line per file, fails the files
/// named in `failing`, and records what it was given.
struct FakeConverter {
    std::set<std::string> failing;
    std::vector<std::string> calls;
    std::vector<bool> quiet_seen;

    FileConverter function() {
        // Capturing this means the calls land in the object the test holds, so the fake must not
        // be copied or moved once function() has been called. The call is recorded before the
        // failure check, so failing files count as calls too. A returned string is the failure
        // message, nullopt is success.
        return [this](const fs::path& input, const RunSettings& settings,
                      std::ostream& out) -> std::optional<std::string> {
            calls.push_back(input.string());
            quiet_seen.push_back(settings.quiet);
            if (failing.count(input.string()) != 0) return input.string() + ": broken";
            if (!settings.quiet) out << "  converted " << input.string() << '\n';
            return std::nullopt;
        };
    }
};

struct BatchRun {
    int status;
    std::string out;
    std::string err;
    std::string rest_of_input;
};

BatchRun run(const std::vector<fs::path>& inputs, bool quiet, bool own_console,
             FakeConverter& fake) {
    RunSettings settings;
    settings.inputs = inputs;
    settings.quiet = quiet;
    std::ostringstream out;
    std::ostringstream err;
    // Two lines, so that the amount read can be told from the next line: "enter" if nothing was
    // read, "left over" if one line was.
    std::istringstream in("enter\nleft over\n");
    const ExitStatus status = run_batch(settings, out, err, in, own_console, fake.function());
    std::string rest;
    std::getline(in, rest);
    return {static_cast<int>(status), out.str(), err.str(), rest};
}

TEST(RunBatch, ReportsEachFileAndTheTotals) {
    // The batch time is real; the fake converts at once, but a loaded machine
    // may show a few tenths, so only its form is fixed.
    const std::string seconds = "[0-9]+\\.[0-9]s";
    struct Case {
        const char* name;
        std::vector<fs::path> inputs;
        std::set<std::string> failing;
        int status;
        // A regular expression for the whole of the output, so an extra line fails the case; err
        // is compared literally.
        std::string out_pattern;
        std::string err;
    };
    // The heading and the totals appear from two inputs on, the network line only if at least one
    // file was converted, and one failure is enough for status 1. A name given twice is converted
    // twice.
    const Case cases[] = {
        {"three files, the second fails", {"take1.mp3", "take2.wav", "take3.flac"}, {"take2.wav"},
         1,
         "3 files\n  converted take1\\.mp3\n  converted take3\\.flac\n\n2 of 3 converted in " +
             seconds + "\nNo network was used\\.\n",
         "Tonewright: take2.wav: broken\n"},
        {"one file", {"take.mp3"}, {}, 0, "  converted take\\.mp3\nNo network was used\\.\n", ""},
        {"one file that fails", {"take.mp3"}, {"take.mp3"}, 1, "", "Tonewright: take.mp3: broken\n"},
        {"every file fails", {"a.mp3", "b.mp3"}, {"a.mp3", "b.mp3"}, 1,
         "2 files\n\n0 of 2 converted in " + seconds + "\n",
         "Tonewright: a.mp3: broken\nTonewright: b.mp3: broken\n"},
        {"the same file twice", {"a.mp3", "a.mp3"}, {}, 0,
         "2 files\n  converted a\\.mp3\n  converted a\\.mp3\n\n2 of 2 converted in " + seconds +
             "\nNo network was used\\.\n",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeConverter fake{c.failing, {}, {}};
        const BatchRun result = run(c.inputs, false, false, fake);
        EXPECT_EQ(result.status, c.status);
        // std::regex: GoogleTest's own on Windows knows no brackets.
        EXPECT_TRUE(std::regex_match(result.out, std::regex(c.out_pattern))) << result.out;
        EXPECT_EQ(result.err, c.err);
        std::vector<std::string> expected_calls;
        for (const fs::path& input : c.inputs) expected_calls.push_back(input.string());
        // Compares order and length as well, so a skipped, repeated or reordered file is noticed,
        // and so is a batch that stops at a failure.
        EXPECT_THAT(fake.calls, ElementsAreArray(expected_calls));
        EXPECT_EQ(result.rest_of_input, "enter") << "no window of its own: nothing is read";
    }
}

TEST(RunBatch, QuietKeepsOnlyErrorLines) {
    FakeConverter fake{{"b.mp3"}, {}, {}};
    const BatchRun result = run({"a.mp3", "b.mp3", "c.mp3"}, true, false, fake);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Tonewright: b.mp3: broken\n");
    EXPECT_THAT(fake.quiet_seen, ElementsAreArray({true, true, true}));

    FakeConverter good{{}, {}, {}};
    const BatchRun clean = run({"a.mp3", "c.mp3"}, true, false, good);
    EXPECT_EQ(clean.status, 0);
    EXPECT_EQ(clean.out, "");
    EXPECT_EQ(clean.err, "");
}

TEST(RunBatch, OwnConsoleHoldsTheWindowAfterTheTotals) {
    struct Case {
        const char* name;
        bool quiet;
        std::set<std::string> failing;
        int status;
        std::string out;
    };
    // The prompt begins with a line break, hence the blank line after the network line. It appears
    // even after a failure and in quiet mode.
    const Case cases[] = {
        {"converted", false, {}, 0, "  converted a.mp3\nNo network was used.\n\nPress Enter to close."},
        {"failed", false, {"a.mp3"}, 1, "\nPress Enter to close."},
        {"quiet", true, {}, 0, "\nPress Enter to close."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeConverter fake{c.failing, {}, {}};
        const BatchRun result = run({"a.mp3"}, c.quiet, true, fake);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.rest_of_input, "left over") << "the hold reads exactly one line";
    }
}

}  // namespace
}  // namespace tonewright
