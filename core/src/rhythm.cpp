#include "rhythm.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>

#include "cr_math.hpp"
#include "numeric.hpp"
#include "tonewright/options.hpp"

namespace tonewright {

namespace {

constexpr float seconds_per_minute = 60.0f;

// The tempo is folded by octaves into slowest_folded_bpm..fastest_folded_bpm:
// the autocorrelation cannot tell a pulse from its half or double, and this
// range is where listeners tap.
constexpr float slowest_folded_bpm = 70.0f;   // beats per minute
constexpr float fastest_folded_bpm = 175.0f;  // beats per minute

// The global search reaches beyond the folded range on both sides, so that a
// pulse whose strongest lag lies just outside it is still found, then folded.
constexpr float fastest_searched_bpm = 220.0f;
constexpr float slowest_searched_bpm = 40.0f;

// Confidence grows with the peak's height over the mean score and is full
// once the peak stands this many means above the mean.
constexpr float full_confidence_excess = 3.0f;

// Local windows: long enough to hold several beats at any tempo, moved on
// often enough to follow a tempo that drifts.
constexpr float local_window_seconds = 8.0f;
constexpr float local_window_beats = 5.0f;  // global periods
constexpr float local_hop_seconds = 1.5f;
// A window searches only lags near the global period, short of its half and
// its double, so that it cannot jump an octave.
constexpr float local_lag_low = 0.72f;   // global periods
constexpr float local_lag_high = 1.45f;  // global periods

// A pulse needs frames between its onsets.
constexpr float shortest_period = 2.0f;  // frames

// The beat tracker links a beat to one 0.75 to 1.65 periods earlier: room
// for expressive timing, short of an extra or a skipped beat. An interval
// costs its squared log distance from the period times the penalty, in units
// of the mean onset: a beat a quarter period late costs half a mean onset.
constexpr float shortest_beat_interval = 0.75f;  // periods
constexpr float longest_beat_interval = 1.65f;   // periods
constexpr float interval_penalty = 10.0f;
// The chain's last beat is sought in the last two periods of frames, which
// hold a beat of any chain the tracker allows (its intervals are shorter).
constexpr float last_beat_reach = 2.0f;  // periods

// The tempo map: beat intervals shorter than a millisecond (or not a number)
// count as one, so that no tempo is infinite; each interval's tempo is the
// median of up to seven intervals around it (three either side), which rides
// over a single misplaced beat.
constexpr float shortest_beat_gap = 0.001f;  // seconds
constexpr std::size_t neighbour_intervals = 3;
// A tempo change needs this many intervals in a row that differ from the
// current tempo by more than the ratio: one odd interval is a timing slip.
constexpr std::uint32_t intervals_for_change = 3;
constexpr float tempo_change_ratio = 0.025f;
// A steady tempo is measured over the whole span of the beats when they span
// more than this; over less, single beats' timing would weigh too much.
constexpr float shortest_averaged_span = 1.0f;  // seconds

// Counts and frame indices are whole numbers; wherever one enters float
// arithmetic it is converted once, rounding to the nearest float (exact below
// 2^24 frames, about 54 hours at 44.1 kHz).
float to_float(std::uint64_t value) { return static_cast<float>(value); }

// Sorts a short scratch list in place and returns its middle element.
float median_in_place(std::span<float> values) {
    if (values.empty()) return 0.0f;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

float sum_of(std::span<const float> values) {
    float sum = 0.0f;
    for (float v : values) sum += v;
    return sum;
}

}  // namespace

RhythmResult no_rhythm_result() {
    RhythmResult result;
    result.tempo = {TempoPoint{0.0f, no_rhythm_bpm}};
    return result;
}

void force_tempo(RhythmResult& result, std::optional<float> forced_bpm) {
    if (!forced_bpm) return;
    const float v = bpm_range.clamped(*forced_bpm);
    result.tempo = {TempoPoint{0.0f, v}};
    result.bpm = v;
    result.bpmMin = v;
    result.bpmMax = v;
    result.bpmConfidence = 1.0f;
    result.beatPhase = 0.0f;
}

float tempo_confidence(const LagPeak& peak) {
    if (!(peak.mean > 0.0f)) return 0.0f;
    return clamp_float((peak.peak / peak.mean - 1.0f) / full_confidence_excess, 0.0f, 1.0f);
}

float median(std::span<const float> values) {
    std::vector<float> copy(values.begin(), values.end());
    return median_in_place(copy);
}

float lag_score(std::span<const float> x, std::uint64_t a) {
    const std::uint64_t n = x.size();
    if (a == 0 || a >= n) return 0.0f;
    std::uint64_t terms = 1;
    while (terms < 4 && (terms + 1) * a < n) ++terms;

    // One sequential sum per multiple of the lag. With all four multiples
    // present, the shared range is walked once with four independent
    // accumulators (each still summed in index order), which keeps the long
    // global search fast; the remaining products follow per sum.
    const float* p = x.data();
    std::array<float, 4> sums{};
    std::uint64_t shared = 0;
    if (terms == 4) {
        shared = n - 4 * a;
        float s1 = 0.0f, s2 = 0.0f, s3 = 0.0f, s4 = 0.0f;
        for (std::uint64_t i = 0; i < shared; ++i) {
            const float xi = p[i];
            s1 += xi * p[i + a];
            s2 += xi * p[i + 2 * a];
            s3 += xi * p[i + 3 * a];
            s4 += xi * p[i + 4 * a];
        }
        sums = {s1, s2, s3, s4};
    }
    for (std::uint64_t k = 1; k <= terms; ++k) {
        const std::uint64_t span = k * a;
        float s = sums[k - 1];
        for (std::uint64_t i = shared; i < n - span; ++i) s += p[i] * p[i + span];
        sums[k - 1] = s;
    }

    // Weights 1/k; their sums are the sequential float sums of the weights.
    static constexpr std::array<float, 4> weights{1.0f, 0.5f, 0.33333334f, 0.25f};
    static constexpr std::array<float, 4> weight_sums{1.0f, 1.5f, 1.8333334f, 2.0833335f};
    float total = 0.0f;
    for (std::uint64_t k = 1; k <= terms; ++k) {
        const float mean_product = sums[k - 1] / to_float(n - k * a);
        total += mean_product * weights[k - 1];
    }
    return total / weight_sums[terms - 1];
}

LagPeak find_lag_peak(std::span<const float> x, std::uint64_t lo, std::uint64_t hi,
                      std::span<const float> lag_weight) {
    const std::uint64_t n = x.size();
    if (n < 8 || hi <= lo + 2) return {};
    hi = std::min(hi, n / 2);
    if (n / 2 <= lo + 2 || lo > hi) return {};

    const auto score = [&](std::uint64_t lag) {
        const float s = lag_score(x, lag);
        return lag_weight.empty() ? s : s * lag_weight[lag];
    };
    float best = std::numeric_limits<float>::lowest();
    std::uint64_t best_lag = lo;
    float total = 0.0f;
    for (std::uint64_t lag = lo; lag <= hi; ++lag) {
        const float s = score(lag);
        if (s > best) {  // the first of equal maxima wins
            best = s;
            best_lag = lag;
        }
        total += s;
    }

    // A parabola through the best score and its neighbours places the peak
    // between whole lags; the neighbours are scored again rather than kept.
    float refined = to_float(best_lag);
    if (lo < best_lag && best_lag < hi) {
        const float y0 = score(best_lag - 1);
        const float y1 = best;
        const float y2 = score(best_lag + 1);
        const float d = y0 - 2.0f * y1 + y2;
        if (std::fabs(d) > 1e-12f) {
            const float offset = 0.5f * (y0 - y2) / d;
            if (std::fabs(offset) < 1.0f) refined = to_float(best_lag) + offset;
        }
    }
    return LagPeak{true, refined, best, total / to_float(hi - lo + 1)};
}

TempoEstimate estimate_tempo(std::span<const float> envelope, float fps) {
    TempoEstimate estimate;
    const std::uint64_t frame_count = envelope.size();
    if (frame_count == 0) return estimate;

    // Only the envelope above its mean carries onsets.
    const float mean = sum_of(envelope) / to_float(frame_count);
    std::vector<float>& d = estimate.deviation;
    d.resize(frame_count);
    float energy = 0.0f;
    for (std::uint64_t i = 0; i < frame_count; ++i) {
        d[i] = max_nan_other(envelope[i] - mean, 0.0f);
        energy += d[i] * d[i];
    }
    if (energy <= 1e-9f) return estimate;

    const std::uint64_t min_lag = std::max<std::uint64_t>(
        trunc_saturating<std::uint64_t>(
            round_half_away(seconds_per_minute * fps / fastest_searched_bpm)),
        2);
    const std::uint64_t max_lag = std::min(
        frame_count / 2, trunc_saturating<std::uint64_t>(
                             round_half_away(seconds_per_minute * fps / slowest_searched_bpm)));
    if (max_lag <= min_lag + 2) return estimate;

    estimate.global = find_lag_peak(d, min_lag, max_lag);
    if (!estimate.global.found) return estimate;
    estimate.usable = true;
    estimate.confidence = tempo_confidence(estimate.global);

    // Fold the tempo into one octave, the period with it.
    float lag = estimate.global.lag;
    float bpm = seconds_per_minute * fps / lag;
    while (bpm < slowest_folded_bpm) {
        bpm = 2.0f * bpm;
        lag = lag / 2.0f;
    }
    while (bpm > fastest_folded_bpm) {
        bpm = bpm / 2.0f;
        lag = 2.0f * lag;
    }
    estimate.bpm = bpm;
    const float period = max_nan_other(lag, shortest_period);
    estimate.period = period;

    estimate.local = local_tempos(d, fps, period, min_lag, max_lag);
    return estimate;
}

std::vector<LocalTempo> local_tempos(std::span<const float> deviation, float fps, float period,
                                     std::uint64_t min_lag, std::uint64_t max_lag,
                                     WindowPeriodReading reread) {
    const std::uint64_t frame_count = deviation.size();
    const std::uint64_t window =
        std::max(trunc_saturating<std::uint64_t>(local_window_seconds * fps),
                 trunc_saturating<std::uint64_t>(local_window_beats * period));
    const std::uint64_t hop =
        std::max<std::uint64_t>(trunc_saturating<std::uint64_t>(local_hop_seconds * fps), 2);
    const std::uint64_t lo =
        std::max(min_lag, trunc_saturating<std::uint64_t>(local_lag_low * period));
    const std::uint64_t hi =
        std::min(max_lag, trunc_saturating<std::uint64_t>(local_lag_high * period));
    if (frame_count < window + hop) return {};

    std::vector<float> part(window);
    std::vector<LocalTempo> raw;
    for (std::uint64_t s = 0; s + window <= frame_count; s += hop) {
        std::copy_n(deviation.begin() + static_cast<std::ptrdiff_t>(s), window, part.begin());
        const float part_mean = sum_of(part) / to_float(window);
        for (float& v : part) v = max_nan_other(v - part_mean, 0.0f);
        const LagPeak peak = find_lag_peak(part, lo, hi);
        if (peak.found) {
            raw.push_back(LocalTempo{s + window / 2, reread ? reread(part, peak.lag) : peak.lag});
        }
    }
    return smooth_local_tempos(raw);
}

std::vector<LocalTempo> smooth_local_tempos(std::span<const LocalTempo> raw) {
    // Median of each estimate and its neighbours, always from the unsmoothed
    // lags, removes single outlying windows.
    std::vector<LocalTempo> smoothed(raw.begin(), raw.end());
    if (raw.size() <= 2) return smoothed;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        std::array<float, 3> near{};
        std::size_t count = 0;
        const std::size_t first = i == 0 ? 0 : i - 1;
        const std::size_t last = std::min(i + 1, raw.size() - 1);
        for (std::size_t j = first; j <= last; ++j) near[count++] = raw[j].lag;
        smoothed[i].lag = median_in_place(std::span<float>(near.data(), count));
    }
    return smoothed;
}

float local_period(std::span<const LocalTempo> local, float global_period, std::uint64_t t) {
    if (local.empty()) return global_period;
    if (t <= local.front().centre_frame) return local.front().lag;
    if (t >= local.back().centre_frame) return local.back().lag;
    // The centres increase, so the first pair with a.centre <= t <= b.centre
    // ends at the first centre that is not below t.
    const auto b = std::lower_bound(
        local.begin(), local.end(), t,
        [](const LocalTempo& e, std::uint64_t frame) { return e.centre_frame < frame; });
    const auto a = b - 1;
    const std::uint64_t gap = std::max<std::uint64_t>(b->centre_frame - a->centre_frame, 1);
    return a->lag + (b->lag - a->lag) * to_float(t - a->centre_frame) / to_float(gap);
}

std::vector<std::uint64_t> track_beats(std::span<const float> normalised,
                                       std::span<const LocalTempo> local, float global_period) {
    const std::uint64_t frame_count = normalised.size();
    if (frame_count == 0) return {};

    // score[t]: best chain of beats ending at t; predecessor[t]: the beat
    // before t in that chain, -1 when t starts the chain.
    std::vector<float> score(frame_count, 0.0f);
    std::vector<std::int64_t> predecessor(frame_count, -1);
    for (std::uint64_t t = 0; t < frame_count; ++t) {
        const float per = max_nan_other(local_period(local, global_period, t), shortest_period);
        const std::uint64_t hi_lag = trunc_saturating<std::uint64_t>(longest_beat_interval * per);
        const std::uint64_t lo_lag = trunc_saturating<std::uint64_t>(shortest_beat_interval * per);
        const std::uint64_t top = std::min(hi_lag, t);
        float best = 0.0f;
        std::int64_t from = -1;
        for (std::uint64_t lag = lo_lag; lag <= top; ++lag) {
            // Penalise intervals by their log distance from the period.
            const float deviation = cr_logf(to_float(lag) / per);
            const float c = score[t - lag] - interval_penalty * (deviation * deviation);
            if (c > best) {
                best = c;
                from = static_cast<std::int64_t>(t - lag);
            }
        }
        score[t] = best + normalised[t];
        predecessor[t] = from;
    }

    // The chain ends at the best frame within reach of the end.
    const std::uint64_t reach = trunc_saturating<std::uint64_t>(
        last_beat_reach * local_period(local, global_period, frame_count - 1));
    return beats_of_best_chain(score, predecessor, reach);
}

std::vector<std::uint64_t> beats_of_best_chain(std::span<const float> score,
                                               std::span<const std::int64_t> predecessor,
                                               std::uint64_t reach) {
    const std::uint64_t frame_count = score.size();
    if (frame_count == 0) return {};
    const std::uint64_t first = reach >= frame_count - 1 ? 0 : frame_count - 1 - reach;
    std::uint64_t end = first;
    for (std::uint64_t t = first + 1; t < frame_count; ++t) {
        if (score[t] > score[end]) end = t;
    }
    if (!(score[end] > 0.0f)) return {};

    static constexpr std::size_t max_beats = 100001;
    std::vector<std::uint64_t> beats;
    std::int64_t frame = static_cast<std::int64_t>(end);
    while (frame >= 0 && beats.size() < max_beats) {
        beats.push_back(static_cast<std::uint64_t>(frame));
        frame = predecessor[static_cast<std::size_t>(frame)];
    }
    std::reverse(beats.begin(), beats.end());
    return beats;
}

std::vector<TempoPoint> tempo_points_from_beats(std::span<const float> beats, float global_bpm) {
    const std::size_t n = beats.size();
    if (n < 4) return {TempoPoint{0.0f, global_bpm}};

    std::vector<float> interval(n - 1);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        interval[i] = max_nan_other(beats[i + 1] - beats[i], shortest_beat_gap);
    }

