#include "convert.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <ostream>
#include <span>
#include <variant>

#include "audio_loader.hpp"
#include "elapsed.hpp"
#include "path_text.hpp"
#include "tonewright/key_names.hpp"
#include "tonewright/numeric.hpp"
#include "tonewright/transcribe.hpp"

namespace tonewright {
namespace {

/// Below this confidence the tracked tempo is marked as a guess.
constexpr float guess_confidence = 0.15f;

/// A tempo range at least this wide (in bpm) is shown as a range.
constexpr float tempo_range_span = 2.0f;

std::string write_error(const std::filesystem::path& path, int error_number) {
    return "cannot write " + path_text(path) + ": " + std::strerror(error_number);
}

}  // namespace

std::filesystem::path with_extension(const std::filesystem::path& path,
                                     std::string_view extension) {
    std::string name = path.filename().native();
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        name += '.';
    } else {
        name.resize(dot + 1);
    }
    name += extension;
    std::filesystem::path result = path;
    result.replace_filename(name);
    return result;
}

std::string duration_text(float seconds) {
    std::uint32_t minutes = trunc_saturating<std::uint32_t>(std::floor(seconds / 60.0f));
    const float rest = seconds - static_cast<float>(minutes) * 60.0f;
    std::string rest_text = format_fixed(rest, 1);
    // Seconds just below a whole minute round up to "60.0"; carry them into the
    // minutes so that 59.96 s reads 1:00.0, not 0:60.0.
    if (rest_text == "60.0" && minutes < std::numeric_limits<std::uint32_t>::max()) {
        ++minutes;
        rest_text = "00.0";
    }
    if (rest_text.size() < 4) rest_text.insert(0, 4 - rest_text.size(), '0');
    return std::to_string(minutes) + ":" + rest_text;
}

std::string information_line(const std::filesystem::path& input, std::size_t sample_count,
                             std::uint32_t sample_rate) {
    const float duration = static_cast<float>(sample_count) / static_cast<float>(sample_rate);
    const float kilohertz = static_cast<float>(sample_rate) / 1000.0f;
    return "  " + display_name(input).value_or("input") + "  " + duration_text(duration) + "  " +
           format_fixed(kilohertz, 1) + " kHz\n";
}

std::string tempo_text(const Analysis& analysis) {
    // A NaN difference fails the comparison and falls back to the single value.
    if (analysis.bpmMax - analysis.bpmMin >= tempo_range_span) {
        const std::size_t changes = analysis.tempo.empty() ? 0 : analysis.tempo.size() - 1;
        return format_fixed(analysis.bpmMin, 0) + "-" + format_fixed(analysis.bpmMax, 0) +
               " bpm, " + std::to_string(changes) + (changes == 1 ? " change" : " changes");
    }
    return format_fixed(analysis.bpm, 0) + " bpm";
}

std::string summary_line(const std::filesystem::path& midi_path, const Analysis& analysis,
                         float analysis_seconds) {
    // NaN is not below the threshold, so it is never marked.
    const bool guessed = analysis.bpmConfidence < guess_confidence;
    return "  -> " + display_name(midi_path).value_or("output.mid") + "  " +
           std::to_string(analysis.notes.size()) + " notes, " +
           key_text(analysis.tonic, analysis.major) + ", " + tempo_text(analysis) +
           (guessed ? ", guessed" : "") + "  (" + format_fixed(analysis_seconds, 2) + "s)\n";
}

namespace {

/// Creates or truncates the file at `path` and writes into it: for targets that
/// must not be replaced (a device such as /dev/null, a pipe) and when no
/// temporary file can be made beside the target.
std::optional<std::string> write_in_place(const std::filesystem::path& path,
                                          std::string_view bytes) {
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return write_error(path, errno);
    const std::size_t written = std::fwrite(bytes.data(), 1, bytes.size(), file);
    int write_errno = written == bytes.size() ? 0 : errno;
    // Buffered data only reaches the disk at close, so its failure counts too.
    if (std::fclose(file) != 0 && write_errno == 0) write_errno = errno;
    if (write_errno != 0) return write_error(path, write_errno);
    if (written != bytes.size()) return write_error(path, EIO);
    return std::nullopt;
}

/// Writes all of `bytes` to `fd`; returns 0 or the error number.
int write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t count = ::write(fd, bytes.data(), bytes.size());
        if (count < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return 0;
}

}  // namespace

std::optional<std::string> write_whole_file(const std::filesystem::path& path,
                                            std::string_view bytes) {
    // A write that fails part-way (a full disk) must not leave a truncated file
    // where a good one stood: a new or regular file is written beside its
    // place under a temporary name and renamed over it only when complete.
    struct stat old {};
    const bool exists = ::stat(path.c_str(), &old) == 0;  // follows links
    const int stat_errno = errno;
    std::filesystem::path target = path;
    if (exists) {
        if (!S_ISREG(old.st_mode)) return write_in_place(path, bytes);
        // A link stays a link: its target file is the one replaced.
        std::error_code error;
        target = std::filesystem::canonical(path, error);
        if (error) return write_in_place(path, bytes);
    } else if (stat_errno != ENOENT || std::filesystem::is_symlink(path) ||
               !path.has_filename()) {
        // Missing folders, dangling links and the like: the direct write
        // creates what can be created and names the error as before.
        return write_in_place(path, bytes);
    }

    std::string temporary =
        (target.parent_path() / ("." + target.filename().native() + ".XXXXXX")).native();
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        // A folder without write permission may still hold a writable file.
        if (errno == EACCES || errno == EPERM) return write_in_place(path, bytes);
        return write_error(path, errno);
    }
    // The permissions the file had, or those a newly created file gets.
    mode_t mode = old.st_mode & 07777;
    if (!exists) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(fd, mode);

    int write_errno = write_all(fd, bytes);
    if (::close(fd) != 0 && write_errno == 0) write_errno = errno;
    if (write_errno == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) write_errno = errno;
    if (write_errno != 0) {
        ::unlink(temporary.c_str());
        return write_error(path, write_errno);
    }
    return std::nullopt;
}

std::optional<std::string> convert_file(const std::filesystem::path& input,
                                        const CliConfig& config, std::ostream& out) {
    std::variant<AudioClip, std::string> loaded = load_audio(input);
    if (auto* error = std::get_if<std::string>(&loaded)) return std::move(*error);
    const AudioClip clip = std::move(std::get<AudioClip>(loaded));

    if (!config.quiet) {
        // Shown before the analysis, which may take seconds.
        out << information_line(input, clip.samples.size(), clip.sample_rate);
        out.flush();
    }

    const auto start = std::chrono::steady_clock::now();
    const Transcription transcription =
        transcribe(clip.samples, static_cast<float>(clip.sample_rate), config.options);
    const float analysis_seconds = elapsed_seconds(start, std::chrono::steady_clock::now());

    const std::filesystem::path midi_path = config.out ? *config.out : with_extension(input, "mid");
    const std::string_view midi_bytes(reinterpret_cast<const char*>(transcription.midi.data()),
                                      transcription.midi.size());
    if (auto error = write_whole_file(midi_path, midi_bytes)) return error;

    if (config.json) {
        const std::filesystem::path json_path =
            config.json->empty() ? with_extension(input, "json") : *config.json;
        if (auto error = write_whole_file(json_path, write_analysis_json(transcription.analysis))) {
            return error;  // the MIDI file stays
        }
    }

    if (!config.quiet) {
        out << summary_line(midi_path, transcription.analysis, analysis_seconds);
        out.flush();
    }
    return std::nullopt;
}

}  // namespace tonewright
