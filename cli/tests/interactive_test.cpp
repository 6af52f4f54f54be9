/*
 * Tests the dialogue of run_interactive by feeding it typed lines through a string stream and
 * comparing what it prints, prompts included. FakeConverter takes the place of the real
 * conversion: it prints or refuses each file by name, checks the settings it receives and records
 * the inputs that came with them. The helper run connects the two, and the last test uses the real
 * convert_file instead, to see files appear on disk.
 */
#include "interactive.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "convert.hpp"
#include "file_access.hpp"
#include "platform_names.hpp"
#include "temp_folder.hpp"

namespace tonewright {
namespace {

namespace fs = std::filesystem;
using tonewright::test_support::read_file;
using tonewright::test_support::TempFolder;

// Compared byte for byte and expected once, ahead of the first prompt, so a change to the
// program's wording or version number has to be made here too.
const std::string greeting =
    "Tonewright 1.0.0 - audio in, MIDI out, on this machine.\n"
    "No model, no account, no upload. The .mid lands beside the audio.\n";
// Begins with a line break, which leaves a blank line between one answer and the next prompt.
const std::string prompt = "\nDrop a file or folder here, then Enter (empty line quits): ";

/// The run's thread count, which every conversion must get.
constexpr std::uint32_t run_threads = 3;

/// Converts by printing the file name; files whose name contains "bad" fail.
/// Checks that the mode hands over its settings (the defaults unless a test
/// sets others) and the run's thread count with the line's files.
struct FakeConverter {
    // Also the settings that run passes to the mode, so a test that changes a field here changes
    // both what is sent and what is checked.
    RunSettings expected = [] {
        RunSettings settings;
        settings.threads = run_threads;
        return settings;
    }();
    // Gets one entry per converted file, not per typed line: a folder of two files adds the same
    // list twice.
    std::vector<std::vector<fs::path>> inputs_seen;