    // Local tempo from the median of the intervals around each one, folded
    // into the same octave as the global tempo.
    std::vector<float> local(n - 1);
    bool in_range = true;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const std::size_t first = i >= neighbour_intervals ? i - neighbour_intervals : 0;
        const std::size_t last = std::min(i + neighbour_intervals, n - 2);
        std::array<float, 2 * neighbour_intervals + 1> near{};
        std::size_t count = 0;
        for (std::size_t j = first; j <= last; ++j) near[count++] = interval[j];
        float bpm = seconds_per_minute / median_in_place(std::span<float>(near.data(), count));
        // A zero tempo (from an infinite interval) cannot be doubled into range;
        // it is left for the range check below instead of looping forever.
        while (bpm < slowest_folded_bpm && bpm > 0.0f) bpm = bpm * 2.0f;
        while (bpm > fastest_folded_bpm) bpm = bpm / 2.0f;
        local[i] = bpm;
        if (!bpm_range.contains(bpm)) in_range = false;
    }

    std::vector<TempoPoint> points;
    if (!in_range) {
        points = {TempoPoint{0.0f, global_bpm}};
    } else {
        // A change starts at the beat that opens the first of its intervals and
        // takes the tempo of the last.
        points = {TempoPoint{0.0f, local[0]}};
        float reference = local[0];
        const auto deviates = [&reference](float bpm) {
            return std::fabs(bpm - reference) / reference > tempo_change_ratio;
        };
        std::uint32_t run = 0;
        std::size_t run_start = 0;
        if (deviates(local[1])) {
            run = 1;
            run_start = 1;
        }
        for (std::size_t i = 2; i + 1 < n; ++i) {
            if (!deviates(local[i])) {
                run = 0;
                continue;
            }
            if (run == 0) run_start = i;
            if (run + 1 < intervals_for_change) {
                ++run;
            } else {
                points.push_back(TempoPoint{beats[run_start], local[i]});
                reference = local[i];
                run = 0;
            }
        }
    }

    // A steady tempo is best measured over the whole span of the beats.
    if (points.size() == 1) {
        const float span = beats[n - 1] - beats[0];
        if (span > shortest_averaged_span) {
            const float average = to_float(n - 1) * seconds_per_minute / span;
            if (bpm_range.contains(average)) points[0].bpm = average;
        }
    }
    return points;
}

