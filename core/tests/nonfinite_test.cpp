/*
 * Feeds transcribe() with NaN, infinite, huge and denormal samples, odd sample rates and odd
 * options, and checks that the result can still be read and printed. The tests share one synthetic
 * clip from plucked_chords(). Two of them hand their results to expect_valid(), which walks the
 * analysis, parses the MIDI bytes with test::Reader and searches the JSON text. The third compares
 * two complete results instead. A failure inside the shared helper does not say which input caused
 * it, so the callers set a SCOPED_TRACE first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "midi_reader.hpp"
#include "tonewright/analysis_json.hpp"
#include "tonewright/transcribe.hpp"

namespace tonewright {
namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

/// Two seconds of plucked A minor chords at 44.1 kHz: enough frames for notes,
/// onsets and a pulse, so every stage has work to do.
std::vector<float> plucked_chords() {
    constexpr float rate = 44100.0f;
    std::vector<float> samples(2 * 44100);
    const float freqs[] = {220.0f, 261.62558f, 329.62756f};
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const float t = static_cast<float>(i) / rate;
        // fmod restarts the decay every 0.25 s, which makes eight plucks in the clip. The level
        // falls from 1 to exp(-1.5), about 0.22, before it jumps back for the next one.
        const float envelope = std::exp(-6.0f * std::fmod(t, 0.25f));
        float value = 0.0f;
        for (float f : freqs) value += 0.25f * std::sin(6.2831855f * f * t);
        samples[i] = value * envelope;
    }
    return samples;
}

/// Every float of the analysis is finite, the lists keep their order, the
/// MIDI bytes are a well-formed file and the JSON document has no word where
/// a number belongs.
void expect_valid(const Transcription& result) {
    const Analysis& a = result.analysis;
    for (float value : {a.bpm, a.bpmMin, a.bpmMax, a.beatPhase, a.bpmConfidence, a.duration}) {
        EXPECT_TRUE(std::isfinite(value)) << value;
    }
    // tempo[0] is read next, so an empty list must end the helper here; an EXPECT would carry on
    // into an invalid read.
    ASSERT_FALSE(a.tempo.empty());
    EXPECT_EQ(a.tempo[0].time, 0.0f);
    for (std::size_t i = 0; i < a.tempo.size(); ++i) {
        EXPECT_TRUE(std::isfinite(a.tempo[i].time) && std::isfinite(a.tempo[i].bpm))
            << a.tempo[i].time << " " << a.tempo[i].bpm;
        if (i > 0) {
            EXPECT_LE(a.tempo[i - 1].time, a.tempo[i].time);
        }
    }
    for (std::size_t i = 0; i < a.beats.size(); ++i) {
        EXPECT_TRUE(std::isfinite(a.beats[i])) << a.beats[i];
        if (i > 0) {
            // Strict, unlike the tempo and note lists: two beats at the same time fail.
            EXPECT_LT(a.beats[i - 1], a.beats[i]);
        }
    }
    for (std::size_t i = 0; i < a.notes.size(); ++i) {
        const Note& note = a.notes[i];
        EXPECT_TRUE(std::isfinite(note.start) && std::isfinite(note.duration))
            << note.start << " " << note.duration;
        EXPECT_GE(note.velocity, 1);
        EXPECT_LE(note.velocity, 127);
        if (i > 0) {
            EXPECT_LE(a.notes[i - 1].start, note.start);
        }
    }

    test::Reader reader(result.midi);
    EXPECT_TRUE(reader.file().has_value()) << reader.error();

    const std::string json = write_analysis_json(a);
    // The whole text is searched, keys included, so a new key that contains one of these words
    // would fail too.
    for (const char* word : {"nan", "inf"}) {
        EXPECT_EQ(json.find(word), std::string::npos) << json;
    }
}

TEST(NonFiniteInput, EveryResultStaysFiniteAndWellFormed) {
    const std::vector<float> clean = plucked_chords();
    struct Samples {
        const char* name;
        float value;  // written over a stretch of the clip
        std::size_t every;  // 1 = the whole clip, else one sample in `every`
    };
    // 3.0e38 is finite but near the float limit of about 3.4e38, so adding two such samples
    // overflows. 1.0e-40 lies below the smallest normal float, about 1.2e-38.
    const Samples kinds[] = {
        {"clean", 0.0f, 0},          {"NaN burst", nan, 5000},  {"all NaN", nan, 1},
        {"+inf burst", inf, 5000},   {"-inf burst", -inf, 5000}, {"all +inf", inf, 1},
        {"huge", 3.0e38f, 7},        {"all -huge", -3.0e38f, 1}, {"denormal", 1.0e-40f, 1},
    };
    const float rates[] = {44100.0f, 0.0f, 1.0f, nan, inf, -inf, 1.0e-40f, 1.0e30f, -44100.0f};

    for (const Samples& kind : kinds) {
        std::vector<float> samples = clean;
        // 0 keeps the clip as it is and must be skipped, since a step of 0 would never end the
        // loop. A step of 5000 hits 18 of the 88200 samples.
        if (kind.every != 0) {
            for (std::size_t i = 0; i < samples.size(); i += kind.every) samples[i] = kind.value;
        }
        for (float rate : rates) {
            for (bool quantize : {true, false}) {
                // to_string prints six decimals, so the rate 1.0e-40 shows as 0.000000, just like
                // the rate 0.
                SCOPED_TRACE(std::string(kind.name) + " at rate " + std::to_string(rate) +
                             (quantize ? ", quantized" : ""));
                TranscribeOptions options;
                options.quantize = quantize;
                options.snap_to_key = quantize;
                expect_valid(transcribe(samples, rate, options));
            }
        }
    }
}

TEST(NonFiniteInput, OptionsOfAnyValueGiveAValidResult) {
    const std::vector<float> clip = plucked_chords();
    struct Case {
        const char* name;
        std::optional<float> bpm;
        std::optional<float> min_note;
        float sensitivity;
    };
    // Empty braces leave an optional unset, so each row bends a single option.
    const Case cases[] = {
        {"bpm NaN", nan, {}, 0.5f},         {"bpm +inf", inf, {}, 0.5f},
        {"bpm -inf", -inf, {}, 0.5f},       {"bpm 0", 0.0f, {}, 0.5f},
        {"min_note NaN", {}, nan, 0.5f},    {"min_note +inf", {}, inf, 0.5f},
        {"min_note -1", {}, -1.0f, 0.5f},   {"min_note denormal", {}, 1.0e-40f, 0.5f},
        {"sensitivity NaN", {}, {}, nan},   {"sensitivity -inf", {}, {}, -inf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TranscribeOptions options;
        options.bpm = c.bpm;
        options.min_note = c.min_note;
        options.sensitivity = c.sensitivity;
        expect_valid(transcribe(clip, 44100.0f, options));
    }
}

TEST(NonFiniteInput, ATempoThatIsNotANumberIsNotForced) {
    const std::vector<float> clip = plucked_chords();
    TranscribeOptions forced;
    forced.bpm = nan;
    const Transcription result = transcribe(clip, 44100.0f, forced);
    const Transcription tracked = transcribe(clip, 44100.0f, TranscribeOptions{});
    // Equal bytes and equal text mean that the NaN tempo had the same effect as leaving bpm unset,
    // not merely that the result was valid.
    EXPECT_EQ(result.midi, tracked.midi);
    EXPECT_EQ(write_analysis_json(result.analysis), write_analysis_json(tracked.analysis));
}

}  // namespace
}  // namespace tonewright
