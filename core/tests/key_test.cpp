#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "key.hpp"
#include "tonewright/key_names.hpp"

namespace tonewright {
namespace {

struct Weighted {
    std::uint8_t pitch;
    float duration;
    std::uint8_t velocity;
};

std::vector<Note> notes_of(const std::vector<Weighted>& list) {
    std::vector<Note> notes;
    float start = 0.0f;
    for (const Weighted& w : list) {
        notes.push_back(Note{start, w.duration, w.pitch, w.velocity});
        start += 0.5f;
    }
    return notes;
}

// One note of every pitch class, all alike.
std::vector<Weighted> flat(float duration, std::uint8_t velocity) {
    std::vector<Weighted> notes;
    for (std::uint8_t pitch = 60; pitch < 72; ++pitch) notes.push_back({pitch, duration, velocity});
    return notes;
}

TEST(DetectKey, FindsTonicAndModeOfTypicalNoteSets) {
    struct Case {
        const char* name;
        std::vector<Weighted> notes;
        Key expected;
    };
    const Case cases[] = {
        {"no notes", {}, {0, true}},
        {"C E G", {{60, 1.0f, 100}, {64, 1.0f, 100}, {67, 1.0f, 100}}, {0, true}},
        {"A C E", {{57, 1.0f, 100}, {60, 1.0f, 100}, {64, 1.0f, 100}}, {9, false}},
        {"G major scale",
         {{67, 0.5f, 90}, {69, 0.5f, 90}, {71, 0.5f, 90}, {72, 0.5f, 90},
          {74, 0.5f, 90}, {76, 0.5f, 90}, {78, 0.5f, 90}},
         {7, true}},
        {"single C#", {{61, 0.3f, 64}}, {1, true}},
        {"D F# A", {{62, 1.0f, 100}, {66, 1.0f, 100}, {69, 1.0f, 100}}, {2, true}},
        // Pitch classes, not pitches: C E G spread over several octaves.
        {"C E G across octaves", {{36, 1.0f, 100}, {76, 1.0f, 100}, {103, 1.0f, 100}}, {0, true}},
        // A flat histogram has no key of its own, so the tie-break decides: in
        // exact arithmetic every correlation is 0 and the first candidate, C
        // major, stands. In 32-bit the centring leaves one and the same tiny
        // residue in all twelve bins, so each mode correlates alike with every
        // tonic (up to a last bit) and the ties go to the lowest tonic, C. The
        // mode follows the sign of the residue against the profiles, whose
        // fixed means leave them not quite centred: minor for full-velocity
        // one-second notes (residue above 0), major for the softer quarters.
        {"flat, residue above 0", flat(1.0f, 127), {0, false}},
        {"flat, residue below 0", flat(0.25f, 64), {0, true}},
        // Only silent or zero-length notes carry no weight at all.
        {"no weight", {{57, 0.0f, 127}, {64, 1.0f, 0}}, {0, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(detect_key(notes_of(c.notes)), c.expected);
    }
}

// The same four pitch classes give three different keys depending on which
// note weighs most, so both the duration and the velocity must count.
TEST(DetectKey, WeighsNotesByDurationAndVelocity) {
    struct Case {
        const char* name;
        std::vector<Weighted> notes;
        Key expected;
    };
    const Case cases[] = {
        {"equal weights",
         {{60, 1.0f, 127}, {64, 1.0f, 127}, {67, 1.0f, 127}, {57, 1.0f, 127}},
         {0, true}},
        {"long A",
         {{60, 1.0f, 127}, {64, 1.0f, 127}, {67, 1.0f, 127}, {57, 3.0f, 127}},
         {9, false}},
        {"soft C",
         {{60, 1.0f, 20}, {64, 1.0f, 127}, {67, 1.0f, 127}, {57, 1.0f, 127}},
         {4, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(detect_key(notes_of(c.notes)), c.expected);
    }
}

TEST(KeyNames, SharpsOnlyAndTakenModuloTwelve) {
    const char* const names[] = {"C",  "C#", "D",  "D#", "E",  "F",
                                 "F#", "G",  "G#", "A",  "A#", "B"};
    for (std::uint8_t pc = 0; pc < 12; ++pc) {
        SCOPED_TRACE(static_cast<int>(pc));
        EXPECT_EQ(pitch_class_name(pc), names[pc]);
        EXPECT_EQ(pitch_class_name(static_cast<std::uint8_t>(pc + 12)), names[pc]);
    }
    EXPECT_EQ(pitch_class_name(255), "D#");
    EXPECT_EQ(key_text(9, false), "A minor");
    EXPECT_EQ(key_text(1, true), "C# major");
    EXPECT_EQ(key_text(11, true), "B major");
}

}  // namespace
}  // namespace tonewright
