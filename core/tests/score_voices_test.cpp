#include "score_voices.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tonewright {
namespace {

ScoreNote note(std::uint32_t start, std::uint32_t end, std::uint8_t pitch) {
    return {start, end, pitch, 80};
}

TEST(AssignVoices, NotesOfOneLengthMakeChordsOfOneVoice) {
    const std::vector<ScoreNote> notes = {note(0, 4, 60), note(0, 4, 64), note(0, 4, 67),
                                          note(4, 8, 62), note(8, 12, 64)};
    const StaffVoices voices = assign_voices(notes);
    EXPECT_EQ(voices.first,
              (std::vector<Chord>{{0, 4, {60, 64, 67}}, {4, 8, {62}}, {8, 12, {64}}}));
    EXPECT_TRUE(voices.second.empty());
}

TEST(AssignVoices, OverlappingLengthsGoToTwoVoices) {
    // A held chord under a moving melody: the melody (with the highest note)
    // is the first voice, the chord the second.
    const std::vector<ScoreNote> notes = {note(0, 16, 60), note(0, 16, 64), note(0, 4, 72),
                                          note(4, 8, 71), note(8, 16, 69)};
    const StaffVoices voices = assign_voices(notes);
    EXPECT_EQ(voices.first, (std::vector<Chord>{{0, 4, {72}}, {4, 8, {71}}, {8, 16, {69}}}));
    EXPECT_EQ(voices.second, (std::vector<Chord>{{0, 16, {60, 64}}}));
}

TEST(AssignVoices, ANoteStartingUnderAHeldOneTakesTheFreeVoice) {
    const std::vector<ScoreNote> notes = {note(0, 8, 72), note(2, 4, 60), note(4, 6, 62)};
    const StaffVoices voices = assign_voices(notes);
    EXPECT_EQ(voices.first, (std::vector<Chord>{{0, 8, {72}}}));
    EXPECT_EQ(voices.second, (std::vector<Chord>{{2, 4, {60}}, {4, 6, {62}}}));
}

TEST(AssignVoices, CutsLegatoOverlapsAndTheSoonerVoiceWhenBothAreBusy) {
    // 0..5 overlaps the next start by one sixteenth: played legato, cut.
    const StaffVoices legato =
        assign_voices(std::vector<ScoreNote>{note(0, 5, 64), note(4, 8, 65)});
    EXPECT_EQ(legato.first, (std::vector<Chord>{{0, 4, {64}}, {4, 8, {65}}}));
    EXPECT_TRUE(legato.second.empty());

    // Both voices sound at 4; the second ends sooner (8 before 16) and is cut.
    const std::vector<ScoreNote> notes = {note(0, 16, 72), note(2, 8, 60), note(4, 6, 65)};
    const StaffVoices busy = assign_voices(notes);
    EXPECT_EQ(busy.first, (std::vector<Chord>{{0, 16, {72}}}));
    EXPECT_EQ(busy.second, (std::vector<Chord>{{2, 4, {60}}, {4, 6, {65}}}));
}

TEST(AssignVoices, HoldsAChordOverARestOfOneSixteenthOnly) {
    const std::vector<ScoreNote> notes = {note(0, 1, 72), note(2, 3, 74), note(5, 6, 76),
                                          note(6, 7, 77)};
    const StaffVoices voices = assign_voices(notes);
    EXPECT_EQ(voices.first,
              (std::vector<Chord>{{0, 2, {72}}, {2, 3, {74}}, {5, 6, {76}}, {6, 7, {77}}}));
}

TEST(AssignVoices, AThirdLengthJoinsTheSecondVoicesChord) {
    // Three lengths at one start: the second voice takes both lower notes
    // with the length of the higher of them.
    const std::vector<ScoreNote> notes = {note(0, 2, 72), note(0, 8, 64), note(0, 4, 60)};
    const StaffVoices voices = assign_voices(notes);
    EXPECT_EQ(voices.first, (std::vector<Chord>{{0, 2, {72}}}));
    EXPECT_EQ(voices.second, (std::vector<Chord>{{0, 8, {60, 64}}}));
}

TEST(AssignVoices, APitchTwiceAtOneStartIsWrittenOnceWithTheLaterEnd) {
    const std::vector<ScoreNote> notes = {note(0, 4, 60), note(0, 8, 60)};
    const StaffVoices voices = assign_voices(notes);
    EXPECT_EQ(voices.first, (std::vector<Chord>{{0, 8, {60}}}));
    EXPECT_TRUE(voices.second.empty());
}

TEST(AssignVoices, NoNotesNoChords) {
    const StaffVoices voices = assign_voices({});
    EXPECT_TRUE(voices.first.empty());
    EXPECT_TRUE(voices.second.empty());
}

}  // namespace
}  // namespace tonewright
