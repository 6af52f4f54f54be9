/*
 * Checks parse_thread_count against a table of texts: plain decimal digits from 1 up to 4294967295
 * give their value, and the other texts give 0.
 */
#include "thread_setting.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tonewright {
namespace {

TEST(ThreadSetting, OnlyAPositiveWholeNumberCounts) {
    struct Case {
        std::string text;
        std::uint32_t count;
    };
    // The last row passes an explicit length, since a plain literal would end at its zero byte and
    // test "2" instead.
    const Case cases[] = {
        {"1", 1},           {"2", 2},          {"16", 16},         {"007", 7},
        {"4294967295", 4294967295u},
        // Everything else leaves the choice to the core.
        {"", 0},            {"0", 0},          {"00", 0},          {"-2", 0},
        {"+2", 0},          {" 2", 0},         {"2 ", 0},          {"2.0", 0},
        {"1e3", 0},         {"0x10", 0},       {"two", 0},         {"4294967296", 0},
        {"99999999999999999999", 0},           {std::string("2\0", 2), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\"");
        EXPECT_EQ(parse_thread_count(c.text), c.count);
    }
}

}  // namespace
}  // namespace tonewright
