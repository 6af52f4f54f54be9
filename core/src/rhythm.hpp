#pragma once
/// Tempo and beat tracking from the spectral flux.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "spectral_frames.hpp"
#include "tonewright/records.hpp"

namespace tonewright {

/// The tempo of a clip without a usable rhythm, beats per minute: the common
/// tempo that the MIDI file assumes anyway when it states none.
inline constexpr float no_rhythm_bpm = 120.0f;

/// A clip of fewer frames (0.82 s at 44.1 kHz) holds too few beats to show a
/// pulse: it gets the result of no rhythm.
inline constexpr std::uint64_t fewest_rhythm_frames = 64;

/// Tempo map, beats and tempo statistics of one clip.
struct RhythmResult {
    /// The clip's main tempo. The flux-only rhythm gives the median of the
    /// tempo points' bpm; the rhythm that follows the notes gives the tempo
    /// that holds longest in the tempo map (a ramp's many points do not
    /// outvote a steady section). A forced tempo gives itself.
    float bpm = no_rhythm_bpm;
    float bpmMin = no_rhythm_bpm;   ///< smallest tempo point bpm
    float bpmMax = no_rhythm_bpm;   ///< largest tempo point bpm
    float beatPhase = 0.0f;         ///< seconds: first beat, 0 when none
    float bpmConfidence = 0.0f;     ///< 0..1, strength of the global autocorrelation peak
    std::vector<TempoPoint> tempo;  ///< never empty, first point at time 0
    std::vector<float> beats;       ///< beat times in seconds, increasing, at most 100001
};

/// Tracks tempo and beats from the frames' flux. A forced tempo replaces the
/// tempo values but keeps the tracked beats. Never fails: no usable rhythm
/// gives no_rhythm_bpm, confidence 0 and no beats. Nothing persists between calls.
RhythmResult analyze_rhythm(const SpectralFrames& frames, std::optional<float> forced_bpm);

/// The result of a clip without a usable rhythm: one tempo point of
/// no_rhythm_bpm at time 0, confidence 0, no beats.
RhythmResult no_rhythm_result();

/// Replaces the tempo values of `result` by the forced tempo (clamped into
/// bpm_range) at full confidence, keeping the tracked beats; nothing without
/// one.
void force_tempo(RhythmResult& result, std::optional<float> forced_bpm);

// The steps of analyze_rhythm, exposed for the unit tests and for the
// precise method's rhythm, which shares them.

/// Best lag of an autocorrelation search.
struct LagPeak {
    bool found = false;  ///< false: the sequence or the lag range was too short
    float lag = 0.0f;    ///< frames, refined between whole lags
    float peak = 0.0f;   ///< score of the best whole lag
    float mean = 0.0f;   ///< mean score over the searched lags
};

/// The beat period estimated in one window of the envelope.
struct LocalTempo {
    std::uint64_t centre_frame;  ///< frame index of the window's centre
    float lag;                   ///< beat period in frames
};

/// What the tempo estimate hands to the beat tracker and the summary.
struct TempoEstimate {
    bool usable = false;            ///< false: no rhythm, the default result applies
    std::vector<float> deviation;   ///< envelope above its mean, clamped at 0; one per frame
    LagPeak global;                 ///< peak of the whole envelope's autocorrelation
    float confidence = 0.0f;        ///< 0..1
    float bpm = no_rhythm_bpm;      ///< global tempo folded into 70..175
    float period = 2.0f;            ///< global beat period in frames (folded), at least 2
    std::vector<LocalTempo> local;  ///< smoothed windowed estimates in frame order
};

/// Middle value of a list: the element at index n / 2 of an ascending copy, so
/// the upper of the two middle values for an even count; 0 for an empty list.
float median(std::span<const float> values);

/// Harmonic-weighted autocorrelation score of `x` at the whole lag `a`: the
/// mean products at 1..4 times the lag, weighted 1, 1/2, 1/3, 1/4. 0 when the
/// lag is 0 or not shorter than the sequence.
float lag_score(std::span<const float> x, std::uint64_t a);

/// Highest-scoring lag of `x` in lo..hi (hi limited to half the length), with
/// parabolic refinement between whole lags. Not found for short inputs or
/// ranges of fewer than four lags. When `lag_weight` is given (one weight per
/// lag, at least up to hi + 1), each lag's score is multiplied by its weight.
LagPeak find_lag_peak(std::span<const float> x, std::uint64_t lo, std::uint64_t hi,
                      std::span<const float> lag_weight = {});

/// Global tempo, confidence and the smoothed local periods of an onset
/// envelope sampled at `fps` frames per second (fps > 0, at least 64 frames).
TempoEstimate estimate_tempo(std::span<const float> envelope, float fps);

/// 0..1: how far the peak of a lag search stands above its mean score, full
/// at three means above; 0 when the mean is not positive.
float tempo_confidence(const LagPeak& peak);

/// Beat periods of windows of the envelope `deviation` (fps frames per
/// second, clamped at 0 above its mean), each window at least 8 seconds and
/// 5 periods long, moved on by 1.5 seconds, and searched only between 0.72
/// and 1.45 times `period` (and within min_lag..max_lag), so that no window
/// jumps an octave; smoothed as smooth_local_tempos does. None when the
/// envelope is shorter than a window and a hop. `reread`, when given, may
/// replace each window's period before the smoothing, from that window's
/// envelope (clamped at 0 above its own mean) and the period found.
using WindowPeriodReading = float (*)(std::span<const float> window, float period);
std::vector<LocalTempo> local_tempos(std::span<const float> deviation, float fps, float period,
                                     std::uint64_t min_lag, std::uint64_t max_lag,
                                     WindowPeriodReading reread = nullptr);

/// Replaces each lag by the median of itself and its neighbours (the larger of
/// two at the ends), reading only the given lags; fewer than three stay as they are.
std::vector<LocalTempo> smooth_local_tempos(std::span<const LocalTempo> raw);

/// Beat period in frames at frame `t`: interpolated between the local
/// estimates, held constant beyond the first and last, `global_period` when
/// there are none.
float local_period(std::span<const LocalTempo> local, float global_period, std::uint64_t t);

/// Dynamic-programming beat tracker over the normalised envelope, following
/// the local period. Returns beat frames in increasing order, at most 100001,
/// none when no chain scores above 0.
std::vector<std::uint64_t> track_beats(std::span<const float> normalised,
                                       std::span<const LocalTempo> local, float global_period);

/// The beats of the best-scoring chain that ends within `reach` frames of the
/// last frame, traced back through `predecessor` (-1 starts a chain): beat
/// frames in increasing order, at most 100001, none when no chain scores
/// above 0.
std::vector<std::uint64_t> beats_of_best_chain(std::span<const float> score,
                                               std::span<const std::int64_t> predecessor,
                                               std::uint64_t reach);

/// Tempo map from beat times in seconds: one point at time 0, plus a point at
/// every confirmed tempo change; `global_bpm` when there are too few beats.
std::vector<TempoPoint> tempo_points_from_beats(std::span<const float> beats, float global_bpm);

}  // namespace tonewright