RhythmResult analyze_rhythm(const SpectralFrames& frames, std::optional<float> forced_bpm) {
    RhythmResult result = no_rhythm_result();
    const std::uint64_t frame_count = frames.frames.size();
    const float fps = frames.frame_rate;

    if (frame_count >= fewest_rhythm_frames && fps > 0.0f) {
        std::vector<float> envelope(frame_count);
        for (std::uint64_t i = 0; i < frame_count; ++i) envelope[i] = frames.frames[i].flux;
        TempoEstimate estimate = estimate_tempo(envelope, fps);
        if (estimate.usable) {
            // Beat scores in units of the mean onset strength; the deviation
            // list is not needed afterwards, so it is normalised in place.
            std::vector<float>& onset = estimate.deviation;
            const float mean = sum_of(onset) / to_float(frame_count);
            if (mean > 1e-9f) {
                for (float& v : onset) v = v / mean;
            }
            const std::vector<std::uint64_t> beat_frames =
                track_beats(onset, estimate.local, estimate.period);

            std::vector<float> beats(beat_frames.size());
            for (std::size_t i = 0; i < beat_frames.size(); ++i) {
                beats[i] = to_float(beat_frames[i]) / fps + frames.time_offset;
            }
            result.tempo = tempo_points_from_beats(beats, estimate.bpm);

            std::vector<float> values(result.tempo.size());
            float lowest = result.tempo[0].bpm;
            float highest = result.tempo[0].bpm;
            for (std::size_t i = 0; i < result.tempo.size(); ++i) {
                values[i] = result.tempo[i].bpm;
                if (values[i] < lowest) lowest = values[i];
                if (values[i] > highest) highest = values[i];
            }
            result.bpm = median_in_place(values);
            result.bpmMin = lowest;
            result.bpmMax = highest;
            result.beatPhase = beats.empty() ? 0.0f : beats[0];
            result.bpmConfidence = estimate.confidence;
            result.beats = std::move(beats);
        }
    }

    force_tempo(result, forced_bpm);
    return result;
}

}  // namespace tonewright
