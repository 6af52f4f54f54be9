#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "postprocess.hpp"

namespace tonewright {
namespace {

std::vector<std::uint8_t> pitches_of(const std::vector<Note>& notes) {
    std::vector<std::uint8_t> pitches;
    for (const Note& n : notes) pitches.push_back(n.pitch);
    return pitches;
}

TEST(SnapNotesToKey, MovesOutOfScalePitchesToTheNearestScalePitch) {
    struct Case {
        std::uint8_t tonic;
        bool major;
        std::uint8_t pitch;
        std::uint8_t expected;
    };
    const Case cases[] = {
        // C major: every out-of-scale pitch moves down a semitone.
        {0, true, 61, 60}, {0, true, 63, 62}, {0, true, 66, 65}, {0, true, 68, 67},
        {0, true, 70, 69},
        // In-scale pitches stay.
        {0, true, 60, 60}, {0, true, 64, 64}, {0, true, 71, 71}, {9, false, 67, 67},
        // A minor: the raised seventh (G#) goes up to the tonic.
        {9, false, 68, 69}, {9, false, 70, 69}, {9, false, 61, 60},
        // Range ends: the usual direction would leave 0..127.
        {8, false, 127, 126}, {11, true, 0, 1},
        // Degree 11 of a minor key near the top, where the tonic above still fits.
        {0, false, 119, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "tonic " << int{c.tonic} << (c.major ? " major" : " minor")
                                          << ", pitch " << int{c.pitch});
        std::vector<Note> notes = {{1.25f, 0.5f, c.pitch, 77}};
        snap_notes_to_key(notes, c.tonic, c.major);
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0], (Note{1.25f, 0.5f, c.expected, 77}));
    }
}

TEST(SnapNotesToKey, KeepsNotesThatNowCoincide) {
    std::vector<Note> notes = {{0.5f, 0.25f, 61, 90}, {0.5f, 0.25f, 60, 80}};
    snap_notes_to_key(notes, 0, true);
    const std::vector<Note> expected = {{0.5f, 0.25f, 60, 90}, {0.5f, 0.25f, 60, 80}};
    EXPECT_EQ(notes, expected);
}

TEST(TransposeNotes, ClampsShiftsAndDropsNotesEndingOnTheTopPitch) {
    constexpr std::int32_t huge = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t tiny = std::numeric_limits<std::int32_t>::min();
    struct Case {
        std::int32_t semitones;
        std::vector<std::uint8_t> pitches;
        std::vector<std::uint8_t> expected;
    };
    const Case cases[] = {
        {1, {60, 126, 10, 127, 5}, {61, 11, 6}},
        {-24, {10, 60, 30}, {0, 36, 6}},
        {24, {100, 103, 104}, {124}},
        {0, {127, 60}, {127, 60}},
        // Extreme shifts must clamp, not overflow.
        {huge, {0, 60}, {}},
        {tiny, {127, 1}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.semitones);
        std::vector<Note> notes;
        for (std::uint8_t p : c.pitches) {
            notes.push_back(Note{static_cast<float>(notes.size()), 0.5f, p, 64});
        }
        transpose_notes(notes, c.semitones);
        EXPECT_EQ(pitches_of(notes), c.expected);
    }
}

TEST(TransposeNotes, KeepsTheOrderAndOtherFieldsOfSurvivors) {
    std::vector<Note> notes = {{2.0f, 0.5f, 60, 10}, {1.0f, 0.25f, 126, 20}, {0.5f, 1.5f, 40, 30}};
    transpose_notes(notes, 1);
    const std::vector<Note> expected = {{2.0f, 0.5f, 61, 10}, {0.5f, 1.5f, 41, 30}};
    EXPECT_EQ(notes, expected);
}

struct QuantizeCase {
    const char* name;
    float start;
    float duration;
    float expected_start;
    float expected_duration;
};

