/*
 * Pins the exact text of durations, of the line about an input and of the line about a result,
 * down to spacing, rounding and the final line break. The summary tests start from an Analysis
 * made by analysis_with, which fills in the tempo side; notes and key are set only where a test
 * needs them. In both lines a name that is not valid text gives way to a fixed word.
 */
#include "report.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "platform_names.hpp"

namespace tonewright {
namespace {

namespace fs = std::filesystem;
using test_support::ill_formed;

// Minutes never turn into hours, so 3600 s is 60:00.0. Rounding to tenths has to come before the
// split into minutes: 59.96 s is 600 tenths, hence 1:00.0, while splitting first would give
// 0:60.0.
TEST(DurationText, MinutesAndPaddedSeconds) {
    struct Case {
        float seconds;
        const char* text;
    };
    const Case cases[] = {
        {187.5f, "3:07.5"},
        {5.0f, "0:05.0"},
        {761.3f, "12:41.3"},
        {0.0f, "0:00.0"},
        {0.04f, "0:00.0"},
        {0.05f, "0:00.1"},   // 0.05f lies just above 0.05
        {0.25f, "0:00.2"},   // an exact tie goes to the even digit
        {60.0f, "1:00.0"},
        {59.96f, "1:00.0"},  // seconds that round to a whole minute carry into it
        {119.97f, "2:00.0"},
        {3600.0f, "60:00.0"},
        {6000000.0f, "100000:00.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(duration_text(c.seconds), c.text);
    }
}

TEST(InformationLine, NameDurationAndRate) {
    struct Case {
        fs::path input;
        // Divided by the rate this gives the duration: 8268750 / 44100 = 187.5 s, shown as 3:07.5.
        std::size_t samples;
        std::uint32_t rate;
        const char* line;
    };
    const Case cases[] = {
        {"/music/take1.mp3", 8268750, 44100, "  take1.mp3  3:07.5  44.1 kHz\n"},
        {"take3.flac", 1968000, 48000, "  take3.flac  0:41.0  48.0 kHz\n"},
        {"low.wav", 22050, 22050, "  low.wav  0:01.0  22.0 kHz\n"},
        {"tiny.wav", 1, 8000, "  tiny.wav  0:00.0  8.0 kHz\n"},
        {path_from_text("bad" + ill_formed + ".wav"), 44100, 44100, "  input  0:01.0  44.1 kHz\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(information_line(c.input, c.samples, c.rate), c.line);
    }
}

// Gives every tempo point the same bpm, so the changes expected below can only follow from the
// number of points. Notes and key keep the defaults of Analysis, which the table rows expect to
// read as "0 notes, C major".
Analysis analysis_with(float bpm, float bpm_min, float bpm_max, std::size_t tempo_points,
                       float confidence) {
    Analysis analysis;
    analysis.bpm = bpm;
    analysis.bpmMin = bpm_min;
    analysis.bpmMax = bpm_max;
    for (std::size_t i = 0; i < tempo_points; ++i) {
        analysis.tempo.push_back({static_cast<float>(i), bpm});
    }
    analysis.bpmConfidence = confidence;
    return analysis;
}

TEST(SummaryLine, TempoTextAndGuessMark) {
    // Comparisons with NaN are false, so its rows expect neither the guessed mark nor a range; a
    // negated condition such as !(confidence >= threshold) would turn that round.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        Analysis analysis;
        const char* tempo;
    };
    // A range needs a spread of 2 bpm, measured before rounding: 119 to 120.99 would round to
    // 119-121 but spreads only 1.99, so 120 is expected. Changes are the points less one, held at
    // 0 when there are no points, where an unsigned subtraction would wrap.
    const Case cases[] = {
        {"steady", analysis_with(98.0f, 98.0f, 98.0f, 1, 0.8f), "98 bpm"},
        {"range of exactly 2", analysis_with(120.0f, 119.0f, 121.0f, 3, 0.8f),
         "119-121 bpm, 2 changes"},
        {"range of 1.99", analysis_with(120.0f, 119.0f, 120.99f, 3, 0.8f), "120 bpm"},
        {"two points", analysis_with(121.0f, 118.0f, 124.0f, 2, 0.8f), "118-124 bpm, 1 change"},
        {"one point", analysis_with(121.0f, 118.0f, 124.0f, 1, 0.8f), "118-124 bpm, 0 changes"},
        {"no points", analysis_with(121.0f, 118.0f, 124.0f, 0, 0.8f), "118-124 bpm, 0 changes"},
        {"four points, guessed", analysis_with(121.0f, 118.0f, 124.0f, 4, 0.1f),
         "118-124 bpm, 3 changes, guessed"},
        {"confidence exactly at the threshold", analysis_with(98.0f, 98.0f, 98.0f, 1, 0.15f),
         "98 bpm"},
        {"confidence just below", analysis_with(98.0f, 98.0f, 98.0f, 1, 0.14999999f),
         "98 bpm, guessed"},
        {"confidence not a number", analysis_with(98.0f, 98.0f, 98.0f, 1, nan), "98 bpm"},
        {"range not a number", analysis_with(98.0f, 90.0f, nan, 2, 0.8f), "98 bpm"},
        {"half bpm ties to even", analysis_with(98.5f, 98.5f, 98.5f, 1, 0.8f), "98 bpm"},
        {"range bounds rounded", analysis_with(100.0f, 97.5f, 102.5f, 5, 0.8f),
         "98-102 bpm, 4 changes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(summary_line("take.mid", c.analysis, 2.31f),
                  std::string("  -> take.mid  0 notes, C major, ") + c.tempo + "  (2.31s)\n");
    }
}

TEST(SummaryLine, NameNotesKeyAndTime) {
    Analysis analysis = analysis_with(98.0f, 98.0f, 98.0f, 1, 0.5f);
    analysis.notes.assign(412, Note{0.0f, 0.5f, 60, 90});
    analysis.tonic = 9;
    analysis.major = false;
    EXPECT_EQ(summary_line("/music/take1.mid", analysis, 2.31f),
              "  -> take1.mid  412 notes, A minor, 98 bpm  (2.31s)\n");

    analysis.notes.clear();
    analysis.tonic = 13;  // pitch classes wrap
    analysis.major = true;
    // 0.125 is exact in binary, so two decimals meet a true tie, which goes to the even digit:
    // 0.12.
    EXPECT_EQ(summary_line(path_from_text("raw" + ill_formed + ".mid"), analysis, 0.125f),
              "  -> output.mid  0 notes, C# major, 98 bpm  (0.12s)\n");
    // A path ending in a separator has no file name and gets the same fallback as an ill-formed
    // one.
    EXPECT_EQ(summary_line("out/", analysis, 0.0f),
              "  -> output.mid  0 notes, C# major, 98 bpm  (0.00s)\n");
}

}  // namespace
}  // namespace tonewright