    // The returned function holds a pointer to this object, so the object must outlive every call
    // made through it.
    FileConverter function() {
        return [this](const fs::path& input, const RunSettings& settings,
                      std::ostream& out) -> std::optional<std::string> {
            EXPECT_EQ(settings.quiet, expected.quiet);
            EXPECT_EQ(settings.out, expected.out);
            EXPECT_EQ(settings.json, expected.json);
            EXPECT_TRUE(settings.options == expected.options);
            EXPECT_EQ(settings.threads, expected.threads);
            inputs_seen.push_back(settings.inputs);
            const std::string name = input.filename().string();
            // A returned text means failure and nullopt means success. The expected outputs do not
            // contain this text; the mode only counts the failures.
            if (name.find("bad") != std::string::npos) return "cannot decode " + name;
            out << "  converted " << name << '\n';
            return std::nullopt;
        };
    }
};

std::string run(const std::string& typed, bool terminal, FakeConverter& fake) {
    std::istringstream in(typed);
    std::ostringstream out;
    run_interactive(in, out, terminal, fake.expected, fake.function());
    return out.str();
}

TEST(RunInteractive, AnswersEachLine) {
    TempFolder temp;
    temp.write("album/b.wav");
    temp.write("album/a.mp3");
    temp.write("album/sub/bad.flac");
    temp.write("album/notes.txt");
    temp.write("bad.xyz");
    temp.folder("silent");
    temp.write("silent/readme.txt");
    const std::string t = path_bytes(temp.path());

    struct Case {
        const char* name;
        std::string typed;
        std::string out;
    };
    // Input here is not a terminal, so the mode prints a line break itself after each line it
    // reads. That is why an empty line gives "\nDone." while the end of input, where no line was
    // read, gives "Done." directly after the prompt. Quotes and white space are stripped only at
    // the two ends of a line: two dropped paths lose their outermost quotes, keep the inner ones
    // and are looked up as one name that does not exist.
    std::vector<Case> cases = {
        {"end of input at the first prompt", "", greeting + prompt + "Done.\n"},
        {"empty line", "\nnever read\n", greeting + prompt + "\nDone.\n"},
        {"quit words", "q\n", greeting + prompt + "\nDone.\n"},
        {"quit", "quit\n", greeting + prompt + "\nDone.\n"},
        {"exit with surrounding space and quotes", "  \"exit\"  \r\n",
         greeting + prompt + "\nDone.\n"},
        {"only spaces and quotes", "  \"\" \"  \n", greeting + prompt + "\nDone.\n"},
        {"quit words are case-sensitive", "Quit\nEXIT\n",
         greeting + prompt + "\n  Quit does not exist\n" + prompt + "\n  EXIT does not exist\n" +
             prompt + "Done.\n"},
        {"a dropped path with quotes and a trailing space",
         "\"" + t + "/album/a.mp3\" \n",
         greeting + prompt + "\n  converted a.mp3\n" + prompt + "Done.\n"},
        {"unicode white space around the path",
         "\xE3\x80\x80\xC2\xA0" + t + "/album/b.wav\xE2\x80\x83\t\n",
         greeting + prompt + "\n  converted b.wav\n" + prompt + "Done.\n"},
        {"several dropped paths are one path",
         "\"" + t + "/album/a.mp3\" \"" + t + "/album/b.wav\"\n",
         greeting + prompt + "\n  " + t + "/album/a.mp3\" \"" + t +
             "/album/b.wav does not exist\n" + prompt + "Done.\n"},
        {"a folder: its audio files in order, failures counted",
         t + "/album\n",
         greeting + prompt + "\n  converted a.mp3\n  converted b.wav\n" +
             "  1 file(s) could not be converted\n" + prompt + "Done.\n"},
        {"a folder without audio", t + "/silent\n",
         greeting + prompt + "\n  no audio files in " + t + "/silent\n" + prompt + "Done.\n"},
        {"any extension is tried when typed", t + "/bad.xyz\n",
         greeting + prompt + "\n  1 file(s) could not be converted\n" + prompt + "Done.\n"},
        {"a last line without its line break", t + "/album/a.mp3",
         greeting + prompt + "\n  converted a.mp3\n" + prompt + "Done.\n"},
        {"text that is not UTF-8 ends the dialogue", "caf\xE9\n" + t + "/album/a.mp3\n",
         greeting + prompt + "Done.\n"},
    };
    // Windows forbids '"' in names.
    if (test_support::names_take_any_character) {
        // This quote has text on both sides, so the trimming at the ends must leave it alone for
        // the file to be found.
        temp.write("quoted\"inside.wav");
        cases.push_back({"quotes inside the text stay", t + "/quoted\"inside.wav\n",
                         greeting + prompt + "\n  converted quoted\"inside.wav\n" + prompt +
                             "Done.\n"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh converter for each case, so no recorded inputs carry over.
        FakeConverter fake;
        EXPECT_EQ(run(c.typed, false, fake), c.out);
    }
}

TEST(RunInteractive, HandsEachLineItsOwnFiles) {
    TempFolder temp;
    const fs::path a = temp.write("album/a.mp3");
    const fs::path bad = temp.write("album/sub/bad.flac");
    const fs::path single = temp.write("single.wav");
    FakeConverter fake;
    run(temp.path().string() + "/album\n" + single.string() + "\n", false, fake);
    const std::vector<fs::path> folder_files = {a, bad};
    const std::vector<fs::path> single_files = {single};
    // The folder's two files are converted in two calls, and each call sees the full list of its
    // line. The second line replaces that list instead of adding to it, and the failure of
    // bad.flac does not keep the next line from being handled.
    EXPECT_THAT(fake.inputs_seen,
                ::testing::ElementsAreArray({folder_files, folder_files, single_files}));
}

TEST(RunInteractive, ConvertsWithTheSettingsItWasGiven) {
    TempFolder temp;
    const fs::path a = temp.write("album/a.mp3");
    const fs::path b = temp.write("b.wav");
    FakeConverter fake;
    // Values set apart from the defaults, so the checks in FakeConverter would notice if the mode
    // built settings of its own.
    fake.expected.options.precise = true;
    fake.expected.options.instrument = Instrument::Strings;
    fake.expected.json = fs::path();
    fake.expected.quiet = true;
    const std::string out =
        run(temp.path().string() + "/album\n" + b.string() + "\n", false, fake);
    // The greeting and the prompts are still printed with quiet set.
    EXPECT_EQ(out, greeting + prompt + "\n  converted a.mp3\n" + prompt + "\n  converted b.wav\n" +
                       prompt + "Done.\n");
    const std::vector<fs::path> first = {a};
    const std::vector<fs::path> second = {b};
    EXPECT_THAT(fake.inputs_seen, ::testing::ElementsAreArray({first, second}));
}

TEST(RunInteractive, TerminalInputEchoesSoNoLineBreakIsAdded) {
    TempFolder temp;
    temp.write("a.mp3");
    FakeConverter fake;
    // On a terminal the user's Enter has already moved to the next line, so each answer follows
    // the prompt without the extra line break that other input gets. The closing empty line
    // likewise gives "Done." alone.
    EXPECT_EQ(run(temp.path().string() + "/a.mp3\nmissing\n\n", true, fake),
              greeting + prompt + "  converted a.mp3\n" + prompt + "  missing does not exist\n" +
                  prompt + "Done.\n");
}

// The mode converts with the settings it is given: asked for scores (the
// defaults ask for none), it writes one beside each MIDI file.
TEST(RunInteractive, WritesTheScoresItsSettingsAskFor) {
    TempFolder temp;
    // Copied because the output lands beside the audio; the fixture folder stays as it was.
    fs::copy_file(fs::path(TONEWRIGHT_FIXTURES) / "pcm_s16le_mono.wav", temp.path() / "take.wav");
    RunSettings settings;
    // An empty path is still a value, unlike the unset default: it asks for a score without naming
    // a place for it.
    settings.musicxml = fs::path();
    std::istringstream in((temp.path() / "take.wav").string() + "\n");
    std::ostringstream out;
    run_interactive(in, out, false, settings, convert_file);
    EXPECT_TRUE(fs::exists(temp.path() / "take.mid"));
    // Looks only at the XML declaration, enough to show that a score was written without fixing
    // its contents.
    EXPECT_EQ(read_file(temp.path() / "take.musicxml").substr(0, 5), "<?xml");
}

}  // namespace
}  // namespace tonewright
