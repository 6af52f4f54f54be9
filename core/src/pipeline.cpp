/*
 * Carries one transcription through its stages, with the method object supplying the frame plan,
 * note building, rhythm analysis and final clean-up. The stages share no stored state: each
 * derives what it needs from the same options, so a caller should pass identical options
 * throughout. Notes come from the spectral frames, rhythm from the frames and notes, and the last
 * stage turns both into MIDI data and an analysis record.
 */
#include "pipeline.hpp"

#include <cmath>
#include <utility>

#include "key.hpp"
#include "midi.hpp"
#include "numeric.hpp"
#include "postprocess.hpp"

namespace tonewright {

std::unique_ptr<const FramePlan> frame_plan_for(const TranscriptionMethod& method, float rate,
                                                const TranscribeOptions& options) {
    const InstrumentPreset preset = instrument_preset(options.instrument);
    return method.frame_plan(rate, preset, effective_poly(options, preset));
}

std::optional<float> forced_tempo(const TranscribeOptions& options) {
    std::optional<float> forced_bpm = options.bpm;
    // A NaN tempo counts as none given. Rhythm analysis and quantizing both ask here, so they
    // agree on whether the tempo is forced.
    if (forced_bpm && std::isnan(*forced_bpm)) forced_bpm.reset();
    return forced_bpm;
}

std::vector<Note> detect_notes(const TranscriptionMethod& method, const SpectralFrames& frames,
                               const TranscribeOptions& options) {
    const InstrumentPreset preset = instrument_preset(options.instrument);
    return method.build_notes(frames, effective_min_note(options, preset),
                              effective_sensitivity(options));
}

RhythmResult detect_rhythm(const TranscriptionMethod& method, const SpectralFrames& frames,
                           std::span<const Note> notes, const TranscribeOptions& options) {
    return method.analyze_rhythm(frames, notes, forced_tempo(options));
}

Transcription complete_transcription(const TranscriptionMethod& method,
                                     const SpectralFrames& frames, std::vector<Note> notes,
                                     RhythmResult rhythm, std::uint64_t sample_count, float rate,
                                     const TranscribeOptions& options) {
    // The key is taken from the notes as detected, before any optional edit below.
    const Key key = detect_key(notes);
    if (options.snap_to_key) snap_notes_to_key(notes, key.tonic, key.major);
    if (options.transpose != 0) transpose_notes(notes, options.transpose);
    if (options.quantize) {
        quantize_notes(notes, rhythm.bpm, rhythm.beats, forced_tempo(options).has_value(),
                       frames.hop_seconds);
    }
    // Sorting follows the optional edits, so the clean-up receives sorted notes whichever of them
    // ran.
    sort_notes(notes);
    method.clean_up_notes(notes);

    Transcription result;
    // Must run before the moves below, which empty the tempo and note lists it reads.
    result.midi =
        write_midi(notes, rhythm.tempo, key.tonic, key.major, options.instrument, options.split);

    // The duration divides by at least 1, so a zero or NaN rate still gives a finite result: 8000
    // samples at rate 0 give 8000.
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

}  // namespace tonewright
