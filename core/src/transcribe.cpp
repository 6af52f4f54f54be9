/*
 * Turns samples into a transcription, either in one call on a whole clip or piece by piece through
 * a Transcriber. Both routes end in transcribe_frames, which finds the notes, then the rhythm,
 * then completes the result. The streaming object ends up holding either a result or a failure,
 * and whichever is set governs what later calls do.
 */
#include "tonewright/transcribe.hpp"

#include <exception>
#include <optional>
#include <utility>

#include "frame_stream.hpp"
#include "pipeline.hpp"
#include "transcription_method.hpp"

namespace tonewright {

namespace {

// The stages after the frame analysis, for a clip of `sample_count` samples.
Transcription transcribe_frames(const TranscriptionMethod& method, SpectralFrames frames,
                                std::uint64_t sample_count, float rate,
                                const TranscribeOptions& options) {
    // Must run first: it needs the pitch lists released below, and the rhythm stage takes its
    // notes.
    std::vector<Note> notes = detect_notes(method, frames, options);
    // Only the note stage reads the pitch lists, the largest part of a long
    // clip's frames: they go before the rhythm makes its tables.
    frames.pitches = FramePitchLists{};
    RhythmResult rhythm = detect_rhythm(method, frames, notes, options);
    return complete_transcription(method, frames, std::move(notes), std::move(rhythm),
                                  sample_count, rate, options);
}

}  // namespace

Transcription transcribe(std::span<const float> samples, float rate,
                         const TranscribeOptions& options, std::uint32_t threads) {
    const TranscriptionMethod& method = transcription_method(options);
    SpectralFrames frames = analyze_frames(samples, frame_plan_for(method, rate, options), threads);
    return transcribe_frames(method, std::move(frames), samples.size(), rate, options);
}

struct Transcriber::State {
    State(float rate, const TranscribeOptions& options, std::uint32_t threads)
        : rate(rate),
          options(options),
          method(transcription_method(options)),
          frames(frame_plan_for(method, rate, options), threads) {}

    float rate;
    TranscribeOptions options;
    // Declared before frames, whose initialiser reads it, because members are initialised in
    // declaration order. The reference stays valid as both method objects are static.
    const TranscriptionMethod& method;
    FrameStream frames;
    std::uint64_t samples = 0;
    std::optional<Transcription> result;  ///< once finished
    std::exception_ptr failure;           ///< once failed
};

Transcriber::Transcriber(float rate, const TranscribeOptions& options, std::uint32_t threads)
    : state_(std::make_unique<State>(rate, options, threads)) {}

Transcriber::~Transcriber() = default;

void Transcriber::add_samples(std::span<const float> samples) {
    State& state = *state_;
    // Pieces that come after a result or a failure are dropped silently.
    if (state.result || state.failure) return;
    try {
        state.frames.append(samples);
    } catch (...) {
        // Kept so that finish() reports this same error instead of completing a broken stream.
        state.failure = std::current_exception();
        throw;
    }
    // Counted only after the append succeeded, so a failing piece adds nothing.
    state.samples += samples.size();
}

std::uint64_t Transcriber::sample_count() const { return state_->samples; }

Transcription Transcriber::finish() {
    State& state = *state_;
    if (state.failure) std::rethrow_exception(state.failure);
    // The stream is finished at most once, since either outcome is stored; repeated calls return
    // copies of the result.
    if (!state.result) {
        try {
            state.result = transcribe_frames(state.method, state.frames.finish(), state.samples,
                                             state.rate, state.options);
        } catch (...) {
            state.failure = std::current_exception();
            throw;
        }
    }
    return *state.result;
}

}  // namespace tonewright
