#include "postprocess.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "numeric.hpp"

namespace tonewright {
namespace {

// Degrees of each scale in semitones above the tonic, ascending.
constexpr std::array<int, 7> major_scale = {0, 2, 4, 5, 7, 9, 11};
constexpr std::array<int, 7> minor_scale = {0, 2, 3, 5, 7, 8, 10};

bool in_scale(const std::array<int, 7>& scale, int degree) {
    return std::find(scale.begin(), scale.end(), degree) != scale.end();
}

/// Moves `start` to s' when s' is within 0.55 grid steps of it.
void move_start(Note& note, float snapped, float step) {
    if (std::fabs(snapped - note.start) <= 0.55f * step) note.start = snapped;
}

/// Whole grid steps, at least `min_length` (a duration that rounds to zero
/// would make the note vanish).
float quantize_duration(float duration, float step, float min_length) {
    return max_nan_other(round_half_away(duration / step) * step, min_length);
}

void quantize_fixed(std::vector<Note>& notes, float bpm, float origin, float hop_seconds) {
    // A tempo that is not a number must not slip through as 1 bpm and drag
    // every note onto a 15-second grid: it propagates into g, and a g that is
    // not a number leaves the notes alone.
    const float tempo = bpm < 1.0f ? 1.0f : bpm;
    const float g = 60.0f / tempo * 0.25f;
    if (!std::isfinite(g) || g <= 1e-4f) return;
    const float min_length = max_nan_other(1.5f * hop_seconds, 0.5f * g);
    for (Note& note : notes) {
        const float snapped =
            max_nan_other(round_half_away((note.start - origin) / g) * g + origin, 0.0f);
        move_start(note, snapped, g);
        note.duration = quantize_duration(note.duration, g, min_length);
    }
}

void quantize_to_beats(std::vector<Note>& notes, std::span<const float> beats,
                       float hop_seconds) {
    const std::size_t count = beats.size();
    const float first = beats[0];
    const float last = beats[count - 1];
    for (Note& note : notes) {
        const float s = note.start;
        float lo = 0.0f;
        float hi = 0.0f;
        if (s < first) {
            // Before the first beat: continue the first beat period backwards.
            const float per = max_nan_other(beats[1] - first, 0.001f);
            const float k = std::ceil((first - s) / per);
            lo = first - per * k;
            hi = first - (k - 1.0f) * per;
        } else if (s >= last) {
            // At or after the last beat: continue the last beat period forwards.
            const float per = max_nan_other(last - beats[count - 2], 0.001f);
            const float k = std::floor((s - last) / per);
            lo = last + per * k;
            hi = last + (k + 1.0f) * per;
        } else {
            const auto after = std::upper_bound(beats.begin(), beats.end(), s);
            const std::size_t i =
                std::min(static_cast<std::size_t>(after - beats.begin()) - 1, count - 2);
            lo = beats[i];
            hi = beats[i + 1];
        }
        const float span = hi - lo;
        if (span <= 0.001f || !std::isfinite(span)) continue;
        // Each beat interval is divided on its own, so the grid follows tempo changes.
        const float sub = span * 0.25f;
        const float snapped =
            max_nan_other(round_half_away((s - lo) / span * 4.0f) * sub + lo, 0.0f);
        move_start(note, snapped, sub);
        const float min_length = max_nan_other(1.5f * hop_seconds, 0.5f * sub);
        note.duration = quantize_duration(note.duration, sub, min_length);
    }
}

}  // namespace

void snap_notes_to_key(std::vector<Note>& notes, std::uint8_t tonic, bool major) {
    const std::array<int, 7>& scale = major ? major_scale : minor_scale;
    for (Note& note : notes) {
        const int pitch = note.pitch;
        const int degree = ((pitch - tonic) % 12 + 12) % 12;
        if (in_scale(scale, degree)) continue;
        // The tonic at or below the pitch; candidates one octave either side of
        // it cover the nearest scale pitch in both directions.
        const int base = pitch - degree;
        int best = -1;
        int best_distance = 0;
        for (int s : scale) {
            for (int candidate : {base + s, base + s + 12}) {
                if (candidate < 0 || candidate > 127) continue;
                const int distance = std::abs(candidate - pitch);
                if (best < 0 || distance < best_distance) {
                    best = candidate;
                    best_distance = distance;
                }
            }
        }
        // Some scale pitch always lies within 0..127 of any pitch in range.
        note.pitch = static_cast<std::uint8_t>(best);
    }
}

void transpose_notes(std::vector<Note>& notes, std::int32_t semitones) {
    if (semitones == 0) return;
    for (Note& note : notes) {
        // 64-bit so that no shift, however large, overflows before the clamp.
        const std::int64_t shifted = std::int64_t{note.pitch} + semitones;
        note.pitch = static_cast<std::uint8_t>(std::clamp<std::int64_t>(shifted, 0, 127));
    }
    // Notes that end on the top pitch are dropped: most of them only got there
    // through the clamp, and piling them onto one key would be wrong.
    std::erase_if(notes, [](const Note& note) { return note.pitch == 127; });
}

void quantize_notes(std::vector<Note>& notes, float bpm, std::span<const float> beats,
                    bool forced_tempo, float hop_seconds) {
    if (forced_tempo) {
        quantize_fixed(notes, bpm, 0.0f, hop_seconds);
    } else if (beats.size() >= 3) {
        quantize_to_beats(notes, beats, hop_seconds);
    } else {
        // Too few beats for a grid that follows them: a steady grid anchored at
        // the first beat, if there is one.
        quantize_fixed(notes, bpm, beats.empty() ? 0.0f : beats[0], hop_seconds);
    }
}

void sort_notes(std::vector<Note>& notes) {
    std::stable_sort(notes.begin(), notes.end(), [](const Note& a, const Note& b) {
        if (a.start != b.start) return a.start < b.start;
        return a.pitch < b.pitch;
    });
}

}  // namespace tonewright
