// Runs the built program as a process and checks what it prints and how it ends.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <variant>
#include <vector>

#include "audio_loader.hpp"
#include "command_line_options.hpp"
#include "end_to_end.hpp"
#include "path_text.hpp"
#include "platform_names.hpp"
#include "run_program.hpp"

namespace tonewright {
namespace {

namespace fs = std::filesystem;
using test::EndToEnd;
using test::ProgramResult;
using test::read_bytes;
using test::run_program;
using test::write_silent_wav;

/// U+FFFD, which stands for each control character of a name in printed text.
const std::string kReplaced = "\xEF\xBF\xBD";

// The help goes to standard output even though the run fails with status 2, the status the usage
// errors below also end with. The same empty command line on a terminal of the program's own
// starts the dialogue instead.
TEST_F(EndToEnd, NoArgumentsWithoutOwnConsolePrintsHelpAndFails) {
    const ProgramResult result = run({});
    EXPECT_EQ(result.out, help_text());
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 2);
}

// Help and version end the run before any file is looked at: take.mp3 is never created here, yet
// its case succeeds.
TEST_F(EndToEnd, HelpAndVersionPrintToStandardOutput) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    // The first decisive argument from the left wins. `-h` stands before `--bpm fast`, so the bad
    // value raises no error; the usage cases below hold the reverse order, where it does. In the
    // same way `--version` hides the unknown `--nope`.
    const Case cases[] = {
        {{"-h", "--bpm", "fast"}, help_text()},
        {{"take.mp3", "--help"}, help_text()},
        {{"-V"}, "Tonewright 1.0.0\n"},
        {{"--version", "--nope"}, "Tonewright 1.0.0\n"},
    };
    for (const Case& c : cases) {
        // The trace takes the first argument, so a new case needs at least one; front() of an
        // empty vector is undefined.
        SCOPED_TRACE(c.args.front());
        const ProgramResult result = run(c.args);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
    }
}

// These errors come from the arguments alone. None of the named inputs exists, and still the
// message is about the options and not about a missing file.
TEST_F(EndToEnd, UsageErrorsPrintTwoLinesAndTouchNothing) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // `--json` and `--musicxml` take a following word that is not an option as their file name. So
    // `--json take.mp3` leaves no input, and `--musicxml a.mp3 b.wav` would write the score to
    // a.mp3, which the last but two of the messages refuses. For `--poly`, 4294967296 is 2^32, one
    // more than 32 unsigned bits hold: it must be rejected and not wrap to 0.
    const Case cases[] = {
        {{"--bpm", "fast", "-h"}, "bpm must be a number"},
        {{"a.wav", "b.wav", "-o", "x.mid"}, "--out only works with a single input"},
        {{"take.mp3", "-o"}, "--out needs a value"},
        {{"--json", "take.mp3"}, "no input files"},
        {{"--interactive", "take.mp3"}, "--interactive takes no input files"},
        // Options alone from a shell (no window of the program's own) are not
        // the interactive mode's settings.
        {{"--precise"}, "no input files"},
        {{"take.mp3", "-x"}, "unknown option -x"},
        {{"take.mp3", "--poly", "4294967296"}, "poly must be a number"},
        {{"--musicxml", "score.xml", "a.wav", "b.wav"},
         "--musicxml with a file name only works with a single input"},
        {{"--musicxml", "a.mp3", "b.wav"}, "--musicxml would write over the audio file a.mp3"},
        {{"take.mp3", "-\x1B[2J\r"}, "unknown option -" + kReplaced + "[2J" + kReplaced},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const ProgramResult result = run(c.args);
        EXPECT_EQ(result.out, "");
        // The second line is the same on each platform, `.exe` included.
        EXPECT_EQ(result.err, "Tonewright: " + c.message + "\nTry Tonewright.exe --help\n");
        EXPECT_EQ(result.status, 2);
    }
    // Checked once after the loop: no case cleans up, so a file left by any of them would still be
    // here.
    EXPECT_TRUE(fs::is_empty(folder_));
}

