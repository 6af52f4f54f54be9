#include "console.hpp"

#include <gtest/gtest.h>

#include <iterator>
#include <sstream>
#include <string>

namespace tonewright {
namespace {

/// Records whether the stream was flushed.
class FlushCountingBuffer : public std::stringbuf {
public:
    int flushes = 0;

protected:
    int sync() override {
        ++flushes;
        return std::stringbuf::sync();
    }
};

TEST(Console, WaitForEnterPromptsAndConsumesOneLine) {
    struct Case {
        std::string input;
        std::string left_over;
    };
    const Case cases[] = {
        {"\nnext\n", "next\n"},
        {"anything typed\nnext\n", "next\n"},
        {"no line break", ""},
        {"", ""},  // end of input returns at once
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("[" + c.input + "]");
        FlushCountingBuffer buffer;
        std::ostream out(&buffer);
        std::istringstream in(c.input);
        wait_for_enter(out, in);
        EXPECT_EQ(buffer.str(), "\nPress Enter to close.");
        EXPECT_GE(buffer.flushes, 1);
        std::string rest(std::istreambuf_iterator<char>(in), {});
        EXPECT_EQ(rest, c.left_over);
    }
}

// What a Cygwin or MSYS terminal hands a program as standard input; Wine
// has no such terminals, so the names are checked here.
TEST(Console, PseudoTerminalPipeNames) {
    struct Case {
        std::u16string name;
        bool terminal;
    };
    const Case cases[] = {
        {u"\\msys-1888ae32e00d56aa-pty0-from-master", true},
        {u"\\cygwin-e022582115c10879-pty12-to-master", true},
        {u"\\msys-dd50a72ab4668b33-pty3-from-master-nat", false},
        {u"\\msys-1888ae32e00d56aa-pipe-0x13", false},
        {u"\\cygwin--pty0-from-master", false},
        {u"\\msys-abc-ptyx-from-master", false},
        {u"msys-1888ae32e00d56aa-pty0-from-master", false},
        {u"\\Device\\NamedPipe\\anonymous", false},
        {u"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
        EXPECT_EQ(is_pseudo_terminal_pipe_name(c.name), c.terminal);
    }
}

}  // namespace
}  // namespace tonewright
