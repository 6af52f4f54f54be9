#include "convert.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "audio_loader.hpp"
#include "output_file.hpp"
#include "path_text.hpp"
#include "platform_names.hpp"
#include "temp_folder.hpp"

namespace tonewright {
namespace {

namespace fs = std::filesystem;
using tonewright::test_support::read_file;
using tonewright::test_support::TempFolder;

/// A folder holding take.wav, a copy of the 8 kHz chirp fixture. What the
/// conversion must write is the fixture's golden MIDI and JSON, and what it
/// must print is written out below.
class ConvertFile : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy_file(fs::path(TONEWRIGHT_FIXTURES) / "pcm_s16le_mono.wav", input_);
    }

    std::optional<std::string> convert(const RunSettings& settings) {
        out_.str("");
        return convert_file(input_, settings, out_);
    }

    /// The lines printed for the fixture, the measured analysis time as "T".
    static std::string lines_for(const std::string& midi_name) {
        return "  take.wav  0:00.2  8.0 kHz\n  -> " + midi_name +
               "  4 notes, A# major, 120 bpm, guessed  (T)\n";
    }

    /// What was printed, with the measured analysis time replaced by "T".
    std::string printed() const {
        std::string text = out_.str();
        const std::size_t open = text.rfind('(');
        if (open != std::string::npos && text.size() >= 8 &&
            text.compare(text.size() - 3, 3, "s)\n") == 0) {
            text.replace(open, text.size() - open, "(T)\n");
        }
        return text;
    }

    TempFolder temp_;
    fs::path input_ = temp_.path() / "take.wav";
    const fs::path golden_ = fs::path(TONEWRIGHT_GOLDEN) / "pcm_s16le_mono.wav.default";
    const std::string midi_ = read_file(golden_.string() + ".mid");
    const std::string json_ = read_file(golden_.string() + ".json");
    std::ostringstream out_;
};

TEST_F(ConvertFile, WritesMidiBesideTheInputAndReports) {
    EXPECT_EQ(convert({}), std::nullopt);
    EXPECT_EQ(printed(), lines_for("take.mid"));
    EXPECT_EQ(read_file(temp_.path() / "take.mid"), midi_);
    EXPECT_FALSE(fs::exists(temp_.path() / "take.json"));
}

