#include "precise/precise_notes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <vector>

namespace tonewright {
namespace {

constexpr float hop = 0.01f;

// Frames of one pitch whose salience follows `curve` (0: not found), beside a
// steady pitch 40 of salience 1 that sets the clip's loudest level; the
// spectrum's flux peaks in the frames `onsets` lists.
SpectralFrames frames_of(std::uint8_t pitch, const std::vector<float>& curve,
                         const std::vector<std::size_t>& onsets = {}) {
    SpectralFrames frames;
    frames.hop_seconds = hop;
    frames.frame_rate = 1.0f / hop;
    frames.time_offset = 0.05f;
    for (std::size_t f = 0; f < curve.size(); ++f) {
        const bool onset = std::find(onsets.begin(), onsets.end(), f) != onsets.end();
        FrameAnalysis frame{{{40, 1.0f}}, 0.1f, onset ? 1.0f : 0.01f};
        if (curve[f] > 0.0f) frame.pitches.push_back(FramePitch{pitch, curve[f]});
        frames.push_back(frame);
    }
    return frames;
}

std::vector<Note> notes_of_pitch(const std::vector<Note>& notes, std::uint8_t pitch) {
    std::vector<Note> found;
    for (const Note& note : notes) {
        if (note.pitch == pitch) found.push_back(note);
    }
    return found;
}

// One note per entry of `starts`, given as frame indices.
struct Case {
    const char* what;
    std::vector<float> curve;
    std::vector<int> starts;
    std::vector<std::size_t> onsets = {};
};

TEST(PreciseNotes, FollowsEachPitchOnItsOwn) {
    const std::vector<float> held(20, 0.8f);
    std::vector<float> restruck = {0.2f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.35f, 0.32f,
                                   0.5f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.35f, 0.3f};
    // An organ or a bowed note sustains: struck again, it dips only a little.
    const std::vector<float> sustained = {0.2f, 0.8f,  0.8f,  0.8f, 0.75f, 0.7f, 0.65f, 0.6f,
                                          0.6f, 0.85f, 0.85f, 0.8f, 0.8f,  0.8f, 0.8f,  0.8f};
    // A ringing string struck again: the window fills with the new stroke
    // over some frames, so the salience climbs no faster than a swell.
    std::vector<float> ringing = {0.2f,  0.8f, 0.8f,  0.78f, 0.74f, 0.7f,  0.66f,
                                  0.62f, 0.6f, 0.66f, 0.72f, 0.8f,  0.84f, 0.84f};
    ringing.resize(20, 0.82f);
    // Struck again while it decays: the climb passes the level it had sunk
    // from before it is far above its valley.
    std::vector<float> decaying = {0.2f,  0.8f,  0.78f, 0.75f, 0.72f, 0.7f, 0.68f,
                                   0.66f, 0.82f, 0.9f,  0.95f, 0.95f, 0.95f};
    // Struck again as it decays, climbing too gently for the valley rule: its
    // lowest point comes just before the onset of the new attack.
    const std::vector<float> replucked = {0.2f, 0.8f, 0.7f,  0.65f, 0.6f,  0.55f, 0.5f, 0.47f,
                                          0.5f, 0.6f, 0.64f, 0.68f, 0.72f, 0.74f, 0.74f};
    std::vector<float> wobbling = {0.2f, 0.8f, 0.7f, 0.6f, 0.65f, 0.55f, 0.6f, 0.5f, 0.55f, 0.5f};
    const std::vector<float> swelling = {0.8f,  0.7f,  0.6f,  0.5f,  0.4f,  0.3f,  0.25f,
                                         0.28f, 0.32f, 0.36f, 0.41f, 0.46f, 0.52f, 0.6f};
    const std::vector<float> soft_attack = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.25f, 0.35f,
                                            0.5f, 0.8f, 0.8f, 0.8f, 0.8f, 0.8f};
    // A pad's slow attack, hidden by the notes around it until it is loud.
    std::vector<float> hidden_attack(10, 0.0f);
    hidden_attack.resize(20, 0.8f);
    std::vector<float> late_attack(12, 0.0f);
    late_attack.insert(late_attack.end(), soft_attack.begin(), soft_attack.end());
    std::vector<float> short_gap = held;
    short_gap[8] = short_gap[9] = 0.0f;
    std::vector<float> long_gap = held;
    long_gap[8] = long_gap[9] = long_gap[10] = 0.0f;
    // A held voice of a dense chord can drop out of the search for a while.
    std::vector<float> lost_in_a_chord(60, 0.8f);
    std::fill(lost_in_a_chord.begin() + 10, lost_in_a_chord.begin() + 40, 0.0f);
    const Case cases[] = {
        {"a held note", held, {0}},
        {"a note struck again while it sounds", restruck, {1, 9}, {9}},
        {"a rise without an onset is the same note", restruck, {1}},
        {"a sustained note struck again after a shallow dip", sustained, {1, 9}, {9}},
        {"a string struck again climbs slowly from an onset", ringing, {1, 9}, {6}},
        {"a slow climb begun before an onset is the same note", ringing, {1}, {11}},
        {"a note struck again while it decays", decaying, {1, 8}, {7}},
        {"a gentle climb from just before an onset is a new note", replucked, {1, 9}, {9}},
        {"the same climb without an onset is the same note", replucked, {1}},
        {"a wobble is no new note", wobbling, {1}},
        {"a slow swell at an onset is no new note", swelling, {0}, {10}},
        {"a soft attack starts just after its onset", soft_attack, {5}, {2}},
        {"an onset long before the attack is not its start", late_attack, {20}, {3}},
        // Half a window is 5 frames here.
        {"a note first heard loud from nothing began half a window before", hidden_attack, {5}},
        {"with an onset at its first frame it starts there", hidden_attack, {10}, {10}},
        {"two missing frames are bridged", short_gap, {0}},
        {"a longer gap is bridged if nothing is struck", long_gap, {0}},
        {"a held voice lost in a chord for a while is the same note", lost_in_a_chord, {0}},
        {"a longer gap with an onset after it ends the note", long_gap, {0, 11}, {11}},
        // The next note starts from that onset, and the first ends there.
        {"a longer gap with an onset just before it ends the note", long_gap, {0, 8}, {5}},
        {"a single frame is no note", {0.8f}, {}},
        {"a flicker shorter than the shortest note and half a window is no note",
         std::vector<float>(6, 0.8f),
         {}},
        {"a pitch seen that long is a note", std::vector<float>(7, 0.8f), {0}},
        {"a loud flicker just after an onset is a staccato note",
         {0.0f, 0.0f, 0.0f, 0.8f, 0.8f, 0.8f},
         {3},
         {2}},
        {"a softer one is not", {0.0f, 0.0f, 0.0f, 0.5f, 0.5f, 0.5f}, {}, {2}},
        {"a pitch far below the loudest is no note", std::vector<float>(20, 0.05f), {}},
        // Above the hold level throughout, but at the onset level only once.
        {"a pitch that reaches the onset level once and hovers below is no note",
         {0.3f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f},
         {}},
        {"one heard near the onset level as long as the shortest note is a note",
         {0.3f, 0.29f, 0.29f, 0.29f, 0.29f, 0.29f, 0.29f, 0.25f, 0.25f, 0.25f},
         {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SpectralFrames frames = frames_of(60, c.curve, c.onsets);
        const std::vector<Note> notes =
            notes_of_pitch(build_notes_precise(frames, 0.02f, 0.5f), 60);
        ASSERT_EQ(notes.size(), c.starts.size());
        for (std::size_t i = 0; i < notes.size(); ++i) {
            EXPECT_FLOAT_EQ(notes[i].start, static_cast<float>(c.starts[i]) * hop + 0.05f);
            if (i > 0) {
                EXPECT_LE(notes[i - 1].start + notes[i - 1].duration, notes[i].start);
            }
        }
    }
}

// The search can hear a new note first as its octave, twelfth or double
// octave, and the right pitch only later: the note starts with the sound.
TEST(PreciseNotes, ANoteFirstHeardAsARelatedPitchStartsWithIt) {
    struct Related {
        const char* what;
        std::uint8_t first_heard;      // frames 2 on, before pitch 60
        std::uint32_t first_heard_to;  // its last frame
        std::vector<std::size_t> onsets;
        int start;  // frame of the start of pitch 60, which is seen from frame 21 on
    };
    // Heard from nothing at full level and with no onset near, a note of its
    // own began half a window (5 frames) before the search heard it.
    constexpr int own_start = 21 - 5;
    const Related cases[] = {
        {"an octave above", 72, 20, {2}, 2},
        {"a twelfth above", 79, 20, {2}, 2},
        {"an octave below", 48, 22, {2}, 2},
        {"with an onset of its own it starts there", 72, 20, {2, 21}, 21},
        {"a fifth is another note", 67, 20, {2}, own_start},
        {"a related note that ended long before is another note", 72, 10, {2}, own_start},
    };
    for (const Related& c : cases) {
        SCOPED_TRACE(c.what);
        SpectralFrames frames;
        frames.hop_seconds = hop;
        frames.frame_rate = 1.0f / hop;
        frames.time_offset = 0.05f;
        for (std::size_t f = 0; f < 40; ++f) {
            const bool onset = std::find(c.onsets.begin(), c.onsets.end(), f) != c.onsets.end();
            FrameAnalysis frame{{{40, 1.0f}}, 0.1f, onset ? 1.0f : 0.01f};
            if (f >= 2 && f <= c.first_heard_to) frame.pitches.push_back({c.first_heard, 0.8f});
            if (f >= 21) frame.pitches.push_back({60, 0.8f});
            frames.push_back(frame);
        }
        const std::vector<Note> notes =
            notes_of_pitch(build_notes_precise(frames, 0.02f, 0.5f), 60);
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_FLOAT_EQ(notes[0].start, static_cast<float>(c.start) * hop + 0.05f);
        EXPECT_FLOAT_EQ(notes[0].start + notes[0].duration, 40 * hop + 0.05f - 0.075f);
    }
}

// The last frame that sees a note is centred half a window after its end,
// and ringing keeps it in sight for a quarter window more.
TEST(PreciseNotes, NoteEndsThreeQuartersOfAWindowBeforeItsLastFrame) {
    const std::vector<Note> notes = notes_of_pitch(
        build_notes_precise(frames_of(60, std::vector<float>(10, 0.8f)), 0.02f, 0.5f), 60);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_FLOAT_EQ(notes[0].duration, 10 * hop - 0.075f);
}

TEST(PreciseNotes, ShortestNoteAndSensitivityApply) {
    const SpectralFrames frames = frames_of(60, std::vector<float>(8, 0.2f));
    EXPECT_EQ(notes_of_pitch(build_notes_precise(frames, 0.02f, 0.0f), 60).size(), 1u);
    EXPECT_TRUE(notes_of_pitch(build_notes_precise(frames, 0.02f, 1.0f), 60).empty());
    EXPECT_TRUE(notes_of_pitch(build_notes_precise(frames, 0.1f, 0.0f), 60).empty());
}

TEST(PreciseNotes, NoPitchesNoNotes) {
    SpectralFrames frames;
    frames.hop_seconds = hop;
    for (int f = 0; f < 5; ++f) frames.push_back(FrameAnalysis{{}, 0.1f, 0.0f});
    EXPECT_TRUE(build_notes_precise(frames, 0.02f, 0.5f).empty());
}

TEST(PreciseNotes, NotesOfOnePitchOnOneStartMerge) {
    std::vector<Note> notes = {
        {1.0f, 0.2f, 60, 70}, {1.0f, 0.5f, 60, 50}, {1.0f, 0.3f, 64, 80}, {1.5f, 0.1f, 60, 40}};
    merge_same_starts(notes);
    EXPECT_EQ(notes, (std::vector<Note>{
                         {1.0f, 0.5f, 60, 70}, {1.0f, 0.3f, 64, 80}, {1.5f, 0.1f, 60, 40}}));
}

TrackedNote tracked_note(std::uint8_t pitch, std::uint32_t first, std::uint32_t last, float peak) {
    return TrackedNote{Note{static_cast<float>(first) * hop, 0.1f, pitch, 80}, peak, first, last};
}

// A lower note sounding at an upper note's start hides it only at a harmonic
// interval, only near its start, and only while the upper note is the weaker.
TEST(PreciseNotes, PartialsOfLowerNotesAreDropped) {
    struct PartialCase {
        const char* what;
        TrackedNote lower;
        TrackedNote upper;
        bool dropped;
    };
    const PartialCase cases[] = {
        {"an octave above, weaker", tracked_note(48, 10, 50, 1.0f), tracked_note(60, 10, 40, 0.5f),
         true},
        {"the eighth harmonic", tracked_note(24, 10, 50, 1.0f), tracked_note(60, 10, 40, 0.5f),
         true},
        {"a fifth above is no harmonic", tracked_note(53, 10, 50, 1.0f),
         tracked_note(60, 10, 40, 0.5f), false},
        {"as strong as 0.8 of the lower note", tracked_note(48, 10, 50, 1.0f),
         tracked_note(60, 10, 40, 0.8f), false},
        {"the lower note starts two frames later", tracked_note(48, 12, 50, 1.0f),
         tracked_note(60, 10, 40, 0.5f), true},
        {"the lower note starts three frames later", tracked_note(48, 13, 50, 1.0f),
         tracked_note(60, 10, 40, 0.5f), false},
        {"the lower note ends at the upper start", tracked_note(48, 0, 10, 1.0f),
         tracked_note(60, 10, 40, 0.5f), true},
        {"the lower note ended before", tracked_note(48, 0, 9, 1.0f),
         tracked_note(60, 10, 40, 0.5f), false},
    };
    for (const PartialCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Note> kept = drop_partial_notes({c.lower, c.upper});
        ASSERT_EQ(kept.size(), c.dropped ? 1u : 2u);
        EXPECT_EQ(kept[0].pitch, c.lower.note.pitch);
    }
}

TEST(PreciseNotes, TheThumpUnderAnAttackIsDropped) {
    struct ThumpCase {
        const char* what;
        TrackedNote lower;
        bool dropped;
    };
    // Under a bass note of frames 10 to 46 with a peak of 1.
    const TrackedNote upper = tracked_note(50, 10, 46, 1.0f);
    const ThumpCase cases[] = {
        {"an octave below, weak and short", tracked_note(38, 10, 21, 0.55f), true},
        {"a twelfth below", tracked_note(31, 11, 21, 0.55f), true},
        {"a doubling that lasts", tracked_note(38, 10, 40, 0.55f), false},
        {"strong enough to be played", tracked_note(38, 10, 21, 0.7f), false},
        {"starting after the attack", tracked_note(38, 14, 25, 0.55f), false},
        {"a fifth below is no thump", tracked_note(43, 10, 21, 0.55f), false},
    };
    for (const ThumpCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Note> kept = drop_partial_notes({c.lower, upper});
        ASSERT_EQ(kept.size(), c.dropped ? 1u : 2u);
        EXPECT_EQ(kept.back().pitch, upper.note.pitch);
    }
}

// The partial and thump drops look only at the notes near each start; on
// random notes (non-overlapping per pitch, as the tracker makes them, with
// shared starts and equal peaks) they keep exactly what comparing every pair
// keeps.
TEST(PreciseNotes, PartialDropMatchesEveryPairCompared) {
    const auto plain = [](const std::vector<TrackedNote>& tracked) {
        constexpr int intervals[] = {12, 19, 24, 28, 31, 34, 36};
        std::vector<Note> kept;
        for (const TrackedNote& upper : tracked) {
            bool partial = false;
            for (const TrackedNote& lower : tracked) {
                const int interval = upper.note.pitch - lower.note.pitch;
                partial = partial || (std::find(std::begin(intervals), std::end(intervals),
                                                interval) != std::end(intervals) &&
                                      lower.first <= upper.first + 2 && lower.last >= upper.first &&
                                      upper.peak < 0.8f * lower.peak);
            }
            // The same note as the lower one: the thump under an attack.
            for (const TrackedNote& above : tracked) {
                const int interval = above.note.pitch - upper.note.pitch;
                partial =
                    partial || ((interval == 12 || interval == 19) &&
                                above.first <= upper.first + 2 && upper.first <= above.first + 2 &&
                                2 * (upper.last - upper.first) < above.last - above.first &&
                                upper.peak < 0.6f * above.peak);
            }
            if (!partial) kept.push_back(upper.note);
        }
        return kept;
    };
    std::mt19937 generator(29);
    std::uniform_int_distribution<int> gap(0, 6);
    std::uniform_int_distribution<int> length(0, 12);
    std::uniform_int_distribution<int> level(1, 5);
    for (int round = 0; round < 50; ++round) {
        std::vector<TrackedNote> tracked;
        // Pitches ascending, as the tracker goes, each a run of notes in time.
        for (std::uint8_t pitch : {std::uint8_t{24}, std::uint8_t{36}, std::uint8_t{43},
                                   std::uint8_t{48}, std::uint8_t{55}, std::uint8_t{60},
                                   std::uint8_t{64}, std::uint8_t{67}, std::uint8_t{72}}) {
            std::uint32_t frame = static_cast<std::uint32_t>(gap(generator));
            for (int i = 0; i < 20; ++i) {
                const auto last = frame + static_cast<std::uint32_t>(length(generator));
                tracked.push_back(
                    tracked_note(pitch, frame, last, 0.25f * static_cast<float>(level(generator))));
                frame = last + 1 + static_cast<std::uint32_t>(gap(generator));
            }
        }
        const std::vector<Note> want = plain(tracked);
        const std::vector<Note> got = drop_partial_notes(tracked);
        ASSERT_EQ(got.size(), want.size()) << "round " << round;
        EXPECT_LT(want.size(), tracked.size());
        for (std::size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(got[i].pitch, want[i].pitch);
            EXPECT_EQ(got[i].start, want[i].start);
        }
    }
}

}  // namespace
}  // namespace tonewright
