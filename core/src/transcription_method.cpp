#include "transcription_method.hpp"

#include "notes.hpp"
#include "precise/precise_frame_worker.hpp"
#include "precise/precise_notes.hpp"
#include "precise/precise_rhythm.hpp"

namespace tonewright {
namespace {

// The default rhythm reads only the frames' flux, not the notes.
RhythmResult default_rhythm(const SpectralFrames& frames, std::span<const Note>,
                            std::optional<float> forced_bpm) {
    return analyze_rhythm(frames, forced_bpm);
}

// The default method's notes go to the file as post-processing leaves them.
void keep_notes(std::vector<Note>&) {}

constexpr TranscriptionMethod default_method{
    make_default_frame_plan,
    build_notes,
    default_rhythm,
    keep_notes,
};

// The precise notes are tracked per pitch, so quantisation or the key snap
// can put two notes of one pitch on one start: one note twice in the file.
constexpr TranscriptionMethod precise_method{
    make_precise_frame_plan,
    build_notes_precise,
    analyze_rhythm_precise,
    merge_same_starts,
};

}  // namespace

const TranscriptionMethod& transcription_method(const TranscribeOptions& options) {
    return options.precise ? precise_method : default_method;
}

}  // namespace tonewright