TEST_F(ConvertFile, OutAndJsonPaths) {
    struct Case {
        const char* name;
        std::optional<fs::path> out;
        std::optional<fs::path> json;
        bool quiet;
        fs::path midi_path;
        fs::path json_path;
    };
    const fs::path t = temp_.path();
    const Case cases[] = {
        {"out without a .mid extension", t / "result.midi", std::nullopt, false, t / "result.midi",
         {}},
        {"json beside the input, also with out", t / "o.mid", fs::path(), false, t / "o.mid",
         t / "take.json"},
        {"json to a named file", std::nullopt, t / "analysis.txt", false, t / "take.mid",
         t / "analysis.txt"},
        {"quiet prints nothing", std::nullopt, fs::path(), true, t / "take.mid", t / "take.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunSettings settings;
        settings.out = c.out;
        settings.json = c.json;
        settings.quiet = c.quiet;
        EXPECT_EQ(convert(settings), std::nullopt);
        EXPECT_EQ(printed(), c.quiet ? "" : lines_for(c.midi_path.filename().string()));
        EXPECT_EQ(read_file(c.midi_path), midi_);
        if (!c.json_path.empty()) {
            EXPECT_EQ(read_file(c.json_path), json_);
        }
        // Nothing else is written.
        for (const fs::path& written : {c.midi_path, c.json_path}) fs::remove(written);
        EXPECT_EQ(std::distance(fs::directory_iterator(t), fs::directory_iterator()), 1);
    }
}

TEST_F(ConvertFile, FailuresLeaveWhatWasWritten) {
    const fs::path t = temp_.path();
    fs::create_directory(t / "folder");
    std::ofstream(t / "text.wav") << "not audio";

    // Loading fails: the loader's text, nothing printed, nothing written.
    RunSettings defaults;
    std::ostringstream out;
    const std::string loader_error = std::get<std::string>(load_audio(t / "text.wav"));
    EXPECT_EQ(convert_file(t / "text.wav", defaults, out), loader_error);
    EXPECT_EQ(out.str(), "");
    EXPECT_FALSE(fs::exists(t / "text.mid"));

    // The MIDI file cannot be written: no JSON is attempted, no summary shown.
    RunSettings midi_fails;
    midi_fails.out = t / "missing/take.mid";
    midi_fails.json = fs::path();
    const std::string no_folder = test_support::missing_folder_reason();
    EXPECT_EQ(convert(midi_fails),
              "cannot write " + path_text(t / "missing/take.mid") + ": " + no_folder);
    EXPECT_EQ(printed(), "  take.wav  0:00.2  8.0 kHz\n");
    EXPECT_FALSE(fs::exists(t / "take.json"));

    // The JSON file cannot be written: the MIDI file stays.
    RunSettings json_fails;
    json_fails.json = t / "folder";
    EXPECT_EQ(convert(json_fails), "cannot write " + path_text(t / "folder") + ": Is a directory");
    EXPECT_EQ(printed(), "  take.wav  0:00.2  8.0 kHz\n");
    EXPECT_EQ(read_file(t / "take.mid"), midi_);

    RunSettings empty_out;
    empty_out.out = fs::path();
    EXPECT_EQ(convert(empty_out), "cannot write : " + no_folder);
}

// The score lands beside the MIDI file (wherever --out puts it) or at its own
// path, after the MIDI file and the JSON; its title is the input's name. When
// it cannot be written, the files before it stay.
TEST_F(ConvertFile, WritesTheScoreBesideTheMidiFileOrToItsPath) {
    std::string score = read_file(golden_.string() + ".musicxml");
    const std::string golden_title = "<work-title>pcm_s16le_mono.wav</work-title>";
    ASSERT_NE(score.find(golden_title), std::string::npos);
    score.replace(score.find(golden_title), golden_title.size(), "<work-title>take</work-title>");

    struct Case {
        const char* name;
        std::optional<fs::path> out;
        fs::path musicxml;
        fs::path midi_path;
        fs::path score_path;
    };
    const fs::path t = temp_.path();
    fs::create_directory(t / "sub");
    const Case cases[] = {
        {"beside the input's MIDI file", std::nullopt, fs::path(), t / "take.mid", t / "take.musicxml"},
        {"beside the out path", t / "sub/o.mid", fs::path(), t / "sub/o.mid", t / "sub/o.musicxml"},
        {"to its own path", std::nullopt, t / "sub/score.xml", t / "take.mid", t / "sub/score.xml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunSettings settings;
        settings.out = c.out;
        settings.musicxml = c.musicxml;
        settings.json = fs::path();
        EXPECT_EQ(convert(settings), std::nullopt);
        EXPECT_EQ(printed(), lines_for(c.midi_path.filename().string()));
        EXPECT_EQ(read_file(c.midi_path), midi_);
        EXPECT_EQ(read_file(t / "take.json"), json_);
        EXPECT_EQ(read_file(c.score_path), score);
        for (const fs::path& written : {c.midi_path, c.score_path, t / "take.json"}) fs::remove(written);
    }

    RunSettings score_fails;
    score_fails.json = fs::path();
    score_fails.musicxml = t / "sub";
    EXPECT_EQ(convert(score_fails), "cannot write " + path_text(t / "sub") + ": Is a directory");
    EXPECT_EQ(read_file(t / "take.mid"), midi_);
    EXPECT_EQ(read_file(t / "take.json"), json_);
}

// A file that fails twelve seconds in (its second stream claims 1 Hz), when
// the workers of its transcription are running: one error line and nothing
// decoded, on every thread count. The workers are stopped and joined on the
// way out; the sanitizer build would find any that leaked.
TEST(TranscribeFile, FailsHalfwayWithItsWorkersRunning) {
    const fs::path file = fs::path(TONEWRIGHT_FIXTURES) / "broken/ogg_chained_long_rate1.ogg";
    for (const std::uint32_t threads : {1u, 2u, 4u}) {
        SCOPED_TRACE(threads);
        bool decoded = false;
        const auto result =
            transcribe_file(file, {}, threads, [&](std::uint64_t, std::uint32_t) { decoded = true; });
        ASSERT_TRUE(std::holds_alternative<std::string>(result));
        EXPECT_EQ(std::get<std::string>(result),
                  path_text(file) + ": unsupported feature: cannot resample 1 Hz to 8000 Hz");
        EXPECT_FALSE(decoded);
    }
}

// The intact file: thirteen seconds at 8 kHz, the same bytes on every thread
// count, and the decoded count and rate reported before the transcription.
TEST(TranscribeFile, GivesTheSameTranscriptionOnEveryThreadCount) {
    const fs::path file = fs::path(TONEWRIGHT_FIXTURES) / "rate_change/chained_8000_long.ogg";
    std::optional<FileTranscription> first;
    for (const std::uint32_t threads : {1u, 2u, 4u}) {
        SCOPED_TRACE(threads);
        std::uint64_t decoded_samples = 0;
        auto result = transcribe_file(file, {}, threads, [&](std::uint64_t count, std::uint32_t rate) {
            decoded_samples = count;
            EXPECT_EQ(rate, 8000u);
        });
        ASSERT_TRUE(std::holds_alternative<FileTranscription>(result));
        FileTranscription& transcribed = std::get<FileTranscription>(result);
        EXPECT_EQ(transcribed.sample_count, decoded_samples);
        EXPECT_NEAR(static_cast<double>(transcribed.sample_count), 14 * 8000.0, 8000.0);
        EXPECT_EQ(transcribed.sample_rate, 8000u);
        if (!first) {
            EXPECT_FALSE(transcribed.transcription.analysis.notes.empty());
            first = std::move(transcribed);
        } else {
            EXPECT_EQ(transcribed.transcription.midi, first->transcription.midi);
        }
    }
}

}  // namespace
}  // namespace tonewright
