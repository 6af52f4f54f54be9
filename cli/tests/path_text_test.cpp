/*
 * Checks how raw bytes are judged as UTF-8, made printable and turned into the name shown for a
 * path. The first table sends each string through the validity check, the replacement of bad bytes
 * and controls, and a round trip through a path, which must agree with the direct replacement. The
 * second expects either a name or nothing for each path.
 */
#include "path_text.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform_names.hpp"

namespace tonewright {
namespace {

using test_support::ill_formed;

// U+FFFD in UTF-8. Ill-formed input costs one per byte, so E0 80 AF gives three, while a two-byte
// C1 control such as C2 85 is one character and gives one.
const std::string replacement = "\xEF\xBF\xBD";

TEST(PathText, ValidatesAndReplacesIllFormedUtf8AndControls) {
    struct Case {
        const char* name;
        // A std::string so that a row can hold NUL: the "tab, NUL, DEL" row passes its length,
        // since a plain literal would end after the tab.
        std::string bytes;
        // Concerns the encoding alone: a row with a line break is valid although its shown text
        // differs from its bytes.
        bool valid;
        std::string shown;
    };
    const Case cases[] = {
        {"empty", "", true, ""},
        {"ascii", "take 1.mp3", true, "take 1.mp3"},
        {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5", true,
         "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5"},
        {"highest code point", "\xF4\x8F\xBF\xBF", true, "\xF4\x8F\xBF\xBF"},
        {"last before surrogates", "\xED\x9F\xBF", true, "\xED\x9F\xBF"},
        {"lone continuation byte", "a\x80z", false, "a" + replacement + "z"},
        {"byte never used", "\xFF", false, replacement},
        {"overlong two bytes", "\xC0\xAF", false, replacement + replacement},
        {"overlong three bytes", "\xE0\x80\xAF", false, replacement + replacement + replacement},
        {"surrogate", "\xED\xA0\x80", false, replacement + replacement + replacement},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false,
         replacement + replacement + replacement + replacement},
        {"lead byte F5", "\xF5\x80\x80\x80", false,
         replacement + replacement + replacement + replacement},
        {"cut short at the end", "ok\xC3", false, "ok" + replacement},
        {"lead followed by ascii", "\xC3(", false, replacement + "("},
        {"bad byte between good ones", "\xC3\xA9\xFE\xC3\xA9", false,
         "\xC3\xA9" + replacement + "\xC3\xA9"},
        // Control characters are valid text but must not reach a terminal raw.
        {"line break and carriage return", "a\nb\r\nc", true,
         "a" + replacement + "b" + replacement + replacement + "c"},
        {"escape sequence", "\x1B[2J\x1B]0;title\x07x", true,
         replacement + "[2J" + replacement + "]0;title" + replacement + "x"},
        {"tab, NUL, DEL", std::string("\t\0\x7F", 3), true, replacement + replacement + replacement},
        {"C1 controls: next line, CSI, the last", "\xC2\x85\xC2\x9B\xC2\x9F", true,
         replacement + replacement + replacement},
        {"around the controls", " ~\xC2\xA0\xC2\x80", true, " ~\xC2\xA0" + replacement},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_valid_utf8(c.bytes), c.valid);
        EXPECT_EQ(printable_text(c.bytes), c.shown);
        // Must hold for the invalid rows too: the replaced text is itself well-formed.
        EXPECT_TRUE(is_valid_utf8(printable_text(c.bytes)));
        // On Windows the text becomes UTF-16 and back: the same replacements.
        EXPECT_EQ(path_text(path_from_text(c.bytes)), c.shown);
    }
}

TEST(PathText, DisplayNameIsTheValidFileName) {
    struct Case {
        std::string path;
        // Absent when the path has no usable name or the name is ill-formed. std::filesystem
        // reports ".." as the file name of "music/..", so a check for an empty name alone would
        // not cover that row.
        std::optional<std::string> name;
    };
    // Built inside the test body, when ill_formed, defined in another source file, has already
    // been constructed.
    const Case cases[] = {
        {"take.mp3", "take.mp3"},
        {"/music/live/take.mp3", "take.mp3"},
        {"music/\xC3\xA9t\xC3\xA9.flac", "\xC3\xA9t\xC3\xA9.flac"},
        {"music/.wav", ".wav"},
        {"music/..", std::nullopt},
        {"..", std::nullopt},
        {"/", std::nullopt},
        {"", std::nullopt},
        {"music/take" + ill_formed + ".mp3", std::nullopt},
        {"bad" + ill_formed + "/take.mp3", "take.mp3"},  // only the name itself must be text
        {"music/line\nbreak\x1B[0m.mp3", "line" + replacement + "break" + replacement + "[0m.mp3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("[" + c.path + "]");
        EXPECT_EQ(display_name(path_from_text(c.path)), c.name);
    }
}

}  // namespace
}  // namespace tonewright