void expect_quantized(const QuantizeCase& c, float bpm, const std::vector<float>& beats,
                      bool forced, float hop) {
    SCOPED_TRACE(c.name);
    std::vector<Note> notes = {{c.start, c.duration, 60, 100}};
    quantize_notes(notes, bpm, beats, forced, hop);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].start, c.expected_start);
    EXPECT_EQ(notes[0].duration, c.expected_duration);
    EXPECT_EQ(notes[0].pitch, 60);
    EXPECT_EQ(notes[0].velocity, 100);
}

// At 44.1 kHz the analysis hop is 0.011587 s, so 1.5 hops never exceed half a
// sixteenth at 120 bpm.
constexpr float hop_44k = 0.011587f;

TEST(QuantizeNotes, ForcedTempoUsesAFixedGridFromZero) {
    // 120 bpm: a sixteenth is 0.125 s; the shortest duration is half of it.
    const QuantizeCase cases[] = {
        {"start down", 0.51f, 0.2f, 0.5f, 0.25f},
        {"start up", 0.57f, 0.13f, 0.625f, 0.125f},
        {"short note", 0.51f, 0.01f, 0.5f, 0.0625f},
        {"halfway rounds away from zero", 0.0625f, 0.1875f, 0.125f, 0.25f},
        {"just before zero moves to zero", -0.05f, 0.125f, 0.0f, 0.125f},
        // The nearest grid point is below zero; zero itself is 0.52 steps away.
        {"zero within 0.55 steps", -0.065f, 0.125f, 0.0f, 0.125f},
        {"too far before zero stays", -0.2f, 0.125f, -0.2f, 0.125f},
    };
    // The tracked beats do not matter once the tempo is forced.
    const std::vector<float> beats = {0.3f, 0.8f, 1.3f, 1.8f};
    for (const QuantizeCase& c : cases) expect_quantized(c, 120.0f, beats, true, hop_44k);
}

TEST(QuantizeNotes, ShortestDurationIsOneAndAHalfHopsWhenThatIsLonger) {
    // 120 bpm with a 0.1 s hop: minLen = max(0.15, 0.0625).
    const QuantizeCase c = {"hop-bound", 0.5f, 0.01f, 0.5f, 1.5f * 0.1f};
    expect_quantized(c, 120.0f, {}, true, 0.1f);
}

TEST(QuantizeNotes, FixedGridAnchorsAtTheFirstOfFewBeats) {
    const QuantizeCase on_beat = {"two beats", 0.51f, 0.2f, 0.55f, 0.25f};
    expect_quantized(on_beat, 120.0f, {0.3f, 0.8f}, false, hop_44k);
    const QuantizeCase one_beat = {"one beat", 0.51f, 0.2f, 0.55f, 0.25f};
    expect_quantized(one_beat, 120.0f, {0.3f}, false, hop_44k);
    const QuantizeCase no_beat = {"no beat", 0.51f, 0.2f, 0.5f, 0.25f};
    expect_quantized(no_beat, 120.0f, {}, false, hop_44k);
}

TEST(QuantizeNotes, FixedGridLeavesNotesWhenTheTempoGivesNoUsableGrid) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const QuantizeCase c = {"untouched", 0.51f, 0.2f, 0.51f, 0.2f};
    for (float bpm : {inf, nan, 1e9f}) {
        SCOPED_TRACE(bpm);
        expect_quantized(c, bpm, {}, true, hop_44k);
    }
    // Tempi below 1 bpm count as 1 bpm: a 15-second sixteenth.
    const QuantizeCase slow = {"1 bpm floor", 8.0f, 20.0f, 15.0f, 15.0f};
    expect_quantized(slow, 0.0f, {}, true, hop_44k);
}

TEST(QuantizeNotes, BeatGridDividesEachBeatIntervalIntoFour) {
    const std::vector<float> beats = {1.0f, 1.5f, 2.0f, 2.5f};
    const QuantizeCase cases[] = {
        {"inside", 1.13f, 0.2f, 1.125f, 0.25f},
        {"onto the next beat", 1.47f, 0.1f, 1.5f, 0.125f},
        {"on the first beat", 1.0f, 0.01f, 1.0f, 0.0625f},
        {"before the first beat", 0.2f, 0.3f, 0.25f, 0.25f},
        {"on the last beat", 2.5f, 0.5f, 2.5f, 0.5f},
        {"after the last beat", 2.7f, 0.2f, 2.75f, 0.25f},
        {"far after the last beat", 10.06f, 0.2f, 10.0f, 0.25f},
    };
    // The tempo is not used by the beat grid.
    for (const QuantizeCase& c : cases) expect_quantized(c, 60.0f, beats, false, hop_44k);
}