/// The output with the measured times replaced by "T", which is all that
/// changes from run to run.
std::string without_times(const std::string& text) {
    // The digits after the point are part of the check. "(0.01s)" becomes "(T)", but a time
    // printed with one decimal would stay as it is and fail the comparison.
    static const std::regex analysis_time(R"(\([0-9]+\.[0-9][0-9]s\))");
    // The batch total has one decimal and no brackets: "3 of 4 converted in 0.3s" becomes "3 of 4
    // converted in Ts".
    static const std::regex batch_time(R"(converted in [0-9]+\.[0-9]s)");
    return std::regex_replace(std::regex_replace(text, analysis_time, "(T)"), batch_time,
                              "converted in Ts");
}

/// The summary line of a silent clip: no notes, and the defaults of an
/// analysis that found no rhythm and no key.
std::string silent_summary(const std::string& midi_name) {
    // Holds the "(T)" placeholder, so it matches only output that went through without_times. The
    // name must be given as printed, with control characters already replaced.
    return "  -> " + midi_name + "  0 notes, C major, 120 bpm, guessed  (T)\n";
}

// The names are chosen so that byte order differs from natural or case-blind order: "10" comes
// before "2", "B" before "a", and "song 2.wav" before "song.wav" because a space (0x20) is less
// than a dot (0x2E).
TEST_F(EndToEnd, BatchWalksFoldersInByteOrderToTwelveLevels) {
    for (const char* name : {"song.wav", "song 2.wav", "a.wav", "B.wav", "2.wav", "10.wav"}) {
        write_silent_wav(folder_ / "music" / name, 8000, 800);
    }
    // Must be passed over in silence: it appears neither in the count nor among the errors.
    std::ofstream(folder_ / "music/notes.txt") << "not audio";
    write_silent_wav(folder_ / "music/sub/x.wav", 8000, 800);
    fs::path nested = folder_ / "music";
    // Builds music/d/d/... with one file per level. After the loop `nested` is the folder at level
    // 13, one deeper than the walk goes, which is why the checks at the end use its parent for
    // level 12.
    for (int depth = 1; depth <= 13; ++depth) {
        nested /= "d";
        write_silent_wav(nested / ("level" + std::to_string(depth) + ".wav"), 8000, 800);
    }

    const ProgramResult result = run({"music"});
    // A folder's own files come before its subfolders, so song.wav precedes everything under "d",
    // and "d" is finished before "sub".
    std::vector<std::string> order = {"10.wav", "2.wav", "B.wav", "a.wav", "song 2.wav",
                                      "song.wav"};
    // The levels count up numerically only because each folder holds a single file; within one
    // folder level10.wav would sort before level2.wav.
    for (int depth = 1; depth <= 12; ++depth) order.push_back("level" + std::to_string(depth) + ".wav");
    order.push_back("x.wav");

    // Six files in music, twelve levels and x.wav make 19, so the output opens with "19 files".
    std::string expected = std::to_string(order.size()) + " files\n";
    for (const std::string& name : order) {
        // 800 samples at 8000 Hz last 0.1 s, hence "0:00.1". Dropping three characters keeps the
        // dot: "a.wav" gives "a." and then "a.mid".
        expected += "  " + name + "  0:00.1  8.0 kHz\n" +
                    silent_summary(name.substr(0, name.size() - 3) + "mid");
    }
    expected += "\n" + std::to_string(order.size()) + " of " + std::to_string(order.size()) +
                " converted in Ts\nNo network was used.\n";
    EXPECT_EQ(without_times(result.out), expected);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(fs::exists(nested.parent_path() / "level12.mid"));
    EXPECT_FALSE(fs::exists(nested / "level13.mid"));
}

