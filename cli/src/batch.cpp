#include "batch.hpp"

#include <chrono>
#include <cstddef>
#include <istream>
#include <ostream>

#include "console.hpp"
#include "elapsed.hpp"
#include "output_file.hpp"
#include "program.hpp"
#include "tonewright/fixed_text.hpp"

namespace tonewright {

ExitStatus run_batch(const RunSettings& settings, std::ostream& out, std::ostream& err,
                     std::istream& in, bool own_console, const FileConverter& convert) {
    const std::size_t count = settings.inputs.size();
    if (count >= 2 && !settings.quiet) out << std::to_string(count) << " files\n";

    const auto start = std::chrono::steady_clock::now();
    std::size_t failed = 0;
    // Each output folder is flushed once, after the last file, not after each.
    FolderFlushes folder_flushes;
    for (const std::filesystem::path& input : settings.inputs) {
        const std::optional<std::string> error = convert(input, settings, out);
        if (error) {
            // Flush first so that, on a shared console, the error line shows
            // after the lines of the file it belongs to.
            out.flush();
            err << error_line(*error);
            err.flush();
            ++failed;
        }
    }
    // Before the totals: what they count as converted is on the disk.
    folder_flushes.flush();

    if (!settings.quiet) {
        if (count >= 2) {
            const float seconds = elapsed_seconds(start, std::chrono::steady_clock::now());
            out << '\n'
                << std::to_string(count - failed) << " of " << std::to_string(count)
                << " converted in " << format_fixed(seconds, 1) << "s\n";
        }
        if (failed < count) out << "No network was used.\n";
    }
    out.flush();

    if (own_console) wait_for_enter(out, in);
    return failed > 0 ? ExitStatus::failure : ExitStatus::success;
}

}  // namespace tonewright
