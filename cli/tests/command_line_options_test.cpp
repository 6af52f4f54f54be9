/*
 * Pins down how command line arguments become settings: parse_args returns a variant that holds a
 * batch to run, an interactive run, a request for help or the version, or a usage error, and the
 * tests check which one comes out and what it contains. Most tests walk a table of argument lists;
 * successful batches go through parse_settings, while tests of other outcomes inspect the variant
 * themselves. Expected options start from the defaults and take only the changes a row names, so a
 * side effect on another compared option fails the row. The last two tests check parse_instrument
 * and the fixed help and version texts directly.
 */
#include "command_line_options.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "file_access.hpp"
#include "platform_names.hpp"
#include "temp_folder.hpp"

namespace tonewright {

// Failures show the options rather than their bytes.
void PrintTo(const TranscribeOptions& o, std::ostream* out) {
    // Prints an unset option as a word, so that a failure message tells "not given" from a given
    // value. GoogleTest finds PrintTo through the namespace of its argument's type, which is why
    // the function stands outside the unnamed namespace below.
    const auto optional = [out](const auto& value) {
        if (value) {
            *out << *value;
        } else {
            *out << "absent";
        }
    };
    *out << "{poly ";
    optional(o.poly);
    *out << ", bpm ";
    optional(o.bpm);
    *out << ", min_note ";
    optional(o.min_note);
    *out << ", sensitivity " << o.sensitivity << ", transpose " << o.transpose << ", quantize "
         << o.quantize << ", split " << o.split << ", snap_to_key " << o.snap_to_key
         << ", instrument " << static_cast<int>(o.instrument) << "}";
}

namespace {

namespace fs = std::filesystem;
using test_support::ill_formed;

// The brackets keep empty arguments and stray blanks visible in a trace: {"--json", "", "a.wav"}
// becomes "[--json] [] [a.wav] ".
std::string describe(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& arg : args) text += "[" + arg + "] ";
    return text;
}

// Keeps two states apart that the tables rely on: nullopt for an option that was not given, and an
// empty string for one given without a file name.
std::optional<std::string> as_text(const std::optional<fs::path>& path) {
    if (!path) return std::nullopt;
    return path_bytes(*path);
}

/// Every test runs in a fresh empty working folder: arguments that begin with a
/// dash are looked up there, so the outcome must not depend on where the tests
/// happen to be started.
class ParseArgsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to be read before the switch on the next line, or TearDown would have no way back.
        previous_ = fs::current_path();
        fs::current_path(folder_.path());
    }
    // Runs before folder_ is destroyed, so the process has left the temporary folder by then.
    void TearDown() override { fs::current_path(previous_); }

    static RunSettings parse_settings(const std::vector<std::string>& args) {
        // With usage_error a list without inputs is refused, so an interactive run can come only
        // from arguments that ask for it.
        ParseResult result = parse_args(args, WithoutInputs::usage_error);
        if (const auto* error = std::get_if<UsageError>(&result)) {
            // ADD_FAILURE instead of an ASSERT macro, since those need a function returning void.
            // The code therefore runs on: a usage error records its message here and a second
            // failure below, and the caller gets default settings to compare.
            ADD_FAILURE() << "usage error: " << error->message;
        }
        if (auto* settings = std::get_if<RunSettings>(&result)) return *settings;
        ADD_FAILURE() << "not a configuration";
        return {};
    }

    fs::path previous_;
    test_support::TempFolder folder_;
};

constexpr float infinity = std::numeric_limits<float>::infinity();

