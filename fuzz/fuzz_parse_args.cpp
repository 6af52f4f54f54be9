// Parses arbitrary argument lists: parsing must end in a settings, the
// interactive mode's settings, help, version or a usage message, never in a
// crash.

#include <string>
#include <vector>

#include "fuzz_input.hpp"
#include "command_line_options.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Arguments are separated by NUL bytes, as on a real command line.
    std::vector<std::string> args;
    std::string current;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    if (!current.empty()) args.push_back(current);
    // Both meanings of a run without inputs: from a shell, and in a window of
    // its own.
    (void)tonewright::parse_args(args, tonewright::WithoutInputs::usage_error);
    (void)tonewright::parse_args(args, tonewright::WithoutInputs::ask_for_paths);
    return 0;
}
