/*
 * Checks the note stage one step at a time: minimum length, onset picking, linking pitches into
 * notes, snapping, velocities, merging and ghost removal, then build_notes() as a whole. Small
 * builders make synthetic SpectralFrames on a fixed time grid, and tables of named cases hold the
 * expected notes. Most limits are tested from both sides, so a changed constant or comparison
 * shows up as a named case. The last part runs merging, ghost removal and snapping on seeded
 * random notes and compares them with plain quadratic versions kept here.
 */
#include "notes.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "numeric.hpp"

namespace tonewright {

// Notes print readably in failure messages.
static void PrintTo(const Note& note, std::ostream* os) {
    *os << "{start " << format_fixed(note.start, 9) << ", duration "
        << format_fixed(note.duration, 9) << ", pitch " << int(note.pitch) << ", velocity "
        << int(note.velocity) << "}";
}

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// A dyadic frame grid keeps every expected time exact: frame f starts at
// 0.5 + f / 16 seconds, and four hops are exactly 0.25 s.
constexpr float hop = 0.0625f;
// Not zero, so a time computed without time_offset comes out half a second wrong and fails.
constexpr float offset = 0.5f;

// The frames hold no pitches and have zero levels; tests fill in what they need. The frame rate is
// 1 / hop = 16, so a tolerance of 4 / frame_rate is exactly 0.25 s, or four hops.
SpectralFrames grid(std::size_t count) {
    SpectralFrames frames;
    for (std::size_t f = 0; f < count; ++f) frames.push_back(FrameAnalysis{{}, 0.0f, 0.0f});
    frames.fft_size = 16;
    frames.hop_seconds = hop;
    frames.frame_rate = 16.0f;
    frames.time_offset = offset;
    return frames;
}

// Takes a float so that a test can place a time between frames: at(9.5) is 0.5 + 9.5 * 0.0625 =
// 1.09375 s.
float at(float frame) { return offset + frame * hop; }

// Each listed frame must be below count; the index is not checked.
std::vector<std::uint8_t> flags_at(std::size_t count, const std::vector<std::size_t>& frames) {
    std::vector<std::uint8_t> flags(count, 0);
    for (std::size_t f : frames) flags[f] = 1;
    return flags;
}

// The inverse of flags_at() for an ascending list without repeats, so a failure shows frame
// numbers instead of a row of zeros and ones.
std::vector<std::size_t> flagged(const std::vector<std::uint8_t>& flags) {
    std::vector<std::size_t> frames;
    for (std::size_t i = 0; i < flags.size(); ++i) {
        if (flags[i] != 0) frames.push_back(i);
    }
    return frames;
}

TEST(NotesMinFrames, RoundsHalvesAwayAndNeverGoesBelowTwo) {
    const float hop_44k = 511.0f / 44100.0f;
    struct Case {
        float seconds;
        float hop_seconds;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {0.045f, hop_44k, 4},  // 3.88 hops
        {0.08f, hop_44k, 7},   // 6.90 hops
        {0.02f, hop_44k, 2},   // 1.73 hops
        {0.01f, hop_44k, 2},   // 0.86 rounds to 1, raised to 2
        {0.15625f, hop, 3},    // exactly 2.5 hops: away from zero
        {0.21875f, hop, 4},    // exactly 3.5 hops
        {0.0f, hop, 2},          {-1.0f, hop, 2},
        {std::nanf(""), hop, 2}, {1e12f, hop, std::numeric_limits<std::uint32_t>::max()},
    };
    // The last row is 1.6e13 hops, more than 32 bits can hold, and must give the largest value
    // instead of wrapping. Zero, negative and NaN lengths all end at the minimum of 2.
    for (const Case& c : cases) {
        SCOPED_TRACE(format_fixed(c.seconds, 6));
        EXPECT_EQ(min_frames(c.seconds, c.hop_seconds), c.expected);
    }
}

TEST(NotesOnsets, PicksFluxPeaksAboveTheRecentMean) {
    const float nan = std::nanf("");
    struct Case {
        const char* name;
        std::vector<float> flux;
        float sensitivity;
        std::vector<std::size_t> expected;
    };
    // The window of frame 18 covers frames 2 to 17, so the peak at frame 2 gives it a mean of 1/16
    // = 0.0625. The window of frame 19 covers frames 3 to 18, which are all zero. The same small
    // peak of 0.06 therefore fails at frame 18 and passes at frame 19.
    std::vector<float> window_edge_18(24, 0.0f);
    window_edge_18[2] = 1.0f;
    window_edge_18[18] = 0.06f;  // frame 2 still in its 16-frame window: threshold 0.0872
    std::vector<float> window_edge_19 = window_edge_18;
    window_edge_19[18] = 0.0f;
    window_edge_19[19] = 0.06f;  // frame 2 just left the window: threshold 0.02
    const Case cases[] = {
        {"three frames", {0, 0, 1}, 0.5f, {}},
        {"four frames", {0, 0, 1, 0}, 0.5f, {}},
        {"five frames", {0, 0, 1, 0, 0}, 0.5f, {2}},
        {"no rising flux", {0, 0, 0, 0, 0, 0}, 1.0f, {}},
        {"negative flux only", {-1, -1, -0.5f, -1, -1, -1}, 1.0f, {}},
        {"not-a-number flux ignored", {0, 0, 2, 0, 0, nan}, 0.5f, {2}},
        {"first two and last two frames", {1, 1, 0, 0, 0, 0, 1, 1}, 1.0f, {}},
        {"spacing of two frames", {0, 0, 1, 0, 1, 0, 0}, 0.5f, {2}},
        {"spacing of three frames", {0, 0, 1, 0, 0, 1, 0, 0}, 0.5f, {2, 5}},
        {"plateau starts on its first frame", {0, 0, 0.5f, 1, 1, 0, 0, 0}, 0.5f, {3}},
        {"peak level with the frame before", {0, 1, 1, 0, 0, 0}, 0.5f, {2}},
        {"floor is exclusive", {0, 0, 0.04f, 0, 0, 0, 1}, 1.0f, {}},
        {"just above the floor", {0, 0, 0.0401f, 0, 0, 0, 1}, 1.0f, {2}},
        {"normalised by the largest flux", {0, 0, 0.1f, 0, 0, 0, 4}, 1.0f, {}},
        {"16-frame window, frame 18", window_edge_18, 0.5f, {2}},
        {"16-frame window, frame 19", window_edge_19, 0.5f, {2, 19}},
        // A rising background of mean 0.70 before a peak of 1 at frame 4.
        {"mean 0.70, sensitivity 0", {0.55f, 0.65f, 0.75f, 0.85f, 1, 0, 0, 0}, 0.0f, {}},
        {"mean 0.70, sensitivity 0.5", {0.55f, 0.65f, 0.75f, 0.85f, 1, 0, 0, 0}, 0.5f, {4}},
        {"mean 0.70, sensitivity 1", {0.55f, 0.65f, 0.75f, 0.85f, 1, 0, 0, 0}, 1.0f, {4}},
        {"mean 0.70, sensitivity -1 reads 0", {0.55f, 0.65f, 0.75f, 0.85f, 1, 0, 0, 0}, -1.0f, {}},
        {"mean 0.70, NaN sensitivity reads 0", {0.55f, 0.65f, 0.75f, 0.85f, 1, 0, 0, 0}, nan, {}},
        // Mean 0.95: only the most sensitive setting still finds the peak.
        {"mean 0.95, sensitivity 0.5", {0.92f, 0.94f, 0.96f, 0.98f, 1, 0, 0, 0}, 0.5f, {}},
        {"mean 0.95, sensitivity 1", {0.92f, 0.94f, 0.96f, 0.98f, 1, 0, 0, 0}, 1.0f, {4}},
        {"mean 0.95, sensitivity 2 reads 1", {0.92f, 0.94f, 0.96f, 0.98f, 1, 0, 0, 0}, 2.0f, {4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<FrameLevels> frames;
        // The first member stays at 1 throughout, so only the flux differs between cases.
        for (float flux : c.flux) frames.push_back({1.0f, flux});
        const std::vector<std::uint8_t> flags = detect_onsets(frames, c.sensitivity);
        // There is one flag per frame even when the input is too short to hold an onset; the
        // tracking and snapping tests rely on the same layout.
        EXPECT_EQ(flags.size(), c.flux.size());
        EXPECT_THAT(flagged(flags), ElementsAreArray(c.expected));
    }
}

// One pitch seen in one frame. Several sightings may name the same frame, and even the same pitch
// within it.
struct Sighting {
    std::size_t frame;
    std::uint8_t pitch;
    float strength;
};

// Both ends are included: held(60, 10, 13, 0.5f) makes four sightings. Leave out one frame between
// two stretches to test bridging, or two frames to test closing.
std::vector<Sighting> held(std::uint8_t pitch, std::size_t first, std::size_t last,
                           float strength) {
    std::vector<Sighting> sightings;
    for (std::size_t f = first; f <= last; ++f) sightings.push_back({f, pitch, strength});
    return sightings;
}

// Joins without sorting. The order matters, because frames_with() lists the pitches of a frame in
// the order of the sightings, and notes created in the same frame are expected in that order.
std::vector<Sighting> operator+(std::vector<Sighting> a, const std::vector<Sighting>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Frames whose pitch lists hold the sightings, in the order given.
SpectralFrames frames_with(std::size_t count, const std::vector<Sighting>& sightings) {
    std::vector<FrameAnalysis> lists(count, FrameAnalysis{{}, 0.0f, 0.0f});
    // A sighting at or past count would write outside the list, so cases must stay within the
    // frame count they are run with.
    for (const Sighting& s : sightings) lists[s.frame].pitches.push_back({s.pitch, s.strength});
    // grid(0) supplies the timing fields without any frames, and the filled lists are then
    // appended. A note built from these frames therefore has the times that at() gives.
    SpectralFrames frames = grid(0);
    for (const FrameAnalysis& list : lists) frames.push_back(list);
    return frames;
}

Note note_frames(std::size_t first, std::size_t last, std::uint8_t pitch, std::uint8_t velocity) {
    return {at(static_cast<float>(first)), static_cast<float>(last - first + 1) * hop, pitch,
            velocity};
}

TEST(NotesTracking, LinksFramePitchesIntoNotes) {
    struct Case {
        const char* name;
        std::vector<Sighting> sightings;
        std::vector<std::size_t> onsets;
        std::uint32_t min_length;
        std::vector<Note> expected;
    };
    // The provisional velocity is 100 times the peak strength, held within 1 to 127: 0.5 gives 50,
    // 0.001 gives 1 and 2.0 gives 127. The re-attack cases close in on the rule from several
    // sides. A rise from 0.5 to 0.7 splits the note, a rise to 0.6 does not, the rise must fall on
    // a flagged frame, and the note must have begun at least three frames earlier.
    const Case cases[] = {
        {"one frame is no note", {{10, 60, 0.5f}}, {}, 2, {}},
        {"two frames", {{10, 60, 0.5f}, {11, 60, 0.5f}}, {}, 2, {note_frames(10, 11, 60, 50)}},
        {"two frames, three needed", {{10, 60, 0.5f}, {11, 60, 0.5f}}, {}, 3, {}},
        {"one missing frame is bridged",
         {{10, 60, 0.5f}, {11, 60, 0.5f}, {13, 60, 0.5f}},
         {},
         2,
         {note_frames(10, 13, 60, 50)}},
        {"two missing frames close the note",
         {{10, 60, 0.5f}, {11, 60, 0.5f}, {14, 60, 0.5f}, {15, 60, 0.5f}},
         {},
         2,
         {note_frames(10, 11, 60, 50), note_frames(14, 15, 60, 50)}},
        {"peak strength sets the provisional velocity",
         {{10, 60, 0.3f}, {11, 60, 0.9f}, {12, 60, 0.4f}},
         {},
         2,
         {note_frames(10, 12, 60, 90)}},
        {"provisional velocity clamped low and high",
         held(60, 2, 4, 0.001f) + held(61, 2, 4, 2.0f),
         {},
         2,
         {note_frames(2, 4, 60, 1), note_frames(2, 4, 61, 127)}},
        {"re-attack splits",
         held(60, 10, 13, 0.5f) + held(60, 14, 14, 0.7f) + held(60, 15, 20, 0.5f),
         {14},
         2,
         {note_frames(10, 13, 60, 50), note_frames(14, 20, 60, 70)}},
        {"rise to 0.6 is no re-attack",
         held(60, 10, 13, 0.5f) + held(60, 14, 14, 0.6f) + held(60, 15, 20, 0.5f),
         {14},
         2,
         {note_frames(10, 20, 60, 60)}},
        {"rise outside an onset frame is no re-attack",
         held(60, 10, 13, 0.5f) + held(60, 14, 14, 0.7f) + held(60, 15, 20, 0.5f),
         {15},
         2,
         {note_frames(10, 20, 60, 70)}},
        {"re-attack two frames after the start is too early",
         held(60, 10, 11, 0.5f) + held(60, 12, 12, 0.7f) + held(60, 13, 20, 0.5f),
         {12},
         2,
         {note_frames(10, 20, 60, 70)}},
        {"re-attack three frames after the start",
         held(60, 10, 12, 0.5f) + held(60, 13, 13, 0.7f) + held(60, 14, 20, 0.5f),
         {13},
         2,
         {note_frames(10, 12, 60, 50), note_frames(13, 20, 60, 70)}},
        {"too short first part dropped",
         held(60, 10, 12, 0.5f) + held(60, 13, 13, 0.7f) + held(60, 14, 20, 0.5f),
         {13},
         5,
         {note_frames(13, 20, 60, 70)}},
        {"notes come out as they close, then in creation order",
         held(62, 0, 5, 0.5f) + held(60, 0, 5, 0.5f) + held(64, 1, 3, 0.5f) + held(67, 6, 9, 0.5f),
         {},
         2,
         {note_frames(1, 3, 64, 50), note_frames(0, 5, 62, 50), note_frames(0, 5, 60, 50),
          note_frames(6, 9, 67, 50)}},
        {"a pitch twice in one frame extends one note",
         {{4, 60, 0.5f}, {4, 60, 0.8f}, {5, 60, 0.5f}},
         {},
         2,
         {note_frames(4, 5, 60, 80)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SpectralFrames frames = frames_with(24, c.sightings);
        // The comparison includes the order, so a tracker that sorted its output by start would
        // fail the case about closing order: there the note that starts at frame 1 comes before
        // those that start at frame 0.
        EXPECT_THAT(track_notes(frames, flags_at(24, c.onsets), c.min_length),
                    ElementsAreArray(c.expected));
    }
}

// With no frames there is no first or last one to read, so both entry points must return an empty
// list before they index anything.
TEST(NotesTracking, NoFramesGiveNoNotes) {
    const SpectralFrames frames = grid(0);
    EXPECT_TRUE(track_notes(frames, {}, 2).empty());
    EXPECT_TRUE(build_notes(frames, 0.045f, 0.5f).empty());
}

TEST(NotesSnapping, MovesStartsOntoNearbyOnsets) {
    struct Case {
        const char* name;
        float start_frame;
        float duration;
        std::vector<std::size_t> onsets;
        Note expected;
    };
    // The tolerance is 0.25 s and inclusive, so four hops still snap and five do not. On a tie the
    // later onset wins: frame 10 lies two hops from both 8 and 12 and goes to 12.
    const Case cases[] = {
        {"three hops before an onset", 7, 0.25f, {10}, {at(10), 0.4375f, 60, 80}},
        {"three hops after an onset", 13, 0.25f, {10}, {at(10), 0.0625f, 60, 80}},
        {"exactly four hops away", 6, 0.25f, {10}, {at(10), 0.5f, 60, 80}},
        {"five hops away", 5, 0.25f, {10}, {at(5), 0.25f, 60, 80}},
        {"equally near: the later onset", 10, 0.25f, {8, 12}, {at(12), 0.375f, 60, 80}},
        {"the nearest onset", 10, 0.25f, {9, 12}, {at(9), 0.1875f, 60, 80}},
        {"between frames", 9.5f, 0.25f, {2, 10, 20}, {at(10), 0.28125f, 60, 80}},
        {"shortest duration 0.02 s", 13, 0.0625f, {10}, {at(10), 0.02f, 60, 80}},
        {"no onsets", 13, 0.25f, {}, {at(13), 0.25f, 60, 80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SpectralFrames frames = grid(24);
        std::vector<Note> notes{{at(c.start_frame), c.duration, 60, 80}};
        snap_to_onsets(notes, flags_at(24, c.onsets), frames);
        EXPECT_THAT(notes, ElementsAre(c.expected));
    }
}

TEST(NotesVelocities, MapsStartLoudnessBetweenThePercentiles) {
    // 40 loud frames, shuffled: rms of frame f is 1 + (f * 7) % 40. With n = 40 the
    // percentiles are the 3rd quietest (3) and the 3rd loudest (38), range 35.
    SpectralFrames frames = grid(40);
    // 7 and 40 share no factor, so f * 7 % 40 takes each value from 0 to 39 once and every
    // loudness from 1 to 40 belongs to exactly one frame.
    for (std::size_t f = 0; f < 40; ++f)
        frames.frames[f].rms = static_cast<float>(1 + (f * 7) % 40);
    // Finds the one frame with the given loudness. Only 1 to 40 may be asked for; with another
    // value the loop would not end.
    const auto frame_with_rms = [](std::size_t rms) {
        std::size_t f = 0;
        while (1 + (f * 7) % 40 != rms) ++f;
        return static_cast<float>(f);
    };
    struct Case {
        float start;
        std::uint8_t expected;
    };
    // Velocity is 42 + 85 * (rms - 3) / 35, with the fraction held between 0 and 1. For rms 33
    // that is 42 + 85 * 30 / 35 = 114.86, so 115. Rms 33 is at frame 16 and rms 26 at frame 15,
    // which is why a start 0.001 s too early drops to 98.
    const Case cases[] = {
        {at(frame_with_rms(1)), 42},    // among the quietest 5 %
        {at(frame_with_rms(3)), 42},    // the low percentile itself
        {at(frame_with_rms(4)), 44},    // 42 + 85/35 = 44.43
        {at(frame_with_rms(37)), 125},  // 42 + 85 * 34/35 = 124.57
        {at(frame_with_rms(38)), 127},
        {at(frame_with_rms(40)), 127},
        {0.0f, 42},                             // before frame 0: frame 0, rms 1
        {1000.0f, 117},                         // past the end: frame 39, rms 34
        {at(frame_with_rms(33)) + 0.03f, 115},  // between frames: the earlier one
        {at(frame_with_rms(33)) - 0.001f, 98},  // just before it: the frame before, rms 26
    };
    std::vector<Note> notes;
    for (const Case& c : cases) notes.push_back({c.start, 0.1f, 60, 1});
    // All cases go through in one call and are matched by index afterwards. The starts are not
    // sorted, so this also needs assign_velocities() to keep the order of the list.
    assign_velocities(notes, frames);
    for (std::size_t i = 0; i < notes.size(); ++i) {
        SCOPED_TRACE(format_fixed(cases[i].start, 6));
        EXPECT_EQ(int(notes[i].velocity), int(cases[i].expected));
    }
}

TEST(NotesVelocities, RoundingRangeFloorAndSilentFrames) {
    struct Case {
        const char* name;
        std::vector<float> rms;
        float start_frame;
        std::uint8_t expected;
    };
    // The next float above 1 is about 1.19e-7 away. Divided by the floor of 1e-6 this is 0.119,
    // and 42 + 0.119 * 85 = 52.1.
    const float above_one = std::nextafter(1.0f, 2.0f);
    const Case cases[] = {
        {"half rounds away from zero", {1, 2, 3}, 1, 85},  // 0.5 * 85 + 42 = 84.5
        {"silent frames are left out", {0, 0, 0.5f, 1}, 2, 42},
        {"silent frame itself", {0, 0, 0.5f, 1}, 0, 42},
        {"loudest", {0, 0, 0.5f, 1}, 3, 127},
        {"equal loudness", {0.25f, 0.25f, 0.25f}, 2, 42},
        // Two values 1.2e-7 apart: the range floor of 1e-6 keeps this at 52, not 127.
        {"range floor", {1.0f, above_one}, 1, 52},
        {"no audible frame keeps the provisional velocity", {0, 0, 0}, 1, 33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpectralFrames frames = grid(c.rms.size());
        for (std::size_t f = 0; f < c.rms.size(); ++f) frames.frames[f].rms = c.rms[f];
        // 33 lies below the mapped range of 42 to 127, so finding it afterwards proves that the
        // velocity was not assigned at all.
        std::vector<Note> notes{{at(c.start_frame), 0.1f, 60, 33}};
        assign_velocities(notes, frames);
        EXPECT_EQ(int(notes[0].velocity), int(c.expected));
    }
}

TEST(NotesMerging, FoldsSamePitchNotesStartingWithinOneAndAHalfHops) {
    struct Case {
        const char* name;
        std::vector<Note> input;
        std::vector<Note> expected;
    };
    // The merged note has the earlier start, the longer duration and the higher velocity, which
    // may come from different notes. In the chain case 1.0625 folds into 1.0. The note at 1.125 is
    // then 0.125 s from the kept start, beyond the limit of 0.09375 s, and stays, although it is
    // only one hop from the note that was folded.
    const Case cases[] = {
        {"one hop apart",
         {{1.0f, 0.5f, 60, 70}, {1.0625f, 0.75f, 60, 90}},
         {{1.0f, 0.75f, 60, 90}}},
        {"one hop apart, the first longer and louder",
         {{1.0625f, 0.25f, 60, 50}, {1.0f, 0.75f, 60, 90}},
         {{1.0f, 0.75f, 60, 90}}},
        // The merge distance is exclusive: 1.5 hops (0.09375 s) apart stay two notes.
        {"one and a half hops apart",
         {{1.0f, 0.5f, 60, 70}, {1.09375f, 0.75f, 60, 90}},
         {{1.0f, 0.5f, 60, 70}, {1.09375f, 0.75f, 60, 90}}},
        {"just under one and a half hops apart",
         {{1.0f, 0.5f, 60, 70}, {1.09375f - 1.0f / 1024.0f, 0.75f, 60, 90}},
         {{1.0f, 0.75f, 60, 90}}},
        {"two hops apart",
         {{1.0f, 0.5f, 60, 70}, {1.125f, 0.75f, 60, 90}},
         {{1.0f, 0.5f, 60, 70}, {1.125f, 0.75f, 60, 90}}},
        {"same start, other pitch, sorted by pitch",
         {{1.0f, 0.5f, 64, 70}, {1.0f, 0.5f, 60, 70}, {0.5f, 0.5f, 67, 70}},
         {{0.5f, 0.5f, 67, 70}, {1.0f, 0.5f, 60, 70}, {1.0f, 0.5f, 64, 70}}},
        {"a merged note keeps its start, so no chain",
         {{1.0f, 0.5f, 60, 70}, {1.0625f, 0.5f, 60, 80}, {1.125f, 0.5f, 60, 90}},
         {{1.0f, 0.5f, 60, 80}, {1.125f, 0.5f, 60, 90}}},
        {"identical notes", {{1.0f, 0.5f, 60, 70}, {1.0f, 0.5f, 60, 70}}, {{1.0f, 0.5f, 60, 70}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The result is ordered by start and then pitch whatever the order of the input, so
        // expected lists must be written in that order.
        EXPECT_THAT(merge_duplicates(c.input, hop), ElementsAreArray(c.expected));
    }
}

TEST(NotesGhosts, DropsShortQuietNotesInsideANeighbouringSemitone) {
    const Note host{1.0f, 1.0f, 60, 80};
    struct Case {
        const char* name;
        Note candidate;
        bool dropped;
    };
    // The host spans 1.0 to 2.0 s at velocity 80. Each candidate that is kept breaks just one
    // condition, so a failure points to the condition concerned. The limits themselves are
    // inclusive, and nextafter gives the closest float beyond them.
    const Case cases[] = {
        {"61 inside 60", {1.2f, 0.5f, 61, 70}, true},
        {"59 inside 60", {1.2f, 0.5f, 59, 70}, true},
        {"62 two semitones away", {1.2f, 0.5f, 62, 70}, false},
        {"60 same pitch", {1.2f, 0.5f, 60, 70}, false},
        {"starts 20 ms early", {1.0f - 0.02f, 0.5f, 61, 70}, true},
        {"starts earlier still", {std::nextafter(1.0f - 0.02f, 0.0f), 0.5f, 61, 70}, false},
        {"ends 20 ms late", {1.52f, 2.0f + 0.02f - 1.52f, 61, 70}, true},
        {"ends later still", {1.52f, 0.51f, 61, 70}, false},
        {"0.6 of the length", {1.1f, 0.6f, 61, 70}, true},
        {"longer than 0.6", {1.1f, std::nextafter(0.6f, 1.0f), 61, 70}, false},
        {"as loud", {1.2f, 0.5f, 61, 80}, true},
        {"louder", {1.2f, 0.5f, 61, 81}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The host comes first in the input and must come first in the output too, since
        // ElementsAre checks the order.
        const std::vector<Note> notes{host, c.candidate};
        const std::vector<Note> kept = drop_semitone_ghosts(notes);
        if (c.dropped) {
            EXPECT_THAT(kept, ElementsAre(host));
        } else {
            EXPECT_THAT(kept, ElementsAre(host, c.candidate));
        }
    }
}

TEST(NotesGhosts, ADroppedNoteStillDropsItsOwnGhostsAndPitchesDoNotWrap) {
    const std::vector<Note> notes{
        {1.0f, 1.0f, 60, 80},   // kept
        {1.1f, 0.5f, 61, 70},   // inside 60: dropped
        {1.2f, 0.25f, 62, 60},  // inside 61, which is dropped itself: dropped
        {1.0f, 1.0f, 0, 80},    // kept: 255 is not its neighbour
        {1.1f, 0.5f, 255, 70},  // kept, but its own neighbour 254 is dropped
        {1.2f, 0.25f, 254, 60},
    };
    // Notes are judged against the full input, not against those kept so far. 62 is two semitones
    // from 60, so only the dropped 61 can remove it; deleting 61 before looking at 62 would let 62
    // survive.
    EXPECT_THAT(drop_semitone_ghosts(notes), ElementsAre(notes[0], notes[3], notes[4]));
}

TEST(NotesBuild, RunsTheStepsInOrder) {
    // Onset at frame 10. Pitch 60 (frames 7..20) snaps forward onto it; pitch 61
    // (frames 12..14) snaps back onto it and is then a semitone ghost of 60; pitch
    // 72 (frames 3..4) is shorter than round(0.2 / 0.0625) = 3 frames; pitch 64
    // (frames 20..25) has no onset within four hops.
    SpectralFrames frames = frames_with(30, held(72, 3, 4, 1.0f) + held(60, 7, 20, 1.0f) +
                                                held(61, 12, 14, 0.5f) + held(64, 20, 25, 1.0f));
    // The rising loudness makes the order of steps visible. Read before snapping, 61 at frame 12
    // would be louder than 60 at frame 7 and would not count as its ghost. After snapping both
    // start at frame 10 and get the same velocity, so 61 is dropped.
    for (std::size_t f = 0; f < 30; ++f) frames.frames[f].rms = static_cast<float>(f + 1) * 0.01f;
    // The flux is zero in the other frames, so this is the only onset.
    frames.frames[10].flux = 1.0f;
    // Loudness percentiles 0.02 and 0.29: frame 10 gives 70.3, frame 20 gives 101.8.
    EXPECT_THAT(build_notes(frames, 0.2f, 0.5f),
                ElementsAre(Note{at(10), 1.0625f, 60, 70}, Note{at(20), 0.375f, 64, 102}));
}

// The plain quadratic forms of merging, ghost removal and snapping, written
// straight from their definitions; the production forms must match them bit for bit.

std::vector<Note> merge_reference(std::vector<Note> notes, float hop_seconds) {
    // Sorting first means that the note which reaches merged first is the earliest of its group,
    // and its start is the one that is kept.
    std::stable_sort(notes.begin(), notes.end(), [](const Note& a, const Note& b) {
        return a.start < b.start || (a.start == b.start && a.pitch < b.pitch);
    });
    std::vector<Note> merged;
    for (const Note& note : notes) {
        bool found = false;
        for (Note& kept : merged) {
            // The distance is measured to the start of the kept note, which never moves, so
            // folding cannot creep along a chain. The comparison is strict: with a hop of 0
            // nothing merges, not even exact copies.
            if (kept.pitch == note.pitch &&
                std::fabs(kept.start - note.start) < 1.5f * hop_seconds) {
                kept.duration = max_nan_other(kept.duration, note.duration);
                kept.velocity = std::max(kept.velocity, note.velocity);
                found = true;
                break;
            }
        }
        if (!found) merged.push_back(note);
    }
    return merged;
}

std::vector<Note> ghosts_reference(const std::vector<Note>& notes) {
    std::vector<Note> kept;
    for (const Note& i : notes) {
        bool dropped = false;
        // The inner loop covers the whole input, dropped notes included. A note cannot remove
        // itself, because its pitch distance to itself is 0.
        for (const Note& j : notes) {
            // The difference is taken as int, so 0 and 255 are 255 apart and not neighbours.
            if (std::abs(int(i.pitch) - int(j.pitch)) == 1 && i.start >= j.start - 0.02f &&
                i.start + i.duration <= j.start + j.duration + 0.02f &&
                i.duration <= 0.6f * j.duration && i.velocity <= j.velocity) {
                dropped = true;
            }
        }
        if (!dropped) kept.push_back(i);
    }
    return kept;
}

void snap_reference(std::vector<Note>& notes, const std::vector<std::uint8_t>& onsets,
                    const SpectralFrames& frames) {
    std::vector<float> times;
    for (std::size_t i = 0; i < onsets.size(); ++i) {
        if (onsets[i] != 0) {
            times.push_back(static_cast<float>(i) * frames.hop_seconds + frames.time_offset);
        }
    }
    if (times.empty() || notes.empty()) return;
    // Taken from frame_rate and not from hop_seconds. The random test sets the two independently,
    // so they cannot be swapped for each other here.
    const float tolerance = 4.0f / frames.frame_rate;
    for (Note& note : notes) {
        float best = tolerance;
        bool chosen = false;
        float t_chosen = 0.0f;
        for (float t : times) {
            const float d = std::fabs(t - note.start);
            // best starts at the tolerance and the comparison allows equality, which makes the
            // tolerance inclusive. As times is ascending, a later onset at the same distance
            // replaces the earlier one.
            if (d <= best) {
                chosen = true;
                t_chosen = t;
                best = d;
            }
        }
        if (chosen) {
            note.duration = max_nan_other(note.duration + (t_chosen - note.start), 0.02f);
            note.start = t_chosen;
        }
    }
}

// Crowded random notes: starts on a half-hop grid (many equal starts), a few
// pitches close together plus both ends of the 8-bit range, few velocities, and
// exact copies of earlier notes.
std::vector<Note> random_notes(std::mt19937& rng, float hop_seconds) {
    // Gives 0 to n - 1; n must not be 0. The standard fixes the output of mt19937 but not that of
    // its distributions, so the plain remainder gives the same notes for a seed with every
    // standard library.
    const auto below = [&rng](std::uint32_t n) { return static_cast<std::uint32_t>(rng() % n); };
    // The calls below(13) and below(8) further down repeat the lengths of these two tables and
    // must change with them.
    static const std::uint8_t pitches[] = {0, 1, 2, 58, 59, 60, 61, 62, 63, 64, 253, 254, 255};
    static const float durations[] = {0.02f, 0.03f, 0.05f, 0.1f, 0.25f, 0.5f, 1.0f, 2.0f};
    std::vector<Note> notes;
    // Can be 0, so the empty list is among the possible inputs.
    const std::uint32_t count = below(400);
    const std::uint32_t span = 1 + below(600);
    for (std::uint32_t n = 0; n < count; ++n) {
        // The empty check comes first because below(0) would divide by zero.
        if (!notes.empty() && below(8) == 0) {
            notes.push_back(notes[below(static_cast<std::uint32_t>(notes.size()))]);
            continue;
        }
        Note note{};
        note.start = static_cast<float>(below(span)) * (0.5f * hop_seconds);
        // Moves about one note in four off the grid by up to 0.00999 s, so distances are not only
        // multiples of half a hop. With a hop of 0 this is the only thing that separates the
        // starts.
        if (below(4) == 0) note.start += static_cast<float>(below(1000)) * 1e-5f;
        note.duration = durations[below(8)];
        // Scales by 0.1 to 0.9, which puts many length ratios near the 0.6 limit of ghost removal.
        if (below(3) == 0) note.duration *= static_cast<float>(1 + below(9)) * 0.1f;
        note.pitch = pitches[below(13)];
        note.velocity = static_cast<std::uint8_t>(42 + below(5));
        notes.push_back(note);
    }
    return notes;
}

TEST(NotesFastForms, MatchTheQuadraticForms) {
    const float hops[] = {0.0116f, 511.0f / 44100.0f, 0.0625f, 0.001f, 1e-5f, 0.0f};
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        std::mt19937 rng(seed);
        // The 300 seeds use each hop 50 times, the hop of 0 included.
        const float hop_seconds = hops[seed % 6];
        SCOPED_TRACE("seed " + std::to_string(seed));
        const std::vector<Note> notes = random_notes(rng, hop_seconds);

        const std::vector<Note> merged = merge_duplicates(notes, hop_seconds);
        // Stops at the first mismatch, because the next check uses merged as its input.
        ASSERT_THAT(merged, ElementsAreArray(merge_reference(notes, hop_seconds)));
        // In the pipeline ghost removal sees the merged list; it must not depend on that.
        EXPECT_THAT(drop_semitone_ghosts(merged), ElementsAreArray(ghosts_reference(merged)));
        EXPECT_THAT(drop_semitone_ghosts(notes), ElementsAreArray(ghosts_reference(notes)));

        SpectralFrames frames = grid(0);
        // A hop of 0 is replaced here, since the frame rate below is its reciprocal and would
        // become infinite.
        frames.hop_seconds = hop_seconds > 0.0f ? hop_seconds : 0.01f;
        frames.frame_rate = 1.0f / frames.hop_seconds;
        frames.time_offset = static_cast<float>(seed % 3) * 0.1f;
        std::vector<std::uint8_t> onsets(1000, 0);
        // Flags about one frame in seven, so many notes have several onsets within reach.
        for (auto& flag : onsets) flag = rng() % 7 == 0 ? 1 : 0;
        std::vector<Note> fast = notes;
        if (seed % 10 == 0) {
            // Onset times a denormal apart, seen from starts far before them: many
            // different onsets at one rounded distance.
            frames.hop_seconds = std::numeric_limits<float>::denorm_min();
            // A rate of 1 widens the tolerance to 4 s, so the shifted notes near zero still reach
            // the onsets. A start of 0 becomes -1, and from there each onset time rounds to a
            // distance of exactly 1, so the tie rule must pick the last flagged frame.
            frames.frame_rate = 1.0f;
            frames.time_offset = 0.0f;
            for (Note& note : fast) note.start -= 1.0f;
        }
        // Copied after the shift above, so both versions start from the same notes.
        std::vector<Note> plain = fast;
        snap_to_onsets(fast, onsets, frames);
        snap_reference(plain, onsets, frames);
        EXPECT_THAT(fast, ElementsAreArray(plain));
    }
}

}  // namespace
}  // namespace tonewright