TEST(QuantizeNotes, BeatGridFollowsTempoChanges) {
    // A half-second beat, then a quarter-second beat.
    const std::vector<float> beats = {1.0f, 1.5f, 1.75f, 2.0f};
    const QuantizeCase cases[] = {
        {"slow interval", 1.2f, 0.2f, 1.25f, 0.25f},
        {"fast interval", 1.55f, 0.2f, 1.5625f, 0.1875f},
        // The duration quantum is that of the unquantised start's interval.
        {"moves into the fast interval", 1.45f, 0.2f, 1.5f, 0.25f},
        // Backwards with the first period, forwards with the last one.
        {"before", 0.3f, 0.2f, 0.25f, 0.25f},
        {"after", 2.3f, 0.2f, 2.3125f, 0.1875f},
    };
    for (const QuantizeCase& c : cases) expect_quantized(c, 120.0f, beats, false, hop_44k);
}

TEST(QuantizeNotes, BeatGridLeavesNotesOfDegenerateIntervalsOrBelowZero) {
    // Beats 0.5 ms apart give no usable interval.
    const QuantizeCase crowded = {"tiny interval", 1.0002f, 0.2f, 1.0002f, 0.2f};
    expect_quantized(crowded, 120.0f, {1.0f, 1.0005f, 2.0f}, false, hop_44k);
    // Before the first beat the grid point is below zero; clamped to 0 it is too
    // far away, so the start stays while the duration is still quantised.
    const QuantizeCase negative = {"below zero", -0.3f, 0.2f, -0.3f, 0.25f};
    expect_quantized(negative, 120.0f, {0.1f, 0.6f, 1.1f}, false, hop_44k);
}

TEST(SortNotes, OrdersByStartThenPitchAndKeepsEqualNotesInOrder) {
    std::vector<Note> notes = {
        {1.0f, 0.5f, 64, 1}, {0.5f, 0.5f, 70, 2}, {1.0f, 0.5f, 60, 3},
        {0.5f, 0.5f, 70, 4}, {0.25f, 0.5f, 90, 5}, {0.5f, 0.25f, 50, 6},
    };
    sort_notes(notes);
    const std::vector<Note> expected = {
        {0.25f, 0.5f, 90, 5}, {0.5f, 0.25f, 50, 6}, {0.5f, 0.5f, 70, 2},
        {0.5f, 0.5f, 70, 4},  {1.0f, 0.5f, 60, 3},  {1.0f, 0.5f, 64, 1},
    };
    EXPECT_EQ(notes, expected);
}

TEST(SortNotes, StaysStableOnLongLists) {
    // Many notes on few keys, numbered by velocity in input order: a sort that
    // is not stable reorders the equal ones.
    std::vector<Note> notes;
    for (std::uint8_t i = 1; i <= 100; ++i) {
        const float start = static_cast<float>((i * 7) % 5) * 0.25f;
        const auto pitch = static_cast<std::uint8_t>(60 + (i * 3) % 4);
        notes.push_back(Note{start, 0.5f, pitch, i});
    }
    sort_notes(notes);
    for (std::size_t i = 1; i < notes.size(); ++i) {
        const Note& a = notes[i - 1];
        const Note& b = notes[i];
        SCOPED_TRACE(i);
        ASSERT_LE(a.start, b.start);
        if (a.start == b.start) {
            ASSERT_LE(a.pitch, b.pitch);
            if (a.pitch == b.pitch) {
                ASSERT_LT(a.velocity, b.velocity);
            }
        }
    }
}

}  // namespace
}  // namespace tonewright
