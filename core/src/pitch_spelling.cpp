#include "pitch_spelling.hpp"

#include "key_signature.hpp"

namespace tonewright {
namespace {

constexpr std::array<char, 7> letters = {'C', 'D', 'E', 'F', 'G', 'A', 'B'};
constexpr std::array<std::uint8_t, 7> natural_pitch_class = {0, 2, 4, 5, 7, 9, 11};

// The order in which a signature adds sharps (F C G D A E B, as letter
// indices); flats come in the reverse order (B E A D G C F).
constexpr std::array<std::uint8_t, 7> sharp_order = {3, 0, 4, 1, 5, 2, 6};

constexpr std::uint8_t raised_sixth = 9;     // semitones above a minor tonic
constexpr std::uint8_t raised_seventh = 11;  // the leading note

int pitch_class_of(std::uint8_t letter, int alter) {
    return ((natural_pitch_class[letter] + alter) % 12 + 12) % 12;
}

}  // namespace

KeySpelling key_spelling(std::uint8_t tonic, bool major) {
    const int fifths = key_signature_fifths(tonic, major);
    std::array<int, 7> signature{};  // the alteration of each letter
    for (int i = 0; i < fifths; ++i) signature[sharp_order[i]] = 1;
    for (int i = 0; i < -fifths; ++i) signature[sharp_order[6 - i]] = -1;

    std::array<bool, 12> named{};
    KeySpelling key{};
    const auto name = [&](int pitch_class, std::uint8_t letter, int alter) {
        if (named[pitch_class]) return;
        named[pitch_class] = true;
        key.names[pitch_class] = {letter, static_cast<std::int8_t>(alter)};
    };
    for (std::uint8_t letter = 0; letter < 7; ++letter) {
        name(pitch_class_of(letter, signature[letter]), letter, signature[letter]);
    }
    if (!major) {
        // The tonic is a note of the signature; its sixth and seventh letters,
        // raised by a semitone, are the melodic and harmonic minor's notes.
        const int tonic_class = tonic % 12;
        const std::uint8_t tonic_letter = key.names[tonic_class].letter;
        for (const std::uint8_t degree : {raised_sixth, raised_seventh}) {
            const auto letter =
                static_cast<std::uint8_t>((tonic_letter + (degree == raised_sixth ? 5 : 6)) % 7);
            name((tonic_class + degree) % 12, letter, signature[letter] + 1);
        }
    }
    for (std::uint8_t letter = 0; letter < 7; ++letter) {
        name(natural_pitch_class[letter], letter, 0);
    }
    // What is left are black keys: a sharp on the letter below, or a flat on
    // the letter above.
    for (int pitch_class = 0; pitch_class < 12; ++pitch_class) {
        if (named[pitch_class]) continue;
        for (std::uint8_t letter = 0; letter < 7; ++letter) {
            if (fifths >= 0 && natural_pitch_class[letter] == pitch_class - 1)
                name(pitch_class, letter, 1);
            if (fifths < 0 && natural_pitch_class[letter] == pitch_class + 1)
                name(pitch_class, letter, -1);
        }
    }
    return key;
}

SpelledPitch spell_pitch(std::uint8_t pitch, const KeySpelling& key) {
    const KeySpelling::Name name = key.names[pitch % 12];
    // The octave belongs to the letter: B-sharp 3 sounds as C 4, C-flat 5 as B 4.
    int natural = pitch - name.alter;
    while (natural < 12) natural += 12;
    return {letters[name.letter], name.alter, static_cast<std::int8_t>(natural / 12 - 1)};
}

}  // namespace tonewright
