/*
 * Checks how transcription options are resolved against instrument presets, with tables of inputs
 * and exact expected values. A preset row is looked up by instrument; the effective_ functions for
 * polyphony and minimum note length then combine it with what the caller set, while sensitivity
 * depends on the options alone. Each case builds a fresh TranscribeOptions and sets one field, so
 * no state passes between cases.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <ostream>

#include "tonewright/options.hpp"

namespace tonewright {

// Failures show the row rather than its bytes.
void PrintTo(const InstrumentPreset& p, std::ostream* out) {
    *out << "{" << int{p.min_pitch} << ", " << int{p.max_pitch} << ", " << int{p.default_poly}
         << ", " << p.default_min_note << ", " << int{p.program} << "}";
}

namespace {

TEST(InstrumentPreset, HoldsTheRowOfEachInstrument) {
    struct Case {
        Instrument instrument;
        InstrumentPreset preset;
    };
    const Case cases[] = {
        {Instrument::Piano, {21, 108, 8, 0.045f, 0}},
        {Instrument::Guitar, {40, 92, 6, 0.040f, 24}},
        {Instrument::Bass, {28, 64, 3, 0.055f, 33}},
        {Instrument::Vocals, {45, 88, 1, 0.080f, 53}},
        {Instrument::Flute, {55, 100, 1, 0.070f, 73}},
        {Instrument::Strings, {36, 100, 4, 0.070f, 48}},
        {Instrument::Multi, {24, 108, 12, 0.045f, 0}},
        // Values outside the enumeration read as piano.
        {static_cast<Instrument>(7), {21, 108, 8, 0.045f, 0}},
        {static_cast<Instrument>(255), {21, 108, 8, 0.045f, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.instrument));
        // Compares whole rows, so a change to one preset value fails here. PrintTo above makes the
        // message show both rows field by field.
        EXPECT_EQ(instrument_preset(c.instrument), c.preset);
    }
}

// A given value is held to 1..16, so 0 becomes 1 and 17 becomes 16. The preset supplies a default
// and not a ceiling: 16 for vocals stays 16 although that row's default is 1.
TEST(EffectivePoly, ClampsAGivenValueElseTakesThePresetDefault) {
    struct Case {
        std::optional<std::uint32_t> poly;
        Instrument instrument;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {std::nullopt, Instrument::Piano, 8},
        {std::nullopt, Instrument::Vocals, 1},
        {std::nullopt, Instrument::Multi, 12},
        {0u, Instrument::Piano, 1},
        {1u, Instrument::Multi, 1},
        {16u, Instrument::Vocals, 16},
        {17u, Instrument::Piano, 16},
        {40u, Instrument::Piano, 16},
        {std::numeric_limits<std::uint32_t>::max(), Instrument::Piano, 16},
    };
    for (const Case& c : cases) {
        // An absent value is traced as -1 because 0 is a real case in the table.
        SCOPED_TRACE(::testing::Message() << "poly " << (c.poly ? static_cast<long>(*c.poly) : -1L)
                                          << ", instrument " << static_cast<int>(c.instrument));
        TranscribeOptions options;
        options.poly = c.poly;
        EXPECT_EQ(effective_poly(options, instrument_preset(c.instrument)), c.expected);
    }
}

// The preset is no lower bound: 0.020 s for vocals stays 0.020 s although the row says 0.080 s.
TEST(EffectiveMinNote, GivenValueReplacesThePresetEvenWhenShorter) {
    struct Case {
        std::optional<float> min_note;
        Instrument instrument;
        float expected;
    };
    const Case cases[] = {
        {std::nullopt, Instrument::Vocals, 0.080f},
        {std::nullopt, Instrument::Guitar, 0.040f},
        {0.020f, Instrument::Vocals, 0.020f},
        {0.5f, Instrument::Piano, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        TranscribeOptions options;
        options.min_note = c.min_note;
        EXPECT_EQ(effective_min_note(options, instrument_preset(c.instrument)), c.expected);
    }
}

// NaN needs its own case because its comparisons are false, so a plain min/max clamp could let it
// through. Infinities clamp like other values outside the range.
TEST(EffectiveSensitivity, ClampsToTheUnitRangeAndReadsNanAsZero) {
    struct Case {
        float sensitivity;
        float expected;
    };
    const Case cases[] = {
        {0.5f, 0.5f},
        {0.0f, 0.0f},
        {1.0f, 1.0f},
        {-0.25f, 0.0f},
        {1.5f, 1.0f},
        {std::numeric_limits<float>::infinity(), 1.0f},
        {-std::numeric_limits<float>::infinity(), 0.0f},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sensitivity);
        TranscribeOptions options;
        options.sensitivity = c.sensitivity;
        EXPECT_EQ(effective_sensitivity(options), c.expected);
    }
}

}  // namespace
}  // namespace tonewright
