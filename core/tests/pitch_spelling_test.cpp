#include "pitch_spelling.hpp"

#include <gtest/gtest.h>

#include <string>

#include "key_signature.hpp"

namespace tonewright {
namespace {

// "C#4", "Bb3", "F##5": the written name of a pitch in a key.
std::string written(std::uint8_t pitch, std::uint8_t tonic, bool major) {
    const SpelledPitch spelled = spell_pitch(pitch, key_spelling(tonic, major));
    std::string text(1, spelled.step);
    if (spelled.alter > 0) text.append(static_cast<std::size_t>(spelled.alter), '#');
    if (spelled.alter < 0) text.append(static_cast<std::size_t>(-spelled.alter), 'b');
    return text + std::to_string(spelled.octave);
}

// The twelve pitch classes from middle C up, as a key writes them.
std::string chromatic_scale(std::uint8_t tonic, bool major) {
    std::string text;
    for (std::uint8_t pitch = 60; pitch < 72; ++pitch) {
        if (!text.empty()) text += ' ';
        text += written(pitch, tonic, major);
    }
    return text;
}

TEST(PitchSpelling, KeysSpellTheirScaleWithTheirSignatureAndTheRestToMatch) {
    struct Case {
        std::uint8_t tonic;
        bool major;
        const char* scale;
    };
    const Case cases[] = {
        {0, true, "C4 C#4 D4 D#4 E4 F4 F#4 G4 G#4 A4 A#4 B4"},
        // Sharp keys: the signature's sharps, sharps for the other black keys.
        {7, true, "C4 C#4 D4 D#4 E4 F4 F#4 G4 G#4 A4 A#4 B4"},
        {6, true, "C4 C#4 D4 D#4 E4 E#4 F#4 G4 G#4 A4 A#4 B4"},
        // Flat keys: the signature's flats, flats for the other black keys.
        {5, true, "C4 Db4 D4 Eb4 E4 F4 Gb4 G4 Ab4 A4 Bb4 B4"},
        {1, true, "C4 Db4 D4 Eb4 E4 F4 Gb4 G4 Ab4 A4 Bb4 B4"},
        // Minor keys add the raised sixth and seventh on their own letters.
        {9, false, "C4 C#4 D4 D#4 E4 F4 F#4 G4 G#4 A4 A#4 B4"},
        {2, false, "C4 C#4 D4 Eb4 E4 F4 Gb4 G4 Ab4 A4 Bb4 B4"},
        {10, false, "C4 Db4 D4 Eb4 E4 F4 Gb4 G4 Ab4 A4 Bb4 B4"},
        {8, false, "C4 C#4 D4 D#4 E4 E#4 F#4 F##4 G#4 A4 A#4 B4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.tonic) + (c.major ? " major" : " minor"));
        EXPECT_EQ(chromatic_scale(c.tonic, c.major), c.scale);
    }
}

TEST(PitchSpelling, TheOctaveBelongsToTheLetter) {
    EXPECT_EQ(written(60, 1, false), "B#3");  // C# minor's leading note on middle C
    EXPECT_EQ(written(71, 6, true), "B4");
    EXPECT_EQ(written(59, 11, true), "B3");
    EXPECT_EQ(written(21, 0, true), "A0");
    EXPECT_EQ(written(127, 0, true), "G9");
    // Below C 0 MusicXML has no octave: an octave (or two) up.
    EXPECT_EQ(written(11, 0, true), "B0");
    EXPECT_EQ(written(0, 1, false), "B#0");
}

TEST(KeySignature, MinorKeysTakeTheSignatureOfTheirRelativeMajor) {
    EXPECT_EQ(key_signature_fifths(0, true), 0);
    EXPECT_EQ(key_signature_fifths(6, true), 6);
    EXPECT_EQ(key_signature_fifths(1, true), -5);
    EXPECT_EQ(key_signature_fifths(9, false), 0);
    EXPECT_EQ(key_signature_fifths(1, false), 4);
    EXPECT_EQ(key_signature_fifths(2, false), -1);
    EXPECT_EQ(key_signature_fifths(14, true), 2);  // taken modulo 12
}

}  // namespace
}  // namespace tonewright
