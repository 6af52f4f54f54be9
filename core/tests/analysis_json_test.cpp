/*
 * Checks the JSON text written for an analysis by comparing whole strings. Each case pairs a
 * filled-in record with the exact document expected, and one loop passes every record to the
 * writer. Most records start from a shared baseline and change only the fields their case is
 * about, so the rest of the expected text repeats the baseline values. Because the comparison is
 * exact, field order, the number of decimals and the absence of spaces are all part of the format
 * tested here.
 */
#include <gtest/gtest.h>

#include <string>

#include "tonewright/records.hpp"
#include "tonewright/analysis_json.hpp"

namespace tonewright {
namespace {

// What a clip too short for any rhythm and without notes reports.
Analysis defaults() {
    Analysis analysis;
    // A default Analysis has an empty tempo list, as the case built from Analysis{} shows, so the
    // single entry at time 0 has to be added here.
    analysis.tempo = {{0.0f, 120.0f}};
    return analysis;
}

TEST(AnalysisJson, Documents) {
    struct Case {
        const char* what;
        Analysis analysis;
        std::string json;
    };
    Analysis example;
    example.bpm = 120.35f;
    example.bpmMin = 120.35f;
    example.bpmMax = 120.35f;
    example.beatPhase = 0.487f;
    example.tempo = {{0.0f, 120.35f}};
    example.beats = {0.487f, 0.986f, 1.485f};
    example.bpmConfidence = 0.412f;
    // Semitones above C: 9 is written as A, 1 as C# and 0 as C. The key text combines this with
    // the major flag.
    example.tonic = 9;
    example.major = false;
    example.duration = 31.25f;
    example.frames = 2689;
    // The fields change order on output: {0.487, 0.5, 57, 88} becomes [57,487,500,88], pitch first
    // and both times in whole milliseconds.
    example.notes = {{0.487f, 0.5f, 57, 88}, {0.986f, 0.25f, 60, 74}};

    Analysis forced = defaults();
    forced.bpm = forced.bpmMin = forced.bpmMax = 90.0f;
    forced.tempo = {{0.0f, 90.0f}};
    // 1.1666666 s is 1166.67 ms, so the expected 1167 shows rounding where truncation would give
    // 1166.
    forced.beats = {0.5f, 1.1666666f};
    forced.bpmConfidence = 1.0f;
    forced.duration = 2.0f;
    forced.frames = 172;

    Analysis half_millisecond = defaults();
    // 0.0625 has an exact binary form, so this is a true tie; rounding to even would give 62
    // instead of 63.
    half_millisecond.notes = {{0.0625f, 0.0625f, 72, 1}};  // 62.5 ms

    Analysis c_sharp_minor = defaults();
    c_sharp_minor.tonic = 1;
    c_sharp_minor.major = false;

    Analysis wide = defaults();
    wide.tempo = {{0.0f, 100.005f}, {60.0f, 100.125f}, {120.0f, 100.375f}};
    wide.frames = 5000000000u;   // beyond 32 bits
    // The expected beat is the largest signed 64-bit value: the conversion saturates.
    wide.beats = {1.0e30f};      // milliseconds beyond 64 bits
    // The nearest float is about 7200.000488, just under the half, so three decimals give
    // 7200.000.
    wide.duration = 7200.0005f;

    const Case cases[] = {
        {"example", example,
         R"({"bpm":120.35,"bpmMin":120.35,"bpmMax":120.35,"beatPhase":0.487,)"
         R"("tempo":[[0,120.35]],"beats":[487,986,1485],"bpmConfidence":0.412,)"
         R"("key":"A minor","tonic":9,"major":false,"duration":31.250,"frames":2689,)"
         R"("notes":[[57,487,500,88],[60,986,250,74]]})"},
        {"too short, no notes, zero samples", defaults(),
         R"({"bpm":120.00,"bpmMin":120.00,"bpmMax":120.00,"beatPhase":0.000,)"
         R"("tempo":[[0,120.00]],"beats":[],"bpmConfidence":0.000,"key":"C major",)"
         R"("tonic":0,"major":true,"duration":0.000,"frames":0,"notes":[]})"},
        {"empty tempo list keeps its place", Analysis{},
         R"({"bpm":120.00,"bpmMin":120.00,"bpmMax":120.00,"beatPhase":0.000,)"
         R"("tempo":[],"beats":[],"bpmConfidence":0.000,"key":"C major",)"
         R"("tonic":0,"major":true,"duration":0.000,"frames":0,"notes":[]})"},
        {"forced tempo", forced,
         R"({"bpm":90.00,"bpmMin":90.00,"bpmMax":90.00,"beatPhase":0.000,)"
         R"("tempo":[[0,90.00]],"beats":[500,1167],"bpmConfidence":1.000,"key":"C major",)"
         R"("tonic":0,"major":true,"duration":2.000,"frames":172,"notes":[]})"},
        {"halves of a millisecond round away from zero", half_millisecond,
         R"({"bpm":120.00,"bpmMin":120.00,"bpmMax":120.00,"beatPhase":0.000,)"
         R"("tempo":[[0,120.00]],"beats":[],"bpmConfidence":0.000,"key":"C major",)"
         R"("tonic":0,"major":true,"duration":0.000,"frames":0,"notes":[[72,63,63,1]]})"},
        {"C# minor", c_sharp_minor,
         R"({"bpm":120.00,"bpmMin":120.00,"bpmMax":120.00,"beatPhase":0.000,)"
         R"("tempo":[[0,120.00]],"beats":[],"bpmConfidence":0.000,"key":"C# minor",)"
         R"("tonic":1,"major":false,"duration":0.000,"frames":0,"notes":[]})"},
        // 100.005f is just below the half; 100.125 and 100.375 are exact ties, to even.
        {"exact decimals and wide integers", wide,
         R"({"bpm":120.00,"bpmMin":120.00,"bpmMax":120.00,"beatPhase":0.000,)"
         R"("tempo":[[0,100.00],[60000,100.12],[120000,100.38]],"beats":[9223372036854775807],)"
         R"("bpmConfidence":0.000,"key":"C major","tonic":0,"major":true,"duration":7200.000,)"
         R"("frames":5000000000,"notes":[]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(write_analysis_json(c.analysis), c.json);
    }
}

}  // namespace
}  // namespace tonewright
