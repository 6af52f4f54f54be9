#include "precise/precise_pitches.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "fft.hpp"
#include "frame_worker.hpp"

namespace tonewright {
namespace {

constexpr float rate = 44100.0f;

struct Tone {
    std::uint8_t pitch;
    double level;         // amplitude of the fundamental
    unsigned partials;    // harmonics h = 1..partials, amplitude level / h
    double second = 0.0;  // if set, the second harmonic's amplitude instead
};

// The magnitude spectrum of one 4096-sample Hann-windowed frame of the tones
// plus uniform noise of the given peak level.
std::vector<float> frame_spectrum(const FrameSetup& setup, const std::vector<Tone>& tones,
                                  float noise = 0.0f) {
    std::vector<double> mix(setup.n, 0.0);
    for (const Tone& tone : tones) {
        const double f0 = 440.0 * std::pow(2.0, (tone.pitch - 69) / 12.0);
        for (unsigned h = 1; h <= tone.partials; ++h) {
            const double f = f0 * h;
            if (f >= static_cast<double>(rate) / 2.0) break;
            const double amplitude = h == 2 && tone.second > 0.0 ? tone.second : tone.level / h;
            for (std::size_t i = 0; i < setup.n; ++i) {
                mix[i] += amplitude * std::sin(2.0 * std::numbers::pi * f * static_cast<double>(i) /
                                                   static_cast<double>(rate) +
                                               0.7 * h);
            }
        }
    }
    std::mt19937 generator(11);
    std::uniform_real_distribution<float> dither(-noise, noise);
    std::vector<float> samples(setup.n);
    for (std::size_t i = 0; i < setup.n; ++i) {
        samples[i] = static_cast<float>(mix[i]) + (noise > 0.0f ? dither(generator) : 0.0f);
    }
    FftPlan plan = setup.plan;
    std::vector<float> magnitudes(setup.m + 1);
    fft_magnitudes(plan, samples, setup.window, magnitudes);
    return magnitudes;
}

// The pitches the search finds in one frame of the tones, at most `poly`,
// over the piano's range.
std::vector<FramePitch> search_frame(const std::vector<Tone>& tones, std::uint32_t poly,
                                     float noise = 0.0f) {
    const FrameSetup setup = make_frame_setup(rate, poly);
    const InstrumentPreset piano = instrument_preset(Instrument::Piano);
    PrecisePitchSearch search = make_precise_pitch_search(
        setup.m, rate / static_cast<float>(setup.n), rate / 2.0f, piano.min_pitch, piano.max_pitch);
    return detect_pitches_precise(search, frame_spectrum(setup, tones, noise), poly);
}

std::vector<std::uint8_t> pitches_found(const std::vector<Tone>& tones, std::uint32_t poly = 8,
                                        float noise = 0.0f) {
    std::vector<std::uint8_t> found;
    for (const FramePitch& p : search_frame(tones, poly, noise)) found.push_back(p.pitch);
    std::sort(found.begin(), found.end());
    return found;
}

TEST(PrecisePitches, FindsTheNotesAndNotTheirPartials) {
    struct Case {
        const char* what;
        std::vector<Tone> tones;
        std::vector<std::uint8_t> expected;
    };
    const Case cases[] = {
        {"one rich tone", {{57, 0.3, 12}}, {57}},
        {"a pure tone", {{69, 0.3, 1}}, {69}},
        {"a low tone", {{33, 0.3, 16}}, {33}},
        {"a triad", {{60, 0.2, 10}, {64, 0.2, 10}, {67, 0.2, 10}}, {60, 64, 67}},
        {"a strong second partial is no octave", {{48, 0.2, 10, 0.3}}, {48}},
        {"an octave that is really played", {{48, 0.2, 10}, {60, 0.2, 10}}, {48, 60}},
        {"a twelfth that is really played", {{48, 0.2, 10}, {67, 0.2, 10}}, {48, 67}},
        {"a soft octave above", {{48, 0.2, 10}, {60, 0.06, 10}}, {48, 60}},
        // The tones of this chord are the 3rd, 4th and 5th harmonics of the
        // pitch two octaves below its root, which has no fundamental.
        {"a chord is no note below it",
         {{61, 0.15, 10}, {66, 0.15, 10}, {70, 0.15, 10}},
         {61, 66, 70}},
        // Chord tones over a loud bass whose partials they all share but
        // one: an envelope taken whole from the bass left them nothing.
        {"a chord over its root an octave down",
         {{36, 0.3, 12}, {48, 0.1, 10}, {55, 0.1, 10}, {64, 0.1, 10}},
         {36, 48, 55, 64}},
        {"soft inner voices over a bass",
         {{43, 0.25, 12}, {55, 0.08, 8}, {62, 0.08, 8}, {71, 0.1, 8}},
         {43, 55, 62, 71}},
        // A lossy codec's faint sidebands a third of the way to the next
        // octave on both sides, where the 3rd and 5th harmonics of the pitch
        // two octaves below would be: that pitch is no note.
        {"a pure tone with faint sidebands",
         {{69, 0.3, 1}, {64, 0.0005, 1}, {73, 0.0005, 1}},
         {69}},
        // An ocarina's or a sine lead's tone over an accompaniment: a peak of
        // its own that no note of the chord explains.
        {"a pure tone over a chord",
         {{81, 0.1, 1}, {48, 0.3, 10}, {52, 0.3, 10}, {55, 0.3, 10}},
         {48, 52, 55, 81}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(pitches_found(c.tones), c.expected);
    }
}

// The salience of `pitch` in one frame of the tones (0 if it is not found).
float salience_of(const std::vector<Tone>& tones, std::uint8_t pitch) {
    for (const FramePitch& p : search_frame(tones, 8)) {
        if (p.pitch == pitch) return p.strength;
    }
    return 0.0f;
}

TEST(PrecisePitches, ANoteDoubledAboveKeepsItsSharedPartial) {
    // A low voice with a strong 2nd partial, and a louder voice on its 2nd
    // or 3rd harmonic: the loud voice's fundamental must not take the
    // partial the two share from the low one.
    const Tone loud{60, 0.3, 10};
    for (const std::uint8_t low : {std::uint8_t{48}, std::uint8_t{41}}) {
        SCOPED_TRACE(low);
        const Tone voice{low, 0.1, 10, 0.3};
        EXPECT_GE(salience_of({voice, loud}, low), 0.9f * salience_of({voice}, low));
    }
}

TEST(PrecisePitches, PolyphonyLimitKeepsTheStrongest) {
    EXPECT_EQ(pitches_found({{60, 0.1, 10}, {64, 0.3, 10}, {67, 0.1, 10}}, 1),
              std::vector<std::uint8_t>{64});
}

TEST(PrecisePitches, QuietHissHasNoPitches) {
    // Uniform noise of an 8-bit file's quantisation step, and silence.
    EXPECT_TRUE(pitches_found({}, 8, 1.0f / 256.0f).empty());
    EXPECT_TRUE(pitches_found({}).empty());
}

}  // namespace
}  // namespace tonewright
