// The program entry: chooses the run mode and turns its outcome into the exit
// status. Only this file ends the process.

#include <cstdint>
#include <iostream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "batch.hpp"
#include "command_line.hpp"
#include "command_line_options.hpp"
#include "console.hpp"
#include "convert.hpp"
#include "exit_status.hpp"
#include "inputs.hpp"
#include "interactive.hpp"
#include "program.hpp"
#include "thread_setting.hpp"

namespace {

using namespace tonewright;

int status_code(ExitStatus status) { return static_cast<int>(status); }

int run_interactive_mode(RunSettings settings, std::uint32_t threads) {
    settings.threads = threads;
    run_interactive(std::cin, std::cout, stdin_is_terminal(), settings, convert_file);
    return status_code(ExitStatus::success);
}

int run_with_arguments(const std::vector<std::string>& args, std::uint32_t threads) {
    const bool own_console = has_own_console();
    ParseResult parsed = parse_args(
        args, own_console ? WithoutInputs::ask_for_paths : WithoutInputs::usage_error);
    if (std::holds_alternative<ShowHelp>(parsed)) {
        std::cout << help_text();
        return status_code(ExitStatus::success);
    }
    if (std::holds_alternative<ShowVersion>(parsed)) {
        std::cout << version_line();
        return status_code(ExitStatus::success);
    }
    if (const auto* error = std::get_if<UsageError>(&parsed)) {
        std::cerr << error_line(error->message) << "Try Tonewright.exe --help\n";
        return status_code(ExitStatus::usage);
    }
    if (auto* interactive = std::get_if<InteractiveRun>(&parsed)) {
        return run_interactive_mode(std::move(interactive->settings), threads);
    }
    RunSettings& settings = std::get<RunSettings>(parsed);
    settings.threads = threads;
    auto collected = collect_inputs(settings, std::cerr, std::cout, std::cin, own_console);
    if (const auto* status = std::get_if<ExitStatus>(&collected)) return status_code(*status);
    settings.inputs = std::move(std::get<std::vector<std::filesystem::path>>(collected));
    return status_code(
        run_batch(settings, std::cout, std::cerr, std::cin, own_console, convert_file));
}

}  // namespace

int main(int argc, char** argv) {
    connect_standard_streams();
    const std::vector<std::string> args = program_arguments(argc, argv);
    // Read once for the whole run: every file of it gets the same count.
    const std::uint32_t threads = thread_count_from_environment();
    if (args.empty()) {
        // A window of its own (a double-click) asks for paths; a run from a
        // shell without arguments is a usage mistake.
        if (has_own_console()) return run_interactive_mode(RunSettings{}, threads);
        std::cout << help_text();
        return status_code(ExitStatus::usage);
    }
    return run_with_arguments(args, threads);
}