TEST_F(ParseArgsTest, StoresClampedOptionValues) {
    struct Case {
        std::vector<std::string> args;
        // A plain function pointer, so the lambdas in the table must not capture anything.
        void (*expect)(TranscribeOptions&);  // changes from the defaults
    };
    // Values that are numbers but out of range are moved to the nearest limit, not refused: poly
    // to 1..16, transpose to -24..24, bpm to 20..400, sensitivity to 0..1. So "1e3" is read as
    // 1000 and stored as 400. The shortest note is given in milliseconds and stored in seconds,
    // with a lower limit of 0.01: "5" would be 0.005 and is raised, while "inf" stays infinite. In
    // the last row the later option wins, and "cello", an unknown name, brings back the default
    // instead of leaving flute in place.
    const Case cases[] = {
        {{"a.wav"}, [](TranscribeOptions&) {}},
        {{"a.wav", "--poly", "0"}, [](TranscribeOptions& o) { o.poly = 1; }},
        {{"a.wav", "-p", "99"}, [](TranscribeOptions& o) { o.poly = 16; }},
        {{"a.wav", "-p", "+7"}, [](TranscribeOptions& o) { o.poly = 7; }},
        {{"a.wav", "-p", "4294967295"}, [](TranscribeOptions& o) { o.poly = 16; }},
        {{"a.wav", "--transpose", "-30"}, [](TranscribeOptions& o) { o.transpose = -24; }},
        {{"a.wav", "--transpose", "+30"}, [](TranscribeOptions& o) { o.transpose = 24; }},
        {{"a.wav", "--transpose", "-5"}, [](TranscribeOptions& o) { o.transpose = -5; }},
        {{"a.wav", "--transpose", "-2147483648"}, [](TranscribeOptions& o) { o.transpose = -24; }},
        {{"a.wav", "--bpm", "5"}, [](TranscribeOptions& o) { o.bpm = 20.0f; }},
        {{"a.wav", "-b", "1e3"}, [](TranscribeOptions& o) { o.bpm = 400.0f; }},
        {{"a.wav", "-b", "inf"}, [](TranscribeOptions& o) { o.bpm = 400.0f; }},
        {{"a.wav", "-b", "-INFINITY"}, [](TranscribeOptions& o) { o.bpm = 20.0f; }},
        {{"a.wav", "-b", "+97.5E0"}, [](TranscribeOptions& o) { o.bpm = 97.5f; }},
        {{"a.wav", "-b", "120."}, [](TranscribeOptions& o) { o.bpm = 120.0f; }},
        {{"a.wav", "-b", ".5e3"}, [](TranscribeOptions& o) { o.bpm = 400.0f; }},
        {{"a.wav", "-b", "1e999"}, [](TranscribeOptions& o) { o.bpm = 400.0f; }},  // beyond float: infinite
        {{"a.wav", "-b", "-1e999"}, [](TranscribeOptions& o) { o.bpm = 20.0f; }},
        {{"a.wav", "-b", "1e-999"}, [](TranscribeOptions& o) { o.bpm = 20.0f; }},  // below float: zero
        // Just above the midpoint between two floats: a detour through double
        // would land exactly on the midpoint and round down to 100.
        {{"a.wav", "-b", "100.000003814697265625000001"},
         [](TranscribeOptions& o) { o.bpm = std::nextafter(100.0f, 200.0f); }},
        {{"a.wav", "-s", "-1"}, [](TranscribeOptions& o) { o.sensitivity = 0.0f; }},
        {{"a.wav", "-s", "2"}, [](TranscribeOptions& o) { o.sensitivity = 1.0f; }},
        {{"a.wav", "--sensitivity", ".25"}, [](TranscribeOptions& o) { o.sensitivity = 0.25f; }},
        {{"a.wav", "--min-note", "5"}, [](TranscribeOptions& o) { o.min_note = 0.01f; }},
        {{"a.wav", "--min-note", "80"}, [](TranscribeOptions& o) { o.min_note = 80.0f / 1000.0f; }},
        // Divided by 1000, not multiplied by 0.001f, which differs here.
        {{"a.wav", "--min-note", "15"}, [](TranscribeOptions& o) { o.min_note = 15.0f / 1000.0f; }},
        {{"a.wav", "--min-note", "nan"}, [](TranscribeOptions& o) { o.min_note = 0.01f; }},
        {{"a.wav", "--min-note", "-inf"}, [](TranscribeOptions& o) { o.min_note = 0.01f; }},
        {{"a.wav", "--min-note", "inf"}, [](TranscribeOptions& o) { o.min_note = infinity; }},
        {{"a.wav", "--no-quantize", "--no-split", "--snap-to-key"},
         [](TranscribeOptions& o) { o.quantize = false; o.split = false; o.snap_to_key = true; }},
        {{"--precise", "a.wav"}, [](TranscribeOptions& o) { o.precise = true; }},
        {{"a.wav", "-i", " Bass Guitar "}, [](TranscribeOptions& o) { o.instrument = Instrument::Bass; }},
        {{"--instrument", "VOCAL", "a.wav"},
         [](TranscribeOptions& o) { o.instrument = Instrument::Vocals; }},
        {{"a.wav", "-b", "100", "--bpm", "200", "-i", "flute", "-i", "cello"},
         [](TranscribeOptions& o) { o.bpm = 200.0f; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(c.args));
        TranscribeOptions expected;
        c.expect(expected);
        // EXPECT_EQ adds no tolerance for floats, so the expected values have to come from the
        // same arithmetic, as 15.0f / 1000.0f does.
        EXPECT_EQ(parse_settings(c.args).options, expected);
    }
}

TEST_F(ParseArgsTest, CollectsInputsAndOutputPaths) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> inputs;
        // For the optional paths below, {} means the option is absent and "" that it was given
        // without a file name.
        std::optional<std::string> out;
        std::optional<std::string> json;
        bool quiet = false;
        std::optional<std::string> musicxml = {};
    };
    // Inputs keep their order and their duplicates. A value option such as -o takes whatever
    // follows, even "--json" or an empty string. --json takes the next argument only if that is
    // not an option: "-q" after it is still read as quiet, whereas "notes.json" becomes its path,
    // and an empty argument is used up without becoming an input. When an option is repeated the
    // last one counts, so a bare --json after "--json x.json" drops the name again. A lone dash
    // and an empty argument are inputs.
    const Case cases[] = {
        {{"b.wav", "a.wav", "b.wav"}, {"b.wav", "a.wav", "b.wav"}, {}, {}},
        {{"a.wav", "--json"}, {"a.wav"}, {}, ""},
        {{"--json", "-q", "a.wav"}, {"a.wav"}, {}, "", true},
        {{"--json", "notes.json", "a.wav"}, {"a.wav"}, {}, "notes.json"},
        {{"--json", "", "a.wav"}, {"a.wav"}, {}, ""},
        {{"a.wav", "--json", "x.json", "--json"}, {"a.wav"}, {}, ""},
        {{"-o", "", "a.wav"}, {"a.wav"}, "", {}},
        {{"a.wav", "-o", "--json"}, {"a.wav"}, "--json", {}},
        {{"a.wav", "--out", "x.mid", "-o", "y.mid", "--quiet"}, {"a.wav"}, "y.mid", {}, true},
        {{"-", ""}, {"-", ""}, {}, {}},
        // An argument's bytes are the name, even where they are not UTF-8.
        {{ill_formed + ".wav"}, {ill_formed + ".wav"}, {}, {}},
        // --musicxml reads its optional path as --json does.
        {{"a.wav", "--musicxml"}, {"a.wav"}, {}, {}, false, ""},
        {{"--musicxml", "-q", "a.wav"}, {"a.wav"}, {}, {}, true, ""},
        {{"--musicxml", "score.xml", "a.wav"}, {"a.wav"}, {}, {}, false, "score.xml"},
        {{"--musicxml", "", "a.wav", "--json"}, {"a.wav"}, {}, "", false, ""},
        {{"a.wav", "--musicxml", "x.musicxml", "--musicxml"}, {"a.wav"}, {}, {}, false, ""},
        {{"a.wav", "-o", "x.mid", "--musicxml"}, {"a.wav"}, "x.mid", {}, false, ""},
        {{"a.wav", "b.wav", "--musicxml"}, {"a.wav", "b.wav"}, {}, {}, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(c.args));
        const RunSettings settings = parse_settings(c.args);
        std::vector<std::string> inputs;
        // Compared as bytes, so that a name that is not UTF-8 has to come through unchanged.
        for (const fs::path& input : settings.inputs) inputs.push_back(path_bytes(input));
        EXPECT_EQ(inputs, c.inputs);
        EXPECT_EQ(as_text(settings.out), c.out);
        EXPECT_EQ(as_text(settings.json), c.json);
        EXPECT_EQ(settings.quiet, c.quiet);
        EXPECT_EQ(as_text(settings.musicxml), c.musicxml);
    }
}

