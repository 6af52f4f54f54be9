#include "utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tonewright {
namespace {

// Well-formed and ill-formed text as a whole is the business of path_text_test
// and wide_text_test; here, what the decoder says of one sequence, and where a
// writer may cut.
TEST(Utf8, DecodesOneSequenceAndTellsACutOneFromABadOne) {
    struct Case {
        const char* name;
        std::string bytes;
        char32_t code;
        std::size_t length;
        bool cut_short;
    };
    const Case cases[] = {
        {"ASCII, the rest left alone", "a\xC3", U'a', 1, false},
        {"two bytes", "\xC3\xA9z", U'\u00E9', 2, false},
        {"four bytes", "\xF0\x9F\x8E\xB5", U'\U0001F3B5', 4, false},
        {"lone surrogate in three-byte form", "\xED\xA0\x80", 0xD800, 3, false},
        {"two of three bytes", "\xE2\x82", 0, 0, true},
        {"lead byte alone", "\xF0", 0, 0, true},
        // Cut, but no byte could complete it: ill-formed already.
        {"overlong start", "\xE0\x80", 0, 0, false},
        {"start above U+10FFFF", "\xF4\x90", 0, 0, false},
        {"continuation byte first", "\x80", 0, 0, false},
        {"lead never used", "\xC0\xAF", 0, 0, false},
        {"ASCII where a continuation belongs", "\xE2(\x82", 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Utf8Sequence sequence = decode_utf8(c.bytes);
        EXPECT_EQ(sequence.code, c.code);
        EXPECT_EQ(sequence.length, c.length);
        EXPECT_EQ(sequence.cut_short, c.cut_short);
    }
}

TEST(Utf8, CompletePrefixHoldsBackOnlyASequenceMoreBytesCanFinish) {
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t prefix;
    };
    const Case cases[] = {
        {"empty", "", 0},
        {"whole text", "caf\xC3\xA9", 5},
        {"one of two bytes", "caf\xC3", 3},
        {"two of three bytes", "ab\xE2\x82", 2},
        {"three of four bytes", "\xF0\x9F\x8E", 0},
        {"a whole four-byte sequence", "\xF0\x9F\x8E\xB5", 4},
        // Nothing can make these well-formed: they go out now (and show as
        // U+FFFD) instead of waiting.
        {"byte never used", "ab\xFF", 3},
        {"stray continuation bytes", "\x80\x80\x80", 3},
        {"overlong start", "a\xE0\x80", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(complete_utf8_prefix(c.bytes), c.prefix);
    }
}

}  // namespace
}  // namespace tonewright
