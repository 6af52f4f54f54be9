/*
 * Pins down the two converters between UTF-16 and UTF-8 with literal text. Well-formed text must
 * convert exactly both ways, and lone surrogates must survive the trip to bytes and back.
 * Ill-formed bytes are checked in the decoding direction alone, since U+FFFD no longer tells which
 * byte it replaced.
 */
#include "wide_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tonewright {
namespace {

TEST(WideText, WellFormedTextRoundTrips) {
    struct Case {
        const char* name;
        std::u16string utf16;
        std::string utf8;
    };
    const Case cases[] = {
        {"empty", u"", ""},
        {"ASCII", u"take 1.mp3", "take 1.mp3"},
        {"two bytes", u"caf\u00E9", "caf\xC3\xA9"},
        {"three bytes", u"\u65E5\u672C", "\xE6\x97\xA5\xE6\x9C\xAC"},
        {"last of three bytes", u"\uFFFF", "\xEF\xBF\xBF"},
        {"a pair", u"\U0001F3B5", "\xF0\x9F\x8E\xB5"},
        {"highest", u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8_from_utf16(c.utf16), c.utf8);
        EXPECT_EQ(utf16_from_utf8(c.utf8), c.utf16);
    }
}

// Windows file names may hold surrogates without their partner; a name read
// from the system must reach the same file again.
TEST(WideText, LoneSurrogatesKeepTheirThreeByteForm) {
    const std::u16string names[] = {
        u"a\xD800.wav",        // high alone
        u"\xDC00",             // low alone
        u"\xDBFF\xDBFF",       // two highs
        u"\xDC00\xD800",       // low before high: no pair
        u"x\xD83D",            // high at the very end
    };
    for (const std::u16string& name : names) {
        const std::string bytes = utf8_from_utf16(name);
        EXPECT_EQ(utf16_from_utf8(bytes), name);
    }
    // The round trip would also pass if both directions agreed on some other form, so the bytes of
    // the first and last surrogate are fixed here.
    EXPECT_EQ(utf8_from_utf16(u"\xD800"), "\xED\xA0\x80");
    EXPECT_EQ(utf8_from_utf16(u"\xDFFF"), "\xED\xBF\xBF");
}

TEST(WideText, IllFormedBytesBecomeReplacementCharacters) {
    struct Case {
        const char* name;
        std::string utf8;
        std::u16string utf16;
    };
    // Each undecodable byte gives its own U+FFFD: E0 80 AF gives three, not one for the group.
    const Case cases[] = {
        {"stray continuation byte", "a\x80z", u"a\uFFFDz"},
        {"Latin-1 byte", "caf\xE9", u"caf\uFFFD"},
        {"cut sequence at the end", "\xE6\x97", u"\uFFFD\uFFFD"},
        {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"overlong three bytes", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"invalid lead", "\xFF", u"\uFFFD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf16_from_utf8(c.utf8), c.utf16);
    }
}

}  // namespace
}  // namespace tonewright