// Arguments are read from left to right, and the first one that asks for help or the version, or
// that is wrong, settles the result. Rules that need the complete list, such as a missing input or
// --out with several inputs, are applied after that: "-o x.mid -V a b" still shows the version.
TEST_F(ParseArgsTest, FirstFailingArgumentDecides) {
    enum class Outcome { help, version, error };
    struct Case {
        std::vector<std::string> args;
        Outcome outcome;
        // Stays empty for help and version, where it is not compared.
        std::string message = {};
    };
    // Messages use the long name even when the short one was typed, so "-o" without a value is
    // reported as --out. Options are matched whole and by case: "-qV" is not split into two,
    // "--bpm=120" is not split at the sign, and "-H" is not "-h". "--bpm --json" fails on the
    // number because --json is taken as the value. The two output paths are compared by where they
    // lead, not by spelling, so "d/x.mid" and "d/./x.mid" clash. In the last row a byte that
    // cannot occur in UTF-8 is replaced in the message.
    const Case cases[] = {
        {{"--bpm", "fast", "-h"}, Outcome::error, "bpm must be a number"},
        {{"-h", "--bpm", "fast"}, Outcome::help},
        {{"a.wav", "--help", "-V"}, Outcome::help},
        {{"--nope", "-V"}, Outcome::error, "unknown option --nope"},
        {{"a.wav", "--version", "--nope"}, Outcome::version},
        {{"-o", "x.mid", "-V", "a", "b"}, Outcome::version},
        {{}, Outcome::error, "no input files"},
        {{"-q", "--json"}, Outcome::error, "no input files"},
        {{"--json", "a.wav"}, Outcome::error, "no input files"},
        {{"a.wav", "b.wav", "-o", "x.mid"}, Outcome::error, "--out only works with a single input"},
        {{"-o", "x.mid", "a.wav", "b.wav"}, Outcome::error, "--out only works with a single input"},
        {{"a.wav", "-o"}, Outcome::error, "--out needs a value"},
        {{"a.wav", "-i"}, Outcome::error, "--instrument needs a value"},
        {{"a.wav", "--instrument"}, Outcome::error, "--instrument needs a value"},
        {{"a.wav", "-b"}, Outcome::error, "--bpm needs a value"},
        {{"a.wav", "-p"}, Outcome::error, "--poly needs a value"},
        {{"a.wav", "-s"}, Outcome::error, "--sensitivity needs a value"},
        {{"a.wav", "--transpose"}, Outcome::error, "--transpose needs a value"},
        {{"a.wav", "--min-note"}, Outcome::error, "--min-note needs a value"},
        {{"a.wav", "--bpm", "--json"}, Outcome::error, "bpm must be a number"},
        {{"--musicxml", "a.wav"}, Outcome::error, "no input files"},
        {{"--musicxml", "s.musicxml", "a.wav", "b.wav"}, Outcome::error,
         "--musicxml with a file name only works with a single input"},
        // An input typed after the option is its path: the recording is kept.
        {{"--musicxml", "a.WAV", "b.wav"}, Outcome::error, "--musicxml would write over the audio file a.WAV"},
        {{"a.wav", "-o", "x.musicxml", "--musicxml"}, Outcome::error, "--musicxml and --out name the same file"},
        {{"a.wav", "-o", "d/x.mid", "--musicxml", "d/./x.mid"}, Outcome::error,
         "--musicxml and --out name the same file"},
        {{"a.wav", "--interactive"}, Outcome::error, "--interactive takes no input files"},
        {{"--interactive", "a.wav"}, Outcome::error, "--interactive takes no input files"},
        {{"--interactive", "--bpm", "fast"}, Outcome::error, "bpm must be a number"},
        {{"--interactive", "-h"}, Outcome::help},
        {{"--interactive", "--musicxml", "s.musicxml"}, Outcome::error,
         "--musicxml with a file name does not work with --interactive"},
        {{"a.wav", "-x"}, Outcome::error, "unknown option -x"},
        {{"a.wav", "--"}, Outcome::error, "unknown option --"},
        {{"a.wav", "-qV"}, Outcome::error, "unknown option -qV"},
        {{"a.wav", "--bpm=120"}, Outcome::error, "unknown option --bpm=120"},
        {{"a.wav", "-H"}, Outcome::error, "unknown option -H"},
        {{"a.wav", "-\xFF"}, Outcome::error, "unknown option -\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(c.args));
        const ParseResult result = parse_args(c.args, WithoutInputs::usage_error);
        switch (c.outcome) {
            case Outcome::help:
                EXPECT_TRUE(std::holds_alternative<ShowHelp>(result));
                break;
            case Outcome::version:
                EXPECT_TRUE(std::holds_alternative<ShowVersion>(result));
                break;
            case Outcome::error:
                // ASSERT, because std::get on the next line would throw if the variant held
                // something else. It leaves the whole test, so later rows do not run after such a
                // failure.
                ASSERT_TRUE(std::holds_alternative<UsageError>(result));
                EXPECT_EQ(std::get<UsageError>(result).message, c.message);
                break;
        }
    }
}

TEST_F(ParseArgsTest, OptionsWithoutInputsCanSetTheInteractiveMode) {
    // The two values for what a call without inputs leads to: an error, as from a shell, or
    // questions for paths, as in a window of its own.
    constexpr WithoutInputs shell = WithoutInputs::usage_error;
    constexpr WithoutInputs window = WithoutInputs::ask_for_paths;
    struct Case {
        std::vector<std::string> args;
        WithoutInputs without_inputs;
        std::string error;  // empty: the interactive mode
        // Does nothing by default, so rows that expect plain defaults or an error can leave it
        // out.
        void (*expect)(RunSettings&) = [](RunSettings&) {};  // changes from the defaults
    };
    // The same "--precise" starts the interactive mode in a window and is an error from a shell,
    // unless --interactive is given. A bare --json is allowed there, because it names no file: its
    // path is empty. A named output file rules the mode out. If --interactive was typed, the
    // message names the offending option; if only the window would have started the mode, it is
    // "no input files".
    const Case cases[] = {
        {{"--interactive"}, shell, ""},
        {{}, window, ""},
        // A shortcut to the program with options, double-clicked.
        {{"--precise"}, window, "", [](RunSettings& s) { s.options.precise = true; }},
        {{"--precise"}, shell, "no input files"},
        {{"--precise", "--interactive", "-i", "guitar", "--json", "-q", "--transpose", "-3"},
         shell, "",
         [](RunSettings& s) {
             s.options.precise = true;
             s.options.instrument = Instrument::Guitar;
             s.options.transpose = -3;
             s.json = fs::path();
             s.quiet = true;
         }},
        {{"--interactive", "--interactive", "--no-split"}, shell, "",
         [](RunSettings& s) { s.options.split = false; }},
        // One output file for every answer would keep only the last one.
        {{"--interactive", "-o", "x.mid"}, shell, "--out only works with a single input"},
        {{"--interactive", "--json", "x.json"}, window,
         "--json with a file name does not work with --interactive"},
        {{"-o", "x.mid"}, window, "no input files"},
        // A file dropped on a shortcut that ends in --json becomes the JSON
        // path; it must not become every answer's output.
        {{"--precise", "--json", "take.mp3"}, window, "no input files"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(c.args) + (c.without_inputs == window ? "in a window" : "from a shell"));
        const ParseResult result = parse_args(c.args, c.without_inputs);
        if (!c.error.empty()) {
            ASSERT_TRUE(std::holds_alternative<UsageError>(result));
            EXPECT_EQ(std::get<UsageError>(result).message, c.error);
            // An error carries no settings, so there is nothing further to compare.
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<InteractiveRun>(result));
        const RunSettings& settings = std::get<InteractiveRun>(result).settings;
        RunSettings expected;
        c.expect(expected);
        // No row may yield inputs or an output path here, so both are checked against empty
        // directly instead of through the expected settings.
        EXPECT_TRUE(settings.inputs.empty());
        EXPECT_FALSE(settings.out.has_value());
        EXPECT_EQ(as_text(settings.json), as_text(expected.json));
        EXPECT_EQ(settings.quiet, expected.quiet);
        EXPECT_EQ(settings.options, expected.options);
    }
}

TEST_F(ParseArgsTest, InputsMakeABatchWhateverTheWindow) {
    // Files dropped on a shortcut that carries options: converted at once.
    const ParseResult result = parse_args({"--precise", "take.mp3"}, WithoutInputs::ask_for_paths);
    // The setting for calls without inputs plays no part once there is a path: the result is a
    // batch, not an InteractiveRun.
    ASSERT_TRUE(std::holds_alternative<RunSettings>(result));
    const RunSettings& settings = std::get<RunSettings>(result);
    ASSERT_EQ(settings.inputs.size(), 1u);
    EXPECT_EQ(path_bytes(settings.inputs[0]), "take.mp3");
    EXPECT_TRUE(settings.options.precise);
}

TEST_F(ParseArgsTest, RejectsValuesOutsideTheNumberGrammars) {
    struct Case {
        std::string option;
        std::vector<std::string> values;
        std::string message;
    };
    // Whole numbers must fit their type before the limits apply. For poly 4294967295 is accepted
    // and lowered to 16, but 4294967296 is refused; for transpose -2147483648 becomes -24, but
    // -2147483649 is refused. poly takes a plus sign but no minus, not even "-0". Decimal numbers
    // need a digit beside the point and after the "e", so "120." and ".5e3" pass while "." and
    // "1e" do not. Blanks are not trimmed, and a comma is no decimal point. "nan" is missing from
    // the min-note row because that option accepts it and uses its lower limit.
    const Case cases[] = {
        {"--poly",
         {"-3", "4.5", "4294967296", "99999999999999999999", "", " 4", "4 ", "+", "++1", "-0", "0x10", "1e1"},
         "poly must be a number"},
        {"--transpose",
         {"12345678901", "2147483648", "-2147483649", "", "-", "+-1", "--5", "1.0", " 1", "1e1"},
         "transpose must be a number"},
        {"--bpm",
         {"120bpm", "nan", "-NaN", "", ".", "-.", "1e", "1e+", "e5", " 120", "120 ", "0x10", "1,5", "inf(",
          "infinit", "infinityy", "nan(1)", "++1", "1..2", "1e5.0"},
         "bpm must be a number"},
        {"--sensitivity", {"nan", "high", "0,5"}, "sensitivity must be a number"},
        {"--min-note", {"short", ".", "5ms", "1e"}, "min-note must be milliseconds"},
    };
    for (const Case& c : cases) {
        for (const std::string& value : c.values) {
            SCOPED_TRACE(c.option + " [" + value + "]");
            // A valid input comes first, so the value is the only thing left that can cause the
            // error.
            const ParseResult result =
                parse_args({"a.wav", c.option, value}, WithoutInputs::usage_error);
            ASSERT_TRUE(std::holds_alternative<UsageError>(result));
            EXPECT_EQ(std::get<UsageError>(result).message, c.message);
        }
    }
}

TEST_F(ParseArgsTest, DashArgumentNamingAnExistingFileOrFolderIsAnInput) {
    // The temporary stream is closed at the end of the statement, so the file exists on disk
    // before the arguments are parsed.
    std::ofstream("-x") << "not audio";
    fs::create_directory("--folder");

    const RunSettings settings = parse_settings({"-x", "--folder"});
    ASSERT_EQ(settings.inputs.size(), 2u);
    // The name is kept as typed, relative to the working folder that SetUp has chosen.
    EXPECT_EQ(settings.inputs[0], "-x");
    EXPECT_EQ(settings.inputs[1], "--folder");

    // Option names are options even when a file of that name exists.
    std::ofstream("-q") << "";
    // "-q" is taken as the quiet option, which leaves no input, and that is the error seen here.
    // If the file had been taken as an input, std::get would throw and the test would fail.
    EXPECT_EQ(std::get<UsageError>(parse_args({"-q"}, WithoutInputs::usage_error)).message,
              "no input files");
}

TEST_F(ParseArgsTest, DashArgumentNamingALinkCountsWhereTheLinkLeads) {
    std::ofstream("-x") << "not audio";
    std::error_code error;
    // The overload with an error code does not throw, so a system that refuses links leads to a
    // skipped test instead of a failed one.
    fs::create_symlink("-x", "-link", error);
    // Windows lets only some accounts make links, and Wine's runtime none.
    if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
    // The target is missing on purpose; a link can be made without it. This overload throws, which
    // is acceptable once the first link has succeeded.
    fs::create_symlink("missing", "-dangling");

    const RunSettings settings = parse_settings({"-link"});
    ASSERT_EQ(settings.inputs.size(), 1u);
    // The input is the link's own name, not the file it leads to.
    EXPECT_EQ(settings.inputs[0], "-link");

    // The link itself exists, but its target does not, so the argument does not count as a file
    // and falls through to the unknown options.
    const ParseResult dangling = parse_args({"-dangling"}, WithoutInputs::usage_error);
    ASSERT_TRUE(std::holds_alternative<UsageError>(dangling));
    EXPECT_EQ(std::get<UsageError>(dangling).message, "unknown option -dangling");
}

TEST(ParseInstrument, TrimsLowerCasesAndLooksUpExactly) {
    struct Case {
        std::string name;
        Instrument expected;
    };
    // " Bass Guitar " is trimmed and lower-cased to "bass guitar", which is a known name. Blanks
    // inside are left alone, so "bass  guitar" with two of them is not found. A name that is not
    // found gives Piano without any error, as does an empty one. The literal before "bass" is
    // split in two because a hex escape takes in every hex digit that follows, and "b" and "a" are
    // such digits.
    const Case cases[] = {
        {" Bass Guitar ", Instrument::Bass},
        {"VOCAL", Instrument::Vocals},
        {"Piano", Instrument::Piano},
        {"cello", Instrument::Piano},
        {"", Instrument::Piano},
        {" \t ", Instrument::Piano},
        {"guitar", Instrument::Guitar},
        {"bass", Instrument::Bass},
        {"Vocals", Instrument::Vocals},
        {"voice", Instrument::Vocals},
        {"Flute", Instrument::Flute},
        {"woodwind", Instrument::Flute},
        {"strings", Instrument::Strings},
        {"VIOLIN", Instrument::Strings},
        {"multi", Instrument::Multi},
        {"Band", Instrument::Multi},
        {"mix", Instrument::Multi},
        {"bass  guitar", Instrument::Piano},
        {"bass-guitar", Instrument::Piano},
        {"guitars", Instrument::Piano},
        // Unicode white space at either end is trimmed.
        {"\xC2\xA0guitar\xC2\xA0", Instrument::Guitar},
        {"\t\n\v\f\r flute\xC2\x85", Instrument::Flute},
        {"\xE1\x9A\x80\xE2\x80\x80\xE2\x80\x8A" "bass\xE2\x80\xA8\xE2\x80\xA9", Instrument::Bass},
        {"\xE2\x80\xAF\xE2\x81\x9Fmix\xE3\x80\x80", Instrument::Multi},
        // Not white space: zero-width space, and a lone byte that is not UTF-8.
        {"\xE2\x80\x8Bguitar", Instrument::Piano},
        {"guitar\xA0", Instrument::Piano},
        // Only ASCII letters are lower-cased: fullwidth letters stay as they are.
        {"\xEF\xBC\xA7UITAR", Instrument::Piano},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("[" + c.name + "]");
        EXPECT_EQ(parse_instrument(c.name), c.expected);
    }
}

TEST(HelpText, IsTheFixedText) {
    // Compared character by character, so any change to an option, its wording or the version
    // number must be made here as well. The adjacent literals join into one string, which ends
    // with an empty line.
    const std::string expected =
        "Tonewright 1.0.0 - audio to MIDI, offline, no model, no tokens.\n"
        "\n"
        "USAGE\n"
        "Tonewright.exe <audio | folder> [more ...] [options]\n"
        "\n"
        "Reads .mp3 .wav .flac .m4a .aac .ogg and writes a .mid beside each one.\n"
        "Drop files or a folder on the exe in Explorer and it does the same thing.\n"
        "Double-click it with nothing attached and it waits for a path instead of\n"
        "closing.\n"
        "\n"
        "OPTIONS\n"
        "-o, --out <file>       output path; only valid with a single input\n"
        "-i, --instrument <n>   piano (default), guitar, bass, vocals, flute, strings, multi\n"
        "-b, --bpm <n>          force the tempo instead of tracking it\n"
        "-p, --poly <n>         max simultaneous notes (1-16)\n"
        "-s, --sensitivity <n>  0..1, higher means fewer but stronger notes (0.5)\n"
        "--transpose <n>    semitones, -24..24\n"
        "--min-note <ms>    shortest note to keep (instrument dependent)\n"
        "--no-quantize      keep the raw timings\n"
        "--no-split         one track instead of left/right hand\n"
        "--snap-to-key      pull out-of-key notes onto the detected scale\n"
        "--precise          slower, more accurate notes\n"
        "--json [file]      also write the analysis as JSON\n"
        "--musicxml [file]  also write the notes as sheet music (MusicXML)\n"
        "--interactive      keep asking for files until an empty line\n"
        "-q, --quiet            only errors\n"
        "-h, --help             this text\n"
        "-V, --version          version\n"
        "\n"
        "EXAMPLES\n"
        "Tonewright.exe take.mp3\n"
        "Tonewright.exe demo.mp3 strings.flac --instrument guitar --json\n"
        "Tonewright.exe D:\\albums\\rough-mixes\\\n"
        "\n";
    EXPECT_EQ(help_text(), expected);
    // The version line brings its own line break, and its number has to agree with the one that
    // opens the help text.
    EXPECT_EQ(version_line(), "Tonewright 1.0.0\n");
}

}  // namespace
}  // namespace tonewright
