#include "convert.hpp"

#include <algorithm>
#include <chrono>
#include <optional>
#include <ostream>
#include <span>
#include <string_view>
#include <utility>
#include <variant>

#include "audio_loader.hpp"
#include "elapsed.hpp"
#include "file_names.hpp"
#include "output_file.hpp"
#include "path_text.hpp"
#include "report.hpp"
#include "tonewright/analysis_json.hpp"
#include "tonewright/musicxml.hpp"
#include "tonewright/transcribe.hpp"

namespace tonewright {

namespace {

// Starts the transcription as soon as the file's rate is known and feeds it
// the samples as they are decoded, so that the frame analysis runs on the
// other cores while decoding goes on, and the samples already analysed are
// let go. It times what the transcription takes of the converting thread:
// all of the analysis on one thread, and with more, the hand-over of the
// samples and what is left once the file is decoded.
class TranscribingSink final : public SampleSink {
  public:
    TranscribingSink(const TranscribeOptions& options, std::uint32_t threads)
        : options_(options), threads_(threads) {}

    void start(std::uint32_t sample_rate) override {
        sample_rate_ = sample_rate;
        transcriber_.emplace(static_cast<float>(sample_rate), options_, threads_);
    }
    void append(std::span<const float> samples) override {
        const auto start = Clock::now();
        transcriber_->add_samples(samples);
        analysis_time_ += Clock::now() - start;
    }

    Transcription finish() {
        const auto start = Clock::now();
        Transcription transcription = transcriber_->finish();
        analysis_time_ += Clock::now() - start;
        return transcription;
    }

    std::uint32_t sample_rate() const { return sample_rate_; }
    float analysis_seconds() const { return elapsed_seconds(analysis_time_); }

  private:
    using Clock = std::chrono::steady_clock;
    const TranscribeOptions& options_;
    std::uint32_t threads_;
    std::uint32_t sample_rate_ = 0;
    std::optional<Transcriber> transcriber_;
    Clock::duration analysis_time_{};
};

// The score's title: the input's name without its extension.
std::string score_title(const std::filesystem::path& input) {
    std::string name = display_name(input).value_or("");
    if (const std::optional<std::string> extension = file_extension(input)) {
        name.resize(name.size() - std::min(name.size(), extension->size() + 1));
    }
    return name;
}

}  // namespace

std::variant<FileTranscription, std::string> transcribe_file(const std::filesystem::path& input,
                                                             const TranscribeOptions& options,
                                                             std::uint32_t threads,
                                                             const DecodedCallback& decoded) {
    TranscribingSink sink(options, threads);
    std::variant<std::uint64_t, std::string> samples = decode_audio(input, sink);
    if (auto* error = std::get_if<std::string>(&samples)) return std::move(*error);
    FileTranscription result;
    result.sample_count = std::get<std::uint64_t>(samples);
    result.sample_rate = sink.sample_rate();
    if (decoded) decoded(result.sample_count, result.sample_rate);
    result.transcription = sink.finish();
    result.analysis_seconds = sink.analysis_seconds();
    return result;
}

std::optional<std::string> convert_file(const std::filesystem::path& input,
                                        const RunSettings& settings, std::ostream& out) {
    auto transcribed =
        transcribe_file(input, settings.options, settings.threads,
                        [&](std::uint64_t sample_count, std::uint32_t sample_rate) {
                            if (settings.quiet) return;
                            // Shown before the rest of the analysis, which may take seconds.
                            out << information_line(input, sample_count, sample_rate);
                            out.flush();
                        });
    if (auto* error = std::get_if<std::string>(&transcribed)) return std::move(*error);
    const FileTranscription& file = std::get<FileTranscription>(transcribed);
    const Transcription& transcription = file.transcription;

    const std::filesystem::path midi_path = settings.out ? *settings.out : with_extension(input, "mid");
    const std::string_view midi_bytes(reinterpret_cast<const char*>(transcription.midi.data()),
                                      transcription.midi.size());
    if (auto error = write_whole_file(midi_path, midi_bytes)) return error;

    if (settings.json) {
        const std::filesystem::path json_path =
            settings.json->empty() ? with_extension(input, "json") : *settings.json;
        if (auto error = write_whole_file(json_path, write_analysis_json(transcription.analysis))) {
            return error;  // the MIDI file stays
        }
    }

    if (settings.musicxml) {
        const std::filesystem::path score_path =
            settings.musicxml->empty() ? with_extension(midi_path, "musicxml") : *settings.musicxml;
        const std::string score = write_musicxml(transcription.analysis, settings.options.instrument,
                                                 settings.options.split, score_title(input));
        if (auto error = write_whole_file(score_path, score)) return error;  // the other files stay
    }

    if (!settings.quiet) {
        out << summary_line(midi_path, transcription.analysis, file.analysis_seconds);
        out.flush();
    }
    return std::nullopt;
}

}  // namespace tonewright