// The cases run in order in one folder, so files written by an earlier case are still there for a
// later one.
TEST_F(EndToEnd, BatchReportsEachFailureAndGoesOn) {
    write_silent_wav(folder_ / "take.wav", 8000, 800);
    write_silent_wav(folder_ / "two/a.wav", 8000, 800);
    write_silent_wav(folder_ / "two/b.wav", 8000, 800);
    fs::create_directories(folder_ / "empty");
    std::ofstream(folder_ / "empty/readme.txt") << "no audio here";
    fs::copy_file(fs::path(TONEWRIGHT_FIXTURES) / "text.flac", folder_ / "text.flac");
    // The loader's text begins with the path as given, here relative.
    const fs::path fixture = folder_ / "text.flac";
    // Takes the decoder's wording from the loader itself instead of fixing it here. std::get
    // throws if the fixture ever loads, which ends the test. The ending is used again below for
    // the same file under another name.
    const std::string loader_ending =
        std::get<std::string>(load_audio(fixture)).substr(path_text(fixture).size());
    const std::string loader_error = "text.flac" + loader_ending;
    // Names with a line break, a carriage return and an escape sequence.
    const std::string odd_name = "odd\nname\r\x1B[2J";
    // Replacement is one for one: the carriage return and the escape character give two marks in a
    // row, while the printable "[2J" after them stays.
    const std::string odd_shown = "odd" + kReplaced + "name" + kReplaced + kReplaced + "[2J";
    const std::string no_folder = test_support::missing_folder_reason();
    const std::string take_lines = "  take.wav  0:00.1  8.0 kHz\n" + silent_summary("take.mid");

    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string out;
        std::string err;
        int status;
    };
    // A path that does not exist is reported but fails the run only when nothing else was
    // converted: status 1 alone, 0 beside take.wav. A file that was found and then failed gives 1
    // even among good ones. The two "single file" errors give status 2 without the "Try" line,
    // since only the walk shows that "two" holds two files. The "N files" and "N of M" lines
    // appear only with several files, and the network line only after a conversion.
    std::vector<Case> cases = {
        {"a missing path alone", {"nope.wav"}, "", "Tonewright: nope.wav: no such file\n", 1},
        {"a folder without audio", {"empty"}, "", "Tonewright: no audio files in empty\n", 1},
        {"a missing path, then a good file", {"nope.wav", "take.wav"},
         take_lines + "No network was used.\n",
         "Tonewright: nope.wav: no such file\n", 0},
        {"--out with a folder of two files", {"two", "-o", "x.mid"}, "",
         "Tonewright: --out only works with a single file\n", 2},
        {"--musicxml to a file with a folder of two files", {"two", "--musicxml", "s.musicxml"}, "",
         "Tonewright: --musicxml with a file name only works with a single file\n", 2},
        {"a file that cannot be decoded", {"text.flac"}, "", "Tonewright: " + loader_error + "\n",
         1},
        {"an unwritable MIDI path", {"take.wav", "-o", "missing/x.mid", "--json"},
         "  take.wav  0:00.1  8.0 kHz\n",
         "Tonewright: cannot write missing/x.mid: " + no_folder + "\n", 1},
        {"an unwritable JSON path", {"take.wav", "-o", "kept.mid", "--json", "empty"},
         "  take.wav  0:00.1  8.0 kHz\n",
         "Tonewright: cannot write empty: Is a directory\n", 1},
        {"a failure among good files", {"take.wav", "text.flac", "two"},
         "4 files\n" + take_lines + "  a.wav  0:00.1  8.0 kHz\n" + silent_summary("a.mid") +
             "  b.wav  0:00.1  8.0 kHz\n" + silent_summary("b.mid") +
             "\n3 of 4 converted in Ts\nNo network was used.\n",
         "Tonewright: " + loader_error + "\n", 1},
    };
    // Windows forbids control characters in names.
    if (test_support::names_take_any_character) {
        // The copy is the fixture that cannot be decoded, so it reaches the loader and fails
        // there, while the .wav of the same name fails as missing.
        fs::copy_file(fixture, folder_ / (odd_name + ".flac"));
        cases.push_back({"control characters in the names of errors",
                         {odd_name + ".wav", odd_name + ".flac"},
                         "",
                         "Tonewright: " + odd_shown + ".wav: no such file\n"
                         "Tonewright: " + odd_shown + ".flac" + loader_ending + "\n",
                         1});
        cases.push_back({"control characters in an unwritable path",
                         {"take.wav", "-o", "missing/" + odd_name},
                         "  take.wav  0:00.1  8.0 kHz\n",
                         "Tonewright: cannot write missing/" + odd_shown + ": " + no_folder + "\n",
                         1});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramResult result = run(c.args);
        EXPECT_EQ(without_times(result.out), c.out);
        // Compared without replacing times, because error lines carry none.
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.status, c.status);
    }
    // No JSON is attempted when the MIDI file cannot be written; a JSON failure
    // leaves the MIDI file in place.
    EXPECT_FALSE(fs::exists(folder_ / "take.json"));
    EXPECT_TRUE(fs::exists(folder_ / "kept.mid"));
    EXPECT_FALSE(fs::exists(folder_ / "text.mid"));
}

