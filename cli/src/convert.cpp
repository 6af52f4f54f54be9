#include "convert.hpp"

#include <chrono>
#include <ostream>
#include <string_view>
#include <utility>
#include <variant>

#include "audio_loader.hpp"
#include "elapsed.hpp"
#include "file_names.hpp"
#include "output_file.hpp"
#include "report.hpp"
#include "tonewright/analysis_json.hpp"
#include "tonewright/transcribe.hpp"

namespace tonewright {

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
