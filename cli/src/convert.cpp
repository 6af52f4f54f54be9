#include "convert.hpp"

#include <chrono>
#include <cmath>
#include <limits>
#include <ostream>
#include <span>
#include <variant>

#include "audio_loader.hpp"
#include "elapsed.hpp"
#include "output_file.hpp"
#include "path_text.hpp"
#include "thread_setting.hpp"
#include "tonewright/key_names.hpp"
#include "tonewright/numeric.hpp"
#include "tonewright/transcribe.hpp"

namespace tonewright {
namespace {

/// Below this confidence the tracked tempo is marked as a guess.
constexpr float guess_confidence = 0.15f;

/// A tempo range at least this wide (in bpm) is shown as a range.
constexpr float tempo_range_span = 2.0f;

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
        transcribe(clip.samples, static_cast<float>(clip.sample_rate), config.options,
                   thread_count_from_environment());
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