// The scores are checked for three ways of naming: beside the audio, after the MIDI file, and at a
// given path.
TEST_F(EndToEnd, ScoresLandBesideTheMidiFiles) {
    write_silent_wav(folder_ / "two/a.wav", 8000, 800);
    write_silent_wav(folder_ / "two/b.wav", 8000, 800);
    // Serves twice: as the parent of the MIDI files, and as a score path that cannot be written
    // because it is a folder.
    fs::create_directories(folder_ / "out");

    // `-q` begins with a dash, so `--musicxml` does not take it as a file name and each score is
    // named after its input.
    ProgramResult result = run({"two", "--musicxml", "-q"});
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    for (const char* name : {"two/a", "two/b"}) {
        const std::string score = read_bytes(folder_ / (std::string(name) + ".musicxml"));
        EXPECT_EQ(score.substr(0, 5), "<?xml") << name;
        // With no notes, the score still has measures, filled by whole-measure rests.
        EXPECT_NE(score.find("<rest measure=\"yes\"/>"), std::string::npos) << name;
    }

    // With --out the score follows the MIDI file, named after it.
    result = run({"two/a.wav", "-o", "out/x.mid", "--musicxml"});
    EXPECT_EQ(result.status, 0);
    // The file is named after x.mid, but the title inside comes from the audio file, a.wav.
    EXPECT_NE(read_bytes(folder_ / "out/x.musicxml").find("<work-title>a</work-title>"), std::string::npos);

    // A score that cannot be written fails its file; the MIDI file stays.
    result = run({"two/b.wav", "-o", "out/y.mid", "--musicxml", "out"});
    EXPECT_EQ(result.err, "Tonewright: cannot write out: Is a directory\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(fs::exists(folder_ / "out/y.mid"));
}

TEST_F(EndToEnd, InformationLineShowsDurationAndRate) {
    struct Case {
        std::uint32_t rate;
        std::uint32_t samples;
        const char* line;
    };
    // Samples divided by rate give the time: 66150 / 22050 is 3.0 s, and 602000 / 8000 is 75.25 s,
    // shown as 1:15.2. Seconds are padded to two digits, minutes are not. 22050 Hz shows as 22.0
    // kHz, not 22.1.
    const Case cases[] = {
        {22050, 66150, "  clip.wav  0:03.0  22.0 kHz\n"},
        {8000, 602000, "  clip.wav  1:15.2  8.0 kHz\n"},  // 75.25 s: the tie goes to even
        {44100, 4410, "  clip.wav  0:00.1  44.1 kHz\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        write_silent_wav(folder_ / "clip.wav", c.rate, c.samples);
        const ProgramResult result = run({"clip.wav"});
        EXPECT_EQ(without_times(result.out),
                  c.line + silent_summary("clip.mid") + "No network was used.\n");
        EXPECT_EQ(result.status, 0);
    }

    // Control characters in the names of the input and the MIDI file, which
    // Windows forbids.
    if (test_support::names_take_any_character) {
        write_silent_wav(folder_ / "line\nbreak\r\x1B[1m.wav", 8000, 800);
        const std::string shown = "line" + kReplaced + "break" + kReplaced + kReplaced + "[1m";
        const ProgramResult odd = run({"line\nbreak\r\x1B[1m.wav"});
        EXPECT_EQ(without_times(odd.out), "  " + shown + ".wav  0:00.1  8.0 kHz\n" +
                                              silent_summary(shown + ".mid") +
                                              "No network was used.\n");
        // Only the printed name is altered; the file on disk keeps the raw characters.
        EXPECT_TRUE(fs::exists(folder_ / "line\nbreak\r\x1B[1m.mid"));
    }

    // A real recording: the fixture's chirp of a quarter second at 8 kHz.
    fs::copy_file(fs::path(TONEWRIGHT_FIXTURES) / "pcm_s16le_mono.wav", folder_ / "chirp.wav");
    const ProgramResult chirp = run({"chirp.wav"});
    // Cuts out the first line with its line break. Without any line break npos + 1 wraps to 0, and
    // the empty string fails the comparison. The quarter second, 0.25, is another tie that goes to
    // the even digit.
    EXPECT_EQ(chirp.out.substr(0, chirp.out.find('\n') + 1), "  chirp.wav  0:00.2  8.0 kHz\n");
    // std::regex: GoogleTest's own on Windows knows no brackets.
    EXPECT_TRUE(std::regex_match(
        chirp.out, std::regex(".*\n  -> chirp\\.mid  [0-9]+ notes, [A-G]#? (major|minor), "
                              "[0-9]+ bpm.*  \\([0-9]+\\.[0-9][0-9]s\\)\nNo network was used\\.\n")))
        << chirp.out;
}

TEST_F(EndToEnd, NamesBeyondAsciiReachTheFilesIntact) {
    // On Windows the arguments arrive as UTF-16 and the files are opened by
    // wide names: nothing may pass through a narrow code page.
    const std::string name = "\xC3\xA9t\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xB5";
    // The name mixes UTF-8 sequences of two, three and four bytes. The four-byte one needs a
    // surrogate pair in UTF-16, so it also tests that pairs are joined correctly.
    write_silent_wav(folder_ / path_from_text(name + ".wav"), 8000, 800);
    const ProgramResult result = run({name + ".wav", "--json"});
    EXPECT_EQ(without_times(result.out), "  " + name + ".wav  0:00.1  8.0 kHz\n" +
                                             silent_summary(name + ".mid") +
                                             "No network was used.\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(fs::exists(folder_ / path_from_text(name + ".mid")));
    EXPECT_TRUE(fs::exists(folder_ / path_from_text(name + ".json")));

    // A name that is not UTF-8 (on Windows one with an unpaired surrogate,
    // which only UTF-16 can carry) is shown with U+FFFD.
    const ProgramResult missing = run({"take" + test_support::ill_formed + ".wav"});
    EXPECT_EQ(missing.err,
              "Tonewright: take" + test_support::ill_formed_shown() + ".wav: no such file\n");
    EXPECT_EQ(missing.status, 1);
}

TEST_F(EndToEnd, OutputPathsAndQuietRuns) {
    write_silent_wav(folder_ / "take.wav", 8000, 800);
    write_silent_wav(folder_ / "long.wav", 8000, 24000);

    // `-o` is taken literally, so the extension .midi stays. The JSON ignores it and is named
    // after the audio: take.json, not result.json.
    ProgramResult result = run({"take.wav", "-o", "result.midi", "--json"});
    EXPECT_EQ(without_times(result.out),
              "  take.wav  0:00.1  8.0 kHz\n" + silent_summary("result.midi") +
                  "No network was used.\n");
    // "MThd" opens the header chunk of a standard MIDI file.
    EXPECT_EQ(read_bytes(folder_ / "result.midi").substr(0, 4), "MThd");
    EXPECT_FALSE(fs::exists(folder_ / "take.mid"));
    EXPECT_NE(read_bytes(folder_ / "take.json").find("\"duration\":0.100"), std::string::npos);

    // One JSON path for several inputs: the last document stays.
    result = run({"--json", "all.json", "take.wav", "long.wav", "-q"});
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(read_bytes(folder_ / "all.json").find("\"duration\":3.000"), std::string::npos);
    EXPECT_TRUE(fs::exists(folder_ / "take.mid"));
    EXPECT_TRUE(fs::exists(folder_ / "long.mid"));

    // Output names at the file system's limit of 255 bytes: the .mid has 254,
    // the .json 255.
    const std::string long_stem(250, 'n');
    write_silent_wav(folder_ / (long_stem + ".wav"), 8000, 800);
    // The JSON name has no byte to spare: a writer that went through a temporary name made by
    // appending to it would fail here.
    result = run({long_stem + ".wav", "--json", "-q"});
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read_bytes(folder_ / (long_stem + ".mid")).substr(0, 4), "MThd");
    EXPECT_NE(read_bytes(folder_ / (long_stem + ".json")).find("\"duration\":0.100"),
              std::string::npos);

    // Quiet keeps the error lines and the status.
    result = run({"-q", "take.wav", "nope.wav"});
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Tonewright: nope.wav: no such file\n");
    EXPECT_EQ(result.status, 0);
}

// In the dialogue the errors belong to the conversation: they go to standard output, standard
// error stays empty, and the status is 0 even after failures.
TEST_F(EndToEnd, InteractiveModeThroughAPipe) {
    write_silent_wav(folder_ / "album/take.wav", 8000, 800);
    fs::create_directories(folder_ / "silent");
    fs::copy_file(fs::path(TONEWRIGHT_FIXTURES) / "text.flac", folder_ / "notes.flac");
    const std::string greeting =
        "Tonewright 1.0.0 - audio in, MIDI out, on this machine.\n"
        "No model, no account, no upload. The .mid lands beside the audio.\n";
    // Ends without a line break. Through a pipe nothing echoes the typed one, so the program
    // prints its own after each answer, which is the "\n" that follows each answered prompt below.
    const std::string prompt = "\nDrop a file or folder here, then Enter (empty line quits): ";

    struct Case {
        const char* name;
        std::string typed;
        std::string out;
    };
    // Spaces and quotes around a typed path are stripped. "Quit" with a capital is taken as a
    // path, while "exit" ends the dialogue. At end of input "Done." follows the prompt directly,
    // but after a quit word or an empty line it starts a new line. The "album" typed after those
    // two must not be converted. The second case shows that DEL (0x7F) is replaced as well.
    const Case cases[] = {
        {"every answer, then end of input",
         "  \"album/take.wav\" \nQuit\nmissing.wav\nsilent\nnotes.flac\nalbum\n",
         greeting + prompt + "\n  take.wav  0:00.1  8.0 kHz\n" + silent_summary("take.mid") +
             prompt + "\n  Quit does not exist\n" + prompt + "\n  missing.wav does not exist\n" +
             prompt + "\n  no audio files in silent\n" + prompt +
             "\n  1 file(s) could not be converted\n" + prompt + "\n  take.wav  0:00.1  8.0 kHz\n" +
             silent_summary("take.mid") + prompt + "Done.\n"},
        {"control characters in a typed name", "mis\x1B[2Jsing\r\x7F.wav\n",
         greeting + prompt + "\n  mis" + kReplaced + "[2Jsing" + kReplaced + kReplaced +
             ".wav does not exist\n" + prompt + "Done.\n"},
        {"a quit word", "exit\nalbum\n", greeting + prompt + "\nDone.\n"},
        {"an empty line", "\nalbum\n", greeting + prompt + "\nDone.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramResult result =
            run_program({.args = {"--interactive"}, .working_folder = folder_, .input = c.typed});
        EXPECT_EQ(without_times(result.out), c.out);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
    }
}

TEST_F(EndToEnd, InteractiveOptionsWriteTheBytesOfTheCommandLine) {
    // The precise mode, a transposition and the JSON change every byte a
    // default run writes, so a dropped setting cannot pass unseen.
    fs::copy_file(fs::path(TONEWRIGHT_FIXTURES) / "pcm_s16le_mono.wav", folder_ / "take.wav");
    // The order matters: `--transpose 5` stands last so that take.wav can be appended as an input.
    // After a final `--json` it would be taken as the JSON path.
    const std::vector<std::string> options = {"--precise", "--json", "--transpose", "5"};

    std::vector<std::string> batch = options;
    batch.push_back("take.wav");
    ASSERT_EQ(run(batch).status, 0);
    const std::string batch_midi = read_bytes(folder_ / "take.mid");
    const std::string batch_json = read_bytes(folder_ / "take.json");
    // Guards the test itself: if the options changed nothing, equal bytes at the end would prove
    // nothing.
    ASSERT_EQ(run({"take.wav", "-o", "default.mid"}).status, 0);
    ASSERT_NE(batch_midi, read_bytes(folder_ / "default.mid"));
    // Both files must go, or the comparison at the end could read the batch run's output when the
    // dialogue wrote none.
    fs::remove(folder_ / "take.mid");
    fs::remove(folder_ / "take.json");

    std::vector<std::string> interactive = options;
    // Lands between `--json` and `--transpose`, so settings on both sides of `--interactive` have
    // to reach the dialogue.
    interactive.insert(interactive.begin() + 2, "--interactive");
    const ProgramResult result =
        run_program({.args = interactive, .working_folder = folder_, .input = "take.wav\n"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_NE(result.out.find("  -> take.mid  "), std::string::npos) << result.out;
    EXPECT_EQ(read_bytes(folder_ / "take.mid"), batch_midi);
    EXPECT_EQ(read_bytes(folder_ / "take.json"), batch_json);
}

}  // namespace
}  // namespace tonewright
