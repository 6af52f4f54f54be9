// Times each stage of one conversion: decoding, frames and pitches, notes,
// rhythm, and the rest (key, post-processing, MIDI, JSON). The stages are the
// pipeline's own functions, called in its order, and the result is checked
// against `transcribe` so that the figures describe the real thing. Then times the program's own way,
// decoding and transcribing at once, and checks that it gives the same bytes. TONEWRIGHT_THREADS sets the
// analysis threads as it does for the program.
//
//   stage_times [--precise] FILE [OUT.mid OUT.json]
//
// With the two output paths it also writes the MIDI bytes and the analysis
// JSON of the conversion, for checking that a change leaves them unchanged.

#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "audio_loader.hpp"
#include "frame_stream.hpp"
#include "pipeline.hpp"
#include "thread_setting.hpp"
#include "transcription_method.hpp"
#include "tonewright/analysis_json.hpp"
#include "tonewright/transcribe.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point& mark) {
    const auto now = Clock::now();
    const double elapsed = std::chrono::duration<double>(now - mark).count();
    mark = now;
    return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tonewright;
    TranscribeOptions options;
    if (argc > 1 && std::string_view(argv[1]) == "--precise") {
        options.precise = true;
        --argc;
        ++argv;
    }
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: stage_times [--precise] FILE [OUT.mid OUT.json]\n");
        return 2;
    }
    auto mark = Clock::now();
    auto loaded = load_audio(argv[1]);
    if (auto* error = std::get_if<std::string>(&loaded)) {
        std::fprintf(stderr, "%s\n", error->c_str());
        return 1;
    }
    const AudioClip& clip = std::get<AudioClip>(loaded);
    const double decode = seconds_since(mark);

    const std::uint32_t threads = thread_count_from_environment();
    const float rate = static_cast<float>(clip.sample_rate);
    const TranscriptionMethod& method = transcription_method(options);
    const SpectralFrames frames =
        analyze_frames(clip.samples, frame_plan_for(method, rate, options), threads);
    const double analysis = seconds_since(mark);
    std::vector<Note> notes = detect_notes(method, frames, options);
    const double note_detection = seconds_since(mark);
    RhythmResult rhythm = detect_rhythm(method, frames, notes, options);
    const double rhythm_time = seconds_since(mark);
    const std::vector<std::uint8_t> midi =
        complete_transcription(method, frames, std::move(notes), std::move(rhythm),
                               clip.samples.size(), rate, options)
            .midi;
    const double rest = seconds_since(mark);

    const Transcription reference = transcribe(clip.samples, rate, options, threads);
    const double whole = seconds_since(mark);
    const std::string json_text = write_analysis_json(reference.analysis);
    const double json = seconds_since(mark);

    std::printf("stages (s)         : decode %.3f, frames+pitches %.3f, notes %.3f, rhythm %.3f, "
                "rest %.3f (+ json %.3f); transcribe alone %.3f\n",
                decode, analysis, note_detection, rhythm_time, rest, json, whole);
    if (reference.midi != midi) {
        std::fprintf(stderr, "stage_times: the staged run differs from transcribe\n");
        return 1;
    }

    // The program's way: the samples go to a Transcriber while they are decoded.
    struct Streaming final : SampleSink {
        std::uint32_t threads = 0;
        TranscribeOptions options;
        std::optional<Transcriber> transcriber;
        void start(std::uint32_t sample_rate) override {
            transcriber.emplace(static_cast<float>(sample_rate), options, threads);
        }
        void append(std::span<const float> samples) override { transcriber->add_samples(samples); }
    } streaming;
    streaming.threads = threads;
    streaming.options = options;
    mark = Clock::now();
    if (std::holds_alternative<std::string>(decode_audio(argv[1], streaming))) return 1;
    const double streamed_decode = seconds_since(mark);
    const Transcription streamed = streaming.transcriber->finish();
    const double streamed_rest = seconds_since(mark);
    std::printf("decode + transcribe : %.3f s (decoding, with the analysis alongside, %.3f; "
                "the rest of the analysis %.3f)\n",
                streamed_decode + streamed_rest, streamed_decode, streamed_rest);
    if (streamed.midi != midi) {
        std::fprintf(stderr, "stage_times: the streamed run differs from transcribe\n");
        return 1;
    }
    if (argc == 4) {
        std::ofstream(argv[2], std::ios::binary)
            .write(reinterpret_cast<const char*>(reference.midi.data()),
                   static_cast<std::streamsize>(reference.midi.size()));
        std::ofstream(argv[3], std::ios::binary) << json_text;
    }
    return 0;
}
