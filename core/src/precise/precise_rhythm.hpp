#pragma once
/// Tempo and beat tracking for the precise mode. The onset strength comes from
/// the notes found (weighted by their accents) as well as from the spectral
/// flux; the metrical level is chosen from where the notes fall, the beats are
/// tracked by dynamic programming along a local period, and the tempo map has
/// a point only where the beats stop following a steady tempo.

#include <optional>
#include <span>
#include <vector>

#include "spectral_frames.hpp"
#include "rhythm.hpp"
#include "tonewright/records.hpp"

namespace tonewright {

/// Tempo map, beats and tempo statistics of one clip, from its frames and the
/// notes found in them. The record's rules are those of `analyze_rhythm`: a
/// forced tempo replaces the tempo values but keeps the tracked beats; no
/// usable rhythm gives 120 bpm, confidence 0 and no beats; it never fails.
/// `bpm` is the tempo that holds longest in the tempo map (a ramp's many
/// points do not outvote a steady section).
RhythmResult analyze_rhythm_precise(const SpectralFrames& frames, std::span<const Note> notes,
                                    std::optional<float> forced_bpm);

// The steps of analyze_rhythm_precise, exposed for the unit tests.

/// Onset strength per frame: the notes' accents at their start frames mixed
/// with the flux above its mean, each part scaled to a mean of 1. All zeros
/// when neither part has anything.
std::vector<float> precise_onset_strength(const SpectralFrames& frames,
                                          std::span<const Note> notes);

/// Tempo map from beat times in seconds: a point at time 0, then one at the
/// beat where the beats stop following the current steady tempo. Every bpm is
/// in 20..400; `fallback_bpm` alone when there are fewer than four beats.
std::vector<TempoPoint> tempo_map_from_beats(std::span<const float> beats, float fallback_bpm);

/// The tempo of the map that holds longest, counting together the points
/// within 2 % of it; the map ends at `end_time`.
float dominant_tempo(std::span<const TempoPoint> tempo, float end_time);

}  // namespace tonewright
