#pragma once
/// Tempo and beat tracking from the spectral flux.

#include <optional>
#include <vector>

#include "analysis.hpp"
#include "tonewright/records.hpp"

namespace tonewright {

/// Tempo map, beats and tempo statistics of one clip.
struct RhythmResult {
    float bpm = 120.0f;             ///< median of the tempo points' bpm
    float bpmMin = 120.0f;          ///< smallest tempo point bpm
    float bpmMax = 120.0f;          ///< largest tempo point bpm
    float beatPhase = 0.0f;         ///< seconds: first beat, 0 when none
    float bpmConfidence = 0.0f;     ///< 0..1, strength of the global autocorrelation peak
    std::vector<TempoPoint> tempo;  ///< never empty, first point at time 0
    std::vector<float> beats;       ///< beat times in seconds, increasing, at most 100001
};

/// Tracks tempo and beats from the frames' flux. A forced tempo replaces the
/// tempo values but keeps the tracked beats. Never fails: no usable rhythm
/// gives 120 bpm, confidence 0 and no beats. Nothing persists between calls.
RhythmResult analyze_rhythm(const SpectralFrames& frames, std::optional<float> forced_bpm);

}  // namespace tonewright
