/*
 * Holds a window open until a line arrives, and matches pipe names by consuming a shrinking view
 * from the front, piece by piece.
 */
#include <istream>
#include <ostream>
#include <string>

#include "console.hpp"

namespace tonewright {

void wait_for_enter(std::ostream& out, std::istream& in) {
    out << "\nPress Enter to close.";
    // The prompt has no line break, so it could stay buffered while getline blocks.
    out.flush();
    std::string line;
    std::getline(in, line);
}

bool is_pseudo_terminal_pipe_name(std::u16string_view name) {
    // "\" then "cygwin-" or "msys-", the installation's key in hex, "-pty",
    // the terminal's number, then "-from-master" or "-to-master".
    std::u16string_view rest = name;
    if (rest.starts_with(u"\\cygwin-")) {
        rest.remove_prefix(8);
    } else if (rest.starts_with(u"\\msys-")) {
        rest.remove_prefix(6);
    } else {
        return false;
    }
    const auto is_hex = [](char16_t c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    };
    std::size_t digits = 0;
    while (digits < rest.size() && is_hex(rest[digits])) ++digits;
    // An empty key fails: "\msys--pty0-to-master" leaves "-pty0-to-master" here, with no digit
    // counted.
    if (digits == 0) return false;
    rest.remove_prefix(digits);
    if (!rest.starts_with(u"-pty")) return false;
    rest.remove_prefix(4);
    digits = 0;
    while (digits < rest.size() && rest[digits] >= u'0' && rest[digits] <= u'9') ++digits;
    if (digits == 0) return false;
    rest.remove_prefix(digits);
    // Equality, unlike the prefix tests above, also rejects text after the suffix.
    return rest == u"-from-master" || rest == u"-to-master";
}

}  // namespace tonewright
