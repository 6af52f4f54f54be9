#include "tonewright/transcribe.hpp"

#include <cmath>
#include <exception>
#include <optional>
#include <utility>

#include "frame_stream.hpp"
#include "key.hpp"
#include "midi.hpp"
#include "notes.hpp"
#include "numeric.hpp"
#include "postprocess.hpp"
#include "precise/precise_notes.hpp"
#include "precise/precise_rhythm.hpp"
#include "rhythm.hpp"

namespace tonewright {

namespace {

FrameMethod frame_method(const TranscribeOptions& options) {
    return options.precise ? FrameMethod::Precise : FrameMethod::Default;
}

// The stages after the frame analysis, for a clip of `sample_count` samples.
Transcription transcribe_frames(const SpectralFrames& frames, std::uint64_t sample_count,
                                float rate, const TranscribeOptions& options) {
    const InstrumentPreset preset = instrument_preset(options.instrument);
    const float min_note = effective_min_note(options, preset);

    const float sensitivity = effective_sensitivity(options);
    std::vector<Note> notes = options.precise ? build_notes_precise(frames, min_note, sensitivity)
                                              : build_notes(frames, min_note, sensitivity);
    // A forced tempo that is not a number cannot be clamped into range (it
    // would reach the tempo map and the JSON as NaN): it forces nothing.
    std::optional<float> forced_bpm = options.bpm;
    if (forced_bpm && std::isnan(*forced_bpm)) forced_bpm.reset();
    RhythmResult rhythm = options.precise ? analyze_rhythm_precise(frames, notes, forced_bpm)
                                          : analyze_rhythm(frames, forced_bpm);
    const Key key = detect_key(notes);

    if (options.snap_to_key) snap_notes_to_key(notes, key.tonic, key.major);
    if (options.transpose != 0) transpose_notes(notes, options.transpose);
    if (options.quantize) {
        quantize_notes(notes, rhythm.bpm, rhythm.beats, forced_bpm.has_value(),
                       frames.hop_seconds);
    }
    sort_notes(notes);
    // Two notes of one pitch on one start would be one note twice in the file.
    if (options.precise) merge_same_starts(notes);

    Transcription result;
    result.midi =
        write_midi(notes, rhythm.tempo, key.tonic, key.major, options.instrument, options.split);

    Analysis& analysis = result.analysis;
    analysis.bpm = rhythm.bpm;
    analysis.bpmMin = rhythm.bpmMin;
    analysis.bpmMax = rhythm.bpmMax;
    analysis.beatPhase = rhythm.beatPhase;
    analysis.tempo = std::move(rhythm.tempo);
    analysis.beats = std::move(rhythm.beats);
    analysis.bpmConfidence = rhythm.bpmConfidence;
    analysis.tonic = key.tonic;
    analysis.major = key.major;
    // The sample count is a 64-bit integer; its nearest float is the count used.
    analysis.duration = static_cast<float>(sample_count) / max_nan_other(rate, 1.0f);
    analysis.frames = frames.frames.size();
    analysis.notes = std::move(notes);
    return result;
}

}  // namespace

Transcription transcribe(std::span<const float> samples, float rate,
                         const TranscribeOptions& options, std::uint32_t threads) {
    const InstrumentPreset preset = instrument_preset(options.instrument);
    const SpectralFrames frames =
        analyze_frames(samples, rate, preset, effective_poly(options, preset), threads,
                       frame_method(options));
    return transcribe_frames(frames, samples.size(), rate, options);
}

struct Transcriber::State {
    State(float rate, const TranscribeOptions& options, const InstrumentPreset& preset,
          std::uint32_t threads)
        : rate(rate),
          options(options),
          frames(rate, preset, effective_poly(options, preset), threads, frame_method(options)) {}

    float rate;
    TranscribeOptions options;
    FrameStream frames;
    std::uint64_t samples = 0;
    std::optional<Transcription> result;  ///< once finished
    std::exception_ptr failure;           ///< once failed
};

Transcriber::Transcriber(float rate, const TranscribeOptions& options, std::uint32_t threads)
    : state_(std::make_unique<State>(rate, options, instrument_preset(options.instrument),
                                     threads)) {}

Transcriber::~Transcriber() = default;

void Transcriber::add_samples(std::span<const float> samples) {
    State& state = *state_;
    if (state.result || state.failure) return;
    try {
        state.frames.append(samples);
    } catch (...) {
        state.failure = std::current_exception();
        throw;
    }
    state.samples += samples.size();
}

std::uint64_t Transcriber::sample_count() const { return state_->samples; }

Transcription Transcriber::finish() {
    State& state = *state_;
    if (state.failure) std::rethrow_exception(state.failure);
    if (!state.result) {
        try {
            const SpectralFrames frames = state.frames.finish();
            state.result = transcribe_frames(frames, state.samples, state.rate, state.options);
        } catch (...) {
            state.failure = std::current_exception();
            throw;
        }
    }
    return *state.result;
}

}  // namespace tonewright
