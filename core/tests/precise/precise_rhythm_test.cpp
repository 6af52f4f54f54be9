#include "precise/precise_rhythm.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace tonewright {
namespace {

constexpr float kFps = 44100.0f / 511.0f;  // frames per second at 44.1 kHz
constexpr float kOffset = 2048.0f / 44100.0f;

// One played note of a synthetic clip.
struct Hit {
    float time;
    std::uint8_t velocity = 100;
    std::uint8_t pitch = 60;
    float duration = 0.2f;
};

// The frames and notes of a clip `seconds` long: a flux spike on a faint
// floor at each hit (louder hits give larger spikes) and one note per hit.
struct Clip {
    SpectralFrames frames;
    std::vector<Note> notes;
};

Clip clip_of(const std::vector<Hit>& hits, float seconds) {
    Clip clip;
    const auto count = static_cast<std::size_t>(seconds * kFps);
    std::vector<float> flux(count, 0.01f);
    for (const Hit& hit : hits) {
        const long f = std::lround((hit.time - kOffset) * kFps);
        if (f >= 0 && static_cast<std::size_t>(f) < count) {
            flux[static_cast<std::size_t>(f)] += static_cast<float>(hit.velocity) / 200.0f;
        }
        clip.notes.push_back(Note{hit.time, hit.duration, hit.pitch, hit.velocity});
    }
    for (float f : flux) clip.frames.push_back(FrameAnalysis{{}, 0.1f, f});
    clip.frames.fft_size = 4096;
    clip.frames.frame_rate = kFps;
    clip.frames.hop_seconds = 1.0f / kFps;
    clip.frames.time_offset = kOffset;
    return clip;
}

// Hits every beat of `bpm` from `first` to `until` seconds; `pattern` gives
// the velocity of each beat in turn, 0 for no note.
std::vector<Hit> pulse(float bpm, float first, float until, const std::vector<std::uint8_t>& pattern,
                       std::uint8_t pitch = 60) {
    std::vector<Hit> hits;
    const float period = 60.0f / bpm;
    std::size_t i = 0;
    for (float t = first; t < until; t += period, ++i) {
        const std::uint8_t v = pattern[i % pattern.size()];
        if (v > 0) hits.push_back(Hit{t, v, pitch});
    }
    return hits;
}

void expect_valid(const RhythmResult& r) {
    ASSERT_FALSE(r.tempo.empty());
    EXPECT_EQ(r.tempo[0].time, 0.0f);
    for (std::size_t i = 0; i < r.tempo.size(); ++i) {
        EXPECT_GE(r.tempo[i].bpm, 20.0f);
        EXPECT_LE(r.tempo[i].bpm, 400.0f);
        if (i > 0) {
            EXPECT_GT(r.tempo[i].time, r.tempo[i - 1].time);
        }
    }
    for (std::size_t i = 1; i < r.beats.size(); ++i) EXPECT_GT(r.beats[i], r.beats[i - 1]);
    EXPECT_LE(r.bpmMin, r.bpm);
    EXPECT_GE(r.bpmMax, r.bpm);
    EXPECT_GE(r.bpmConfidence, 0.0f);
    EXPECT_LE(r.bpmConfidence, 1.0f);
}

// The beats more than two and a half frames from a grid of `period` seconds
// through `first`.
std::size_t beats_off_the_grid(const RhythmResult& r, float first, float period) {
    std::size_t off = 0;
    for (float b : r.beats) {
        const float k = std::round((b - first) / period);
        if (std::fabs(b - (first + k * period)) > 2.5f / kFps) ++off;
    }
    return off;
}

TEST(PreciseRhythm, SteadyPulseGivesItsTempoAndBeats) {
    for (const float bpm : {72.0f, 96.0f, 120.0f, 150.0f}) {
        SCOPED_TRACE(bpm);
        const float first = 0.5f;
        const Clip clip = clip_of(pulse(bpm, first, 30.0f, {100}), 31.0f);
        const RhythmResult r = analyze_rhythm_precise(clip.frames, clip.notes, std::nullopt);
        expect_valid(r);
        EXPECT_NEAR(r.bpm, bpm, 0.01f * bpm);
        ASSERT_EQ(r.tempo.size(), 1u);
        // Every beat lies on a hit, to within a frame, and none is missing.
        EXPECT_NEAR(r.beatPhase, first, 1.5f / kFps);
        const float period = 60.0f / bpm;
        EXPECT_NEAR(static_cast<float>(r.beats.size()), std::floor((30.0f - first) / period) + 1.0f, 1.0f);
        for (float b : r.beats) {
            const float k = std::round((b - first) / period);
            EXPECT_NEAR(b, first + k * period, 1.5f / kFps);
        }
    }
}

TEST(PreciseRhythm, FollowsATempoChangeWithFewPoints) {
    std::vector<Hit> hits = pulse(100.0f, 0.3f, 14.0f, {110, 80, 90, 80});
    const float change = hits.back().time + 0.6f;
    for (const Hit& h : pulse(130.0f, change, 40.0f, {110, 80, 90, 80})) hits.push_back(h);
    const Clip clip = clip_of(hits, 41.0f);
    const RhythmResult r = analyze_rhythm_precise(clip.frames, clip.notes, std::nullopt);
    expect_valid(r);
    ASSERT_GE(r.tempo.size(), 2u);
    EXPECT_LE(r.tempo.size(), 3u);
    EXPECT_NEAR(r.tempo.front().bpm, 100.0f, 1.5f);
    EXPECT_NEAR(r.tempo.back().bpm, 130.0f, 2.0f);
    EXPECT_NEAR(r.tempo[1].time, change, 0.7f);
    EXPECT_NEAR(r.bpmMin, 100.0f, 1.5f);
    EXPECT_NEAR(r.bpmMax, 130.0f, 2.0f);
    // The piece holds 130 longer than 100.
    EXPECT_NEAR(r.bpm, 130.0f, 2.0f);
}

// A light pulse on every beat and, every other bar, a loud long bass note
// pushed a sixteenth ahead of the bar: the beats stay on the pulse rather
// than bend towards the strong notes off it.
TEST(PreciseRhythm, BeatsStayOnThePulseUnderNotesPushedOffIt) {
    const float bpm = 110.0f;
    const float period = 60.0f / bpm;
    const float first = 0.4f;
    std::vector<Hit> hits = pulse(bpm, first, 40.0f, {70});
    for (float bar = first + 4.0f * period; bar < 39.0f; bar += 8.0f * period) {
        hits.push_back(Hit{bar - 0.25f * period, 127, 43, 0.8f});
    }
    const Clip clip = clip_of(hits, 41.0f);
    const RhythmResult r = analyze_rhythm_precise(clip.frames, clip.notes, std::nullopt);
    expect_valid(r);
    EXPECT_NEAR(r.bpm, bpm, 0.02f * bpm);
    EXPECT_EQ(beats_off_the_grid(r, first, period), 0u) << "of " << r.beats.size() << " beats";
}

// Sixteenths at 132 with a bass note on every beat, and between 14 and 26
// seconds a figure of five notes over a bass note held through each bar: the
// windows there fit the figure's 1.25 beats best, yet the beats stay on the
// beat of four sixteenths through it.
TEST(PreciseRhythm, BeatsKeepToFourPulsesThroughAFigureOfFive) {
    const float sixteenth = 60.0f / 132.0f / 4.0f;
    const float first = 0.3f;
    const std::uint8_t figure[] = {51, 58, 63, 67, 70};
    std::vector<Hit> hits;
    for (std::size_t i = 0; first + static_cast<float>(i) * sixteenth < 40.0f; ++i) {
        const float t = first + static_cast<float>(i) * sixteenth;
        if (t >= 14.0f && t < 26.0f) {
            hits.push_back(Hit{t, 80, figure[i % 5], sixteenth});
            if (i % 16 == 0) hits.push_back(Hit{t, 85, 39, 16.0f * sixteenth});
        } else {
            hits.push_back(Hit{t, 70, 72, sixteenth});
            if (i % 4 == 0) hits.push_back(Hit{t, 100, 43, 4.0f * sixteenth});
        }
    }
    const Clip clip = clip_of(hits, 41.0f);
    const RhythmResult r = analyze_rhythm_precise(clip.frames, clip.notes, std::nullopt);
    expect_valid(r);
    EXPECT_NEAR(r.bpm, 132.0f, 2.0f);
    EXPECT_EQ(r.tempo.size(), 1u);
    const float period = 4.0f * sixteenth;
    EXPECT_EQ(beats_off_the_grid(r, first, period), 0u) << "of " << r.beats.size() << " beats";
}

TEST(PreciseRhythm, ChoosesTheMetricalLevelFromTheNotes) {
    struct Case {
        const char* name;
        std::vector<Hit> hits;
        float expected_bpm;
    };
    // Chords on every beat at 66 with a short note between two beats only now
    // and then: 132 would leave every other beat mostly empty.
    std::vector<Hit> slow_chords;
    for (const Hit& h : pulse(66.0f, 0.5f, 30.0f, {100})) {
        for (const std::uint8_t p : {std::uint8_t{45}, std::uint8_t{57}, std::uint8_t{64}}) slow_chords.push_back(Hit{h.time, 90, p, 0.8f});
    }
    for (const Hit& h : pulse(66.0f / 4.0f, 0.5f + 30.0f / 66.0f, 30.0f, {70})) slow_chords.push_back(h);
    // A waltz at 150: a bass note on one, chords on two and three.
    std::vector<Hit> waltz;
    for (const Hit& h : pulse(150.0f, 0.4f, 30.0f, {110, 70, 70})) {
        if (h.velocity == 110) {
            waltz.push_back(Hit{h.time, 100, 41, 0.8f});
        } else {
            for (const std::uint8_t p : {std::uint8_t{60}, std::uint8_t{64}}) waltz.push_back(Hit{h.time, 70, p, 0.1f});
        }
    }
    // Chords at 66 that lose half a beat halfway (a short bar): the chain of
    // beats at 132 slips by one there, so its empty half changes sides.
    std::vector<Hit> slipping;
    for (const float first : {0.5f, 15.0f + 0.5f * 60.0f / 66.0f}) {
        for (const Hit& h : pulse(66.0f, first, first < 1.0f ? 15.0f : 30.0f, {100})) {
            slipping.push_back(Hit{h.time, 90, 43, 0.6f});
            slipping.push_back(Hit{h.time, 80, 67, 0.6f});
        }
    }
    // Sixteenths at 132 in a figure of five notes, rising from a low note,
    // over a bass note held through each bar: the figure repeats every 1.25
    // beats (105.6 bpm), but a beat is four of its notes.
    std::vector<Hit> five_note_figure;
    const std::uint8_t figure[] = {51, 58, 63, 67, 70};
    const float sixteenth = 60.0f / 132.0f / 4.0f;
    for (std::size_t i = 0; 0.3f + static_cast<float>(i) * sixteenth < 30.0f; ++i) {
        const float t = 0.3f + static_cast<float>(i) * sixteenth;
        five_note_figure.push_back(Hit{t, 80, figure[i % 5], sixteenth});
        if (i % 16 == 0) five_note_figure.push_back(Hit{t, 85, 39, 16.0f * sixteenth});
    }
    // A tresillo at 104: sixteenths grouped three, three, two in each half
    // bar, a low chord starting each group over soft muted sixteenths between
    // them: groups of three pulses (138.7 bpm) fit the loud onsets, yet the
    // beat is four pulses, and every other beat holds only a soft note.
    std::vector<Hit> tresillo;
    const float pulse_104 = 60.0f / 104.0f / 4.0f;
    for (float half_bar = 0.4f; half_bar < 30.0f; half_bar += 8.0f * pulse_104) {
        for (int at = 0; at < 8; ++at) {
            const float t = half_bar + static_cast<float>(at) * pulse_104;
            if (at == 0 || at == 3 || at == 6) {
                tresillo.push_back(Hit{t, 100, 40, 2.0f * pulse_104});
                tresillo.push_back(Hit{t, 90, 64, pulse_104});
            } else {
                tresillo.push_back(Hit{t, 35, 76, 0.5f * pulse_104});
            }
        }
    }
    // Six-note chords on the first of two beats at 66, three notes on the
    // second, two just after it and now and then a stray note just after the
    // first: at 132 the weaker half is more than half as full as the other,
    // yet the pattern repeats every two of those beats.
    std::vector<Hit> bar_of_two;
    const float eighth_66 = 60.0f / 66.0f / 2.0f;
    const std::uint8_t six_notes[] = {30, 42, 49, 54, 57, 61};
    const std::uint8_t three_notes[] = {49, 54, 57};
    const std::uint8_t two_notes[] = {57, 61};
    int group = 0;
    for (float start = 0.5f; start < 30.0f; start += 4.0f * eighth_66, ++group) {
        for (const std::uint8_t p : six_notes) bar_of_two.push_back(Hit{start, 95, p, 0.9f});
        for (const std::uint8_t p : three_notes) bar_of_two.push_back(Hit{start + 2.0f * eighth_66, 50, p, 0.4f});
        for (const std::uint8_t p : two_notes) bar_of_two.push_back(Hit{start + 3.0f * eighth_66, 40, p, 0.3f});
        if (group % 4 == 0) bar_of_two.push_back(Hit{start + eighth_66, 60, 66, 0.2f});
    }
    // Broken chords in triplets at 63, a bass note under every third: the
    // band fits two of the triplets (94.5 bpm) best, yet the beat is three.
    std::vector<Hit> triplets;
    const float triplet_63 = 60.0f / 63.0f / 3.0f;
    const std::uint8_t broken_chord[] = {56, 61, 65};
    for (std::size_t i = 0; 0.4f + static_cast<float>(i) * triplet_63 < 30.0f; ++i) {
        const float t = 0.4f + static_cast<float>(i) * triplet_63;
        triplets.push_back(Hit{t, 70, broken_chord[i % 3], triplet_63});
        if (i % 3 == 0) triplets.push_back(Hit{t, 95, 37, 3.0f * triplet_63});
    }
    const Case cases[] = {
        {"66 bpm chords, rare off-beat notes", slow_chords, 66.0f},
        {"66 bpm chords in a two-beat pattern", bar_of_two, 66.0f},
        {"tresillo at 104", tresillo, 104.0f},
        {"132 bpm sixteenths in a five-note figure", five_note_figure, 132.0f},
        {"chords at 66 slipping half a beat", slipping, 66.0f},
        {"160 bpm, every note alike but for a mild accent", pulse(160.0f, 0.3f, 30.0f, {110, 95}), 160.0f},
        {"waltz at 150", waltz, 150.0f},
        {"triplet broken chords at 63 over a bass on the beat", triplets, 63.0f},
        {"melody at 84, one note a beat", pulse(84.0f, 0.2f, 30.0f, {100, 90, 95, 90}, 76), 84.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Clip clip = clip_of(c.hits, 31.0f);
        const RhythmResult r = analyze_rhythm_precise(clip.frames, clip.notes, std::nullopt);
        expect_valid(r);
        EXPECT_NEAR(r.bpm, c.expected_bpm, 0.02f * c.expected_bpm);
    }
}

TEST(PreciseRhythm, AttacksOfMergedRepeatedNotesKeepTheirBeats) {
    // A melody at 120 in steps and repeated notes, a chord on every fourth
    // beat, whose repeated notes the note stage has merged into one long
    // note: the notes alone start on every other beat four times as often,
    // but the flux still shows each attack.
    const std::vector<std::uint8_t> melody{72, 72, 76, 76, 79, 77, 76, 76,
                                           74, 74, 77, 77, 76, 74, 72, 72};
    std::vector<Hit> struck;
    std::vector<Note> merged;
    const float period = 0.5f;
    for (float bar = 0.3f; bar < 29.0f; bar += 16.0f * period) {
        for (std::size_t i = 0; i < melody.size(); ++i) {
            const float t = bar + static_cast<float>(i) * period;
            struck.push_back(Hit{t, 90, melody[i], period});
            if (i > 0 && melody[i] == melody[i - 1]) {
                merged.back().duration += period;
            } else {
                merged.push_back(Note{t, period, melody[i], 90});
            }
            if (i % 4 == 0) merged.push_back(Note{t, 4.0f * period, 48, 60});
        }
    }
    Clip clip = clip_of(struck, 31.0f);
    clip.notes = merged;
    const RhythmResult r = analyze_rhythm_precise(clip.frames, clip.notes, std::nullopt);
    expect_valid(r);
    EXPECT_NEAR(r.bpm, 120.0f, 2.4f);
}

TEST(PreciseRhythm, ConfidenceFallsWhereTwoLevelsFitAlike) {
    // Chords every second beat at 120 and a melody note on three of every
    // eight beats between them: 120 and 60 fit about alike.
    std::vector<Hit> ambiguous;
    for (const Hit& h : pulse(120.0f, 0.5f, 30.0f, {100, 0})) {
        for (const std::uint8_t p : {std::uint8_t{48}, std::uint8_t{64}, std::uint8_t{76}}) {
            ambiguous.push_back(Hit{h.time, 90, p, 0.9f});
        }
    }
    for (const Hit& h : pulse(120.0f, 1.0f, 30.0f, {70, 0, 0, 0, 70, 0, 70, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 74)) {
        ambiguous.push_back(h);
    }
    // A bass note on every beat at 72 and a soft chord on every midpoint,
    // too soft to show in the flux: 72 and 144 fit about alike.
    std::vector<Hit> booms;
    std::vector<Note> chicks;
    for (const Hit& h : pulse(144.0f, 0.5f, 30.0f, {1, 2})) {
        if (h.velocity == 1) {
            booms.push_back(Hit{h.time, 100, 40, 0.4f});
        } else {
            for (const std::uint8_t p : {std::uint8_t{60}, std::uint8_t{64}}) {
                chicks.push_back(Note{h.time, 0.2f, p, 55});
            }
        }
    }
    // Slow chords every two seconds and nothing between: whatever beat the
    // band finds, most of its beats carry no note.
    std::vector<Hit> slow_chords;
    for (const Hit& h : pulse(30.0f, 0.5f, 30.0f, {90})) {
        for (const std::uint8_t p : {std::uint8_t{48}, std::uint8_t{55}, std::uint8_t{63}}) {
            slow_chords.push_back(Hit{h.time, 80, p, 1.9f});
        }
    }
    Clip boom_chick = clip_of(booms, 31.0f);
    boom_chick.notes.insert(boom_chick.notes.end(), chicks.begin(), chicks.end());
    const Clip clear = clip_of(pulse(120.0f, 0.5f, 30.0f, {100}), 31.0f);
    const RhythmResult c = analyze_rhythm_precise(clear.frames, clear.notes, std::nullopt);
    expect_valid(c);
    EXPECT_GT(c.bpmConfidence, 0.8f);
    for (const Clip& unclear : {clip_of(ambiguous, 31.0f), boom_chick, clip_of(slow_chords, 31.0f)}) {
        const RhythmResult u = analyze_rhythm_precise(unclear.frames, unclear.notes, std::nullopt);
        expect_valid(u);
        EXPECT_LT(u.bpmConfidence, 0.5f) << "read as " << u.bpm << " bpm";
    }
}

TEST(PreciseRhythm, ForcedTempoReplacesTheTempoButKeepsTheBeats) {
    const Clip clip = clip_of(pulse(120.0f, 0.5f, 20.0f, {100}), 21.0f);
    const RhythmResult tracked = analyze_rhythm_precise(clip.frames, clip.notes, std::nullopt);
    ASSERT_FALSE(tracked.beats.empty());
    for (const float forced : {90.0f, 5.0f, 900.0f}) {
        SCOPED_TRACE(forced);
        const RhythmResult r = analyze_rhythm_precise(clip.frames, clip.notes, forced);
        const float v = std::fmin(std::fmax(forced, 20.0f), 400.0f);
        ASSERT_EQ(r.tempo.size(), 1u);
        EXPECT_EQ(r.tempo[0], (TempoPoint{0.0f, v}));
        EXPECT_EQ(r.bpm, v);
        EXPECT_EQ(r.bpmMin, v);
        EXPECT_EQ(r.bpmMax, v);
        EXPECT_EQ(r.bpmConfidence, 1.0f);
        EXPECT_EQ(r.beatPhase, 0.0f);
        EXPECT_EQ(r.beats, tracked.beats);
    }
}

TEST(PreciseRhythm, NoUsableRhythmGivesTheDefaultResult) {
    struct Case {
        const char* name;
        Clip clip;
    };
    Clip silence = clip_of({}, 20.0f);
    for (FrameLevels& f : silence.frames.frames) f.flux = 0.0f;
    Clip no_frames = clip_of({}, 0.0f);
    Clip short_clip = clip_of(pulse(120.0f, 0.1f, 0.6f, {100}), 0.7f);  // fewer than 64 frames
    Clip no_rate = clip_of(pulse(120.0f, 0.5f, 10.0f, {100}), 11.0f);
    no_rate.frames.frame_rate = 0.0f;
    const Case cases[] = {{"silence", silence}, {"no frames", no_frames}, {"short", short_clip},
                          {"no frame rate", no_rate}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RhythmResult r = analyze_rhythm_precise(c.clip.frames, c.clip.notes, std::nullopt);
        EXPECT_EQ(r.bpm, 120.0f);
        EXPECT_EQ(r.bpmMin, 120.0f);
        EXPECT_EQ(r.bpmMax, 120.0f);
        EXPECT_EQ(r.bpmConfidence, 0.0f);
        EXPECT_EQ(r.beatPhase, 0.0f);
        EXPECT_TRUE(r.beats.empty());
        EXPECT_EQ(r.tempo, (std::vector<TempoPoint>{{0.0f, 120.0f}}));
    }
}

TEST(PreciseRhythm, FluxAloneStillGivesTheTempo) {
    // Notes may be missing (an unpitched part): the flux carries the pulse.
    Clip clip = clip_of(pulse(110.0f, 0.4f, 25.0f, {100}), 26.0f);
    clip.notes.clear();
    const RhythmResult r = analyze_rhythm_precise(clip.frames, clip.notes, std::nullopt);
    expect_valid(r);
    EXPECT_NEAR(r.bpm, 110.0f, 1.5f);
}

TEST(PreciseTempoMap, OnePointPerSteadyStretch) {
    const auto steady = [](float start, float period, int count) {
        std::vector<float> beats;
        for (int i = 0; i < count; ++i) beats.push_back(start + period * static_cast<float>(i));
        return beats;
    };
    {
        SCOPED_TRACE("too few beats");
        EXPECT_EQ(tempo_map_from_beats(std::vector<float>{1.0f, 1.5f, 2.0f}, 97.0f),
                  (std::vector<TempoPoint>{{0.0f, 97.0f}}));
        EXPECT_EQ(tempo_map_from_beats(std::vector<float>{}, 1000.0f),
                  (std::vector<TempoPoint>{{0.0f, 400.0f}}));
    }
    {
        SCOPED_TRACE("steady, one beat a frame late");
        std::vector<float> beats = steady(0.7f, 0.5f, 40);
        beats[17] += 0.012f;
        const std::vector<TempoPoint> map = tempo_map_from_beats(beats, 60.0f);
        ASSERT_EQ(map.size(), 1u);
        EXPECT_NEAR(map[0].bpm, 120.0f, 0.2f);
    }
    {
        SCOPED_TRACE("steady at 120 as played, the first beat early");
        const std::vector<float> beats{0.046f, 0.487f, 0.985f, 1.483f, 1.982f, 2.468f, 3.001f,
                                       3.499f, 3.986f, 4.508f, 5.006f, 5.492f, 5.991f, 6.477f,
                                       6.999f, 7.474f, 7.995f, 8.494f, 8.992f};
        const std::vector<TempoPoint> map = tempo_map_from_beats(beats, 60.0f);
        ASSERT_EQ(map.size(), 1u);
        EXPECT_NEAR(map[0].bpm, 120.0f, 0.2f);
    }
    {
        SCOPED_TRACE("a step from 120 to 90");
        std::vector<float> beats = steady(0.7f, 0.5f, 30);
        const float change = beats.back();
        for (int i = 1; i < 30; ++i) beats.push_back(change + 60.0f / 90.0f * static_cast<float>(i));
        const std::vector<TempoPoint> map = tempo_map_from_beats(beats, 60.0f);
        ASSERT_EQ(map.size(), 2u);
        EXPECT_EQ(map[0].time, 0.0f);
        EXPECT_NEAR(map[0].bpm, 120.0f, 0.2f);
        EXPECT_NEAR(map[1].time, change, 0.01f);
        EXPECT_NEAR(map[1].bpm, 90.0f, 0.2f);
    }
    {
        SCOPED_TRACE("a ramp from 80 to 120 over 24 beats");
        std::vector<float> beats = steady(0.5f, 0.75f, 12);
        float t = beats.back();
        for (int i = 1; i <= 24; ++i) {
            t += 60.0f / (80.0f + 40.0f * static_cast<float>(i) / 24.0f);
            beats.push_back(t);
        }
        for (int i = 1; i < 12; ++i) beats.push_back(t + 0.5f * static_cast<float>(i));
        const std::vector<TempoPoint> map = tempo_map_from_beats(beats, 60.0f);
        ASSERT_GE(map.size(), 3u);
        EXPECT_LE(map.size(), 12u);  // far fewer points than beats
        EXPECT_NEAR(map.front().bpm, 80.0f, 0.5f);
        EXPECT_NEAR(map.back().bpm, 120.0f, 1.5f);
        for (std::size_t i = 1; i < map.size(); ++i) {
            EXPECT_GT(map[i].time, map[i - 1].time);
            EXPECT_GT(map[i].bpm, map[i - 1].bpm);
        }
        EXPECT_NEAR(dominant_tempo(map, beats.back()), 80.0f, 0.5f);
    }
}

TEST(PreciseTempoMap, DominantTempoIsTheOneHeldLongest) {
    // A ramp of short points between two stretches: the longer stretch wins,
    // however many points the ramp has; tempos within 2 % count together.
    const std::vector<TempoPoint> map{{0.0f, 76.0f},  {12.0f, 80.0f}, {14.0f, 85.0f},
                                      {16.0f, 90.0f}, {18.0f, 95.0f}, {20.0f, 100.0f},
                                      {28.0f, 101.0f}};
    EXPECT_EQ(dominant_tempo(map, 33.0f), 100.0f);
    EXPECT_EQ(dominant_tempo(map, 29.0f), 76.0f);
    EXPECT_EQ(dominant_tempo(std::vector<TempoPoint>{}, 10.0f), 120.0f);
}

}  // namespace
}  // namespace tonewright
