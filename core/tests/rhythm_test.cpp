/*
 * Tests tempo and beat detection stage by stage on synthetic onset envelopes, then end to end
 * through analyze_rhythm. The stages build on one another: lag scores give a peak lag, that gives
 * a global and local tempo, the periods steer beat tracking, and beat times become tempo points.
 * Many expected values are compared with exact float equality, since the tests repeat the same
 * formula in the same order. Rearranging arithmetic in the tested code can therefore break them
 * even when the result is mathematically equal.
 */
#include "rhythm.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace tonewright {
namespace {

// One frame per 511 samples, about 86.3 frames per second.
constexpr float kFps441 = 44100.0f / 511.0f;  // frames per second at 44.1 kHz
// Half of the 4096-sample transform that frames_of sets, about 0.046 s.
constexpr float kOffset441 = 2048.0f / 44100.0f;

// An onset envelope with a spike of 0.5 on a faint floor at every beat of a
// steady pulse starting at `first_beat` seconds.
std::vector<float> pulse_envelope(float fps, float seconds, float bpm, float first_beat = 0.25f) {
    const auto count = static_cast<std::size_t>(seconds * fps);
    std::vector<float> flux(count, 0.01f);
    // Frames per beat, usually not whole: at 120 bpm and 86.3 frames per second it is 43.15.
    const float period = 60.0f * fps / bpm;
    for (float f = first_beat * fps; f < static_cast<float>(count); f += period) {
        // Rounding happens only on writing, while f keeps its fraction. Errors thus do not add up:
        // at 120 bpm the gaps are mostly 43 frames with an occasional 44, and the mean stays at
        // 43.15.
        flux[static_cast<std::size_t>(std::lround(f))] = 0.5f;
    }
    return flux;
}

// Wraps an envelope as analysis frames in which only the last value differs from frame to frame.
// The offset is what separates a frame's index divided by the rate from its time in the recording.
SpectralFrames frames_of(const std::vector<float>& flux, float fps = kFps441,
                         float offset = kOffset441) {
    SpectralFrames frames;
    for (float f : flux) frames.push_back(FrameAnalysis{{}, 0.1f, f});
    frames.fft_size = 4096;
    frames.frame_rate = fps;
    frames.hop_seconds = 1.0f / fps;
    frames.time_offset = offset;
    return frames;
}

// The result is element n / 2 of the sorted values, with no averaging of the middle two: four
// values give index 2, here 3. An empty list gives 0. The 21 values run from -11 to 9 when sorted,
// so index 10 holds -1.
TEST(RhythmMedian, UpperMiddleOfSortedCopy) {
    struct Case {
        std::vector<float> values;
        float expected;
    };
    const Case cases[] = {
        {{}, 0.0f},
        {{3.0f}, 3.0f},
        {{2.0f, 1.0f}, 2.0f},  // two values: the larger
        {{5.0f, 1.0f, 3.0f}, 3.0f},
        {{4.0f, 1.0f, 3.0f, 2.0f}, 3.0f},
        {{9.0f, 8.0f, 7.0f, 6.0f, 5.0f, 4.0f, 3.0f, 2.0f, 1.0f, 0.0f, -1.0f, -2.0f, -3.0f, -4.0f,
          -5.0f, -6.0f, -7.0f, -8.0f, -9.0f, -10.0f, -11.0f},
         -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values.size());
        // Taken before the call to show that the caller's values are not reordered.
        const std::vector<float> before = c.values;
        EXPECT_EQ(median(c.values), c.expected);
        EXPECT_EQ(c.values, before);
    }
}

// The score averages x[i] * x[i + k * lag] for k = 1 to 4, weights each mean by 1 / k and divides
// by the weights of the terms that exist. Lag 0 and lags with no pair of values score 0.
TEST(RhythmLagScore, WeightedMeanProductsOfTheLagMultiples) {
    const std::vector<float> ramp{1.0f, 2.0f, 3.0f, 4.0f, 5.0f};
    // Lag 2 on five values: m1 = (1*3 + 2*4 + 3*5) / 3, m2 = (1*5) / 1.
    EXPECT_EQ(lag_score(ramp, 2), (26.0f / 3.0f * 1.0f + 5.0f * 0.5f) / 1.5f);
    // Lag 1: four terms, each over the products that exist.
    const float m1 = (2.0f + 6.0f + 12.0f + 20.0f) / 4.0f;
    const float m2 = (3.0f + 8.0f + 15.0f) / 3.0f;
    const float m3 = (4.0f + 10.0f) / 2.0f;
    const float m4 = 5.0f / 1.0f;
    EXPECT_EQ(lag_score(ramp, 1),
              (m1 * 1.0f + m2 * 0.5f + m3 * 0.33333334f + m4 * 0.25f) / 2.0833335f);
    EXPECT_EQ(lag_score(ramp, 4), 5.0f);  // one product, one term
    EXPECT_EQ(lag_score(ramp, 0), 0.0f);
    EXPECT_EQ(lag_score(ramp, 5), 0.0f);
    EXPECT_EQ(lag_score(ramp, 99), 0.0f);
}

TEST(RhythmLagScore, LongSequenceMatchesTheDefinition) {
    // The four sums share one pass over the common range; every product must
    // still land in its own sum, in index order, with the right tail.
    std::vector<float> x(203);
    // A fixed seed and wrapping 32-bit arithmetic give the same sequence on each run. The shift
    // leaves 24 bits, which a float holds exactly, so the values lie in 0 up to but not including
    // 1.
    std::uint32_t state = 12345;
    for (float& v : x) {
        state = state * 1664525u + 1013904223u;
        v = static_cast<float>(state >> 8) / 16777216.0f;
    }
    const float weights[] = {1.0f, 0.5f, 0.33333334f, 0.25f};
    // Running totals of the weights above, indexed by the number of terms minus one.
    const float weight_sums[] = {1.0f, 1.5f, 1.8333334f, 2.0833335f};
    // With 203 values these lags sit on the edges where a term drops out: 50 still has four terms
    // (200 < 203), 51 and 67 have three, 68 and 101 two, and 202 one.
    for (std::uint64_t a : {1u, 7u, 50u, 51u, 67u, 68u, 101u, 202u}) {
        SCOPED_TRACE(a);
        float total = 0.0f;
        std::uint64_t terms = 0;
        for (std::uint64_t k = 1; k <= 4 && k * a < x.size(); ++k) {
            float sum = 0.0f;
            for (std::uint64_t i = 0; i + k * a < x.size(); ++i) sum += x[i] * x[i + k * a];
            total += sum / static_cast<float>(x.size() - k * a) * weights[k - 1];
            // Each lag in the list is below 203, so at least one term exists and the index terms -
            // 1 below cannot wrap.
            terms = k;
        }
        EXPECT_EQ(lag_score(x, a), total / weight_sums[terms - 1]);
    }
}

// The upper limit is first clipped to half the length. What remains must reach beyond lo + 2: lags
// 4 to 6 are three candidates and still too few.
TEST(RhythmFindLagPeak, RangesTooShortAreNotFound) {
    const std::vector<float> seven(7, 1.0f);
    const std::vector<float> twenty(20, 1.0f);
    struct Case {
        const std::vector<float>* x;
        std::uint64_t lo, hi;
    };
    const Case cases[] = {
        {&seven, 1, 3},    // fewer than 8 values
        {&twenty, 4, 6},   // hi = lo + 2
        {&twenty, 8, 20},  // n / 2 = 10 = lo + 2
        {&twenty, 9, 12},  // lo beyond n / 2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lo << ".." << c.hi);
        EXPECT_FALSE(find_lag_peak(*c.x, c.lo, c.hi).found);
    }
}

// All scores are 0, so the first lag, 3, wins the tie. It sits at the edge of the range and is
// returned unrefined. Silence still counts as found, so a caller has to look at the peak's height
// as well.
TEST(RhythmFindLagPeak, FirstOfEqualMaximaAndNoRefinementAtTheEdge) {
    const std::vector<float> silence(32, 0.0f);
    const LagPeak peak = find_lag_peak(silence, 3, 9);
    EXPECT_TRUE(peak.found);
    EXPECT_EQ(peak.lag, 3.0f);
    EXPECT_EQ(peak.peak, 0.0f);
    EXPECT_EQ(peak.mean, 0.0f);
}

TEST(RhythmFindLagPeak, RefinesBetweenWholeLagsAndAveragesOverTheClippedRange) {
    // Pulses 4.5 frames apart, rounded down: gaps of 4, 5 and 4 frames.
    std::vector<float> x(16, 0.0f);
    for (std::size_t f : {0u, 4u, 9u, 13u}) x[f] = 1.0f;
    // Sixteen values halve to 8, leaving the seven lags 2 to 8 that the loop below scores again.
    const LagPeak peak = find_lag_peak(x, 2, 100);  // hi is clipped to 8
    ASSERT_TRUE(peak.found);

    float best = -1.0f, sum = 0.0f;
    std::uint64_t best_lag = 0;
    for (std::uint64_t lag = 2; lag <= 8; ++lag) {
        const float s = lag_score(x, lag);
        // Strictly greater, so that the first of equal lags is kept, as in the tested search.
        if (s > best) {
            best = s;
            best_lag = lag;
        }
        sum += s;
    }
    EXPECT_EQ(peak.peak, best);
    EXPECT_EQ(best_lag, 4u);
    EXPECT_EQ(peak.mean, sum / 7.0f);
    const float y0 = lag_score(x, best_lag - 1), y2 = lag_score(x, best_lag + 1);
    // The vertex of a parabola through three neighbouring scores; d is negative at a peak. Here
    // lag 3 scores about 0.046, lag 4 0.091 and lag 5 0.050, so the vertex moves slightly towards
    // 5, to about 4.02.
    const float d = y0 - 2.0f * best + y2;
    EXPECT_EQ(peak.lag, static_cast<float>(best_lag) + 0.5f * (y0 - y2) / d);
    EXPECT_GT(peak.lag, 4.0f);
    EXPECT_LT(peak.lag, 5.0f);
}

// A pulse every 4 frames fits lags 4, 8 and 12 alike; weights choose among them.
TEST(RhythmFindLagPeak, WeightsChooseAmongLagsThatFitAlike) {
    std::vector<float> x(240, 0.0f);
    for (std::size_t f = 0; f < x.size(); f += 4) x[f] = 1.0f;
    // Lags 3 and 5 score alike, as each meets the pulses only at its fourth multiple (12 and 20).
    // The refinement therefore shifts nothing and 4 comes out exact.
    EXPECT_EQ(find_lag_peak(x, 3, 13).lag, 4.0f);
    // Weights are indexed by lag itself, not by distance from lo, so 14 entries are needed to
    // cover lag 13. Halving lags 4 and 8 leaves 12 as the best.
    std::vector<float> weight(14, 0.5f);
    weight[12] = 1.0f;
    const LagPeak peak = find_lag_peak(x, 3, 13, weight);
    EXPECT_EQ(peak.lag, 12.0f);
    EXPECT_EQ(peak.peak, lag_score(x, 12));
}

// The tempo is 60 * fps / lag. Folding doubles or halves bpm and changes period the opposite way,
// while global.lag keeps the lag as found: 200 bpm at lag 30 becomes 100 bpm with period 60.
TEST(RhythmEstimateTempo, FoldsTheGlobalTempoIntoOneOctave) {
    // At 100 frames per second whole lags are exact tempos: 30 frames is 200
    // bpm, 120 frames 50 bpm. Both fold to 100 bpm, a period of 60 frames.
    struct Case {
        std::size_t frames;
        std::size_t period;
        float raw_lag;
        float bpm;
        float folded_period;
    };
    const Case cases[] = {
        {100, 30, 30.0f, 100.0f, 60.0f},    // lags up to 50 only: no multiple of 30 competes
        {400, 120, 120.0f, 100.0f, 60.0f},  // 50 bpm: no multiple of 120 within 40 bpm
        // 176.47 bpm lies just above the range: halved to 88.24 bpm.
        {100, 34, 34.0f, 6000.0f / 68.0f, 68.0f},
        // 75 bpm and 171.43 bpm lie inside it and stay as they are.
        {400, 80, 80.0f, 75.0f, 80.0f},
        {100, 35, 35.0f, 6000.0f / 35.0f, 35.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.period);
        std::vector<float> flux(c.frames, 0.0f);
        for (std::size_t f = 0; f < c.frames; f += c.period) flux[f] = 1.0f;
        const TempoEstimate estimate = estimate_tempo(flux, 100.0f);
        ASSERT_TRUE(estimate.usable);
        EXPECT_EQ(estimate.global.lag, c.raw_lag);
        EXPECT_EQ(estimate.bpm, c.bpm);
        EXPECT_EQ(estimate.period, c.folded_period);
        // The local windows are 690 frames at 86.3 frames per second, about 8 s; even 400 frames
        // at 100 per second fall short of that.
        EXPECT_TRUE(estimate.local.empty());  // shorter than one window
    }
}

// A constant envelope has the same mean product at each lag, so no lag stands out.
TEST(RhythmEstimateTempo, NoRhythmIsNotUsable) {
    struct Case {
        const char* name;
        std::vector<float> flux;
        float fps;
    };
    // The same envelope is usable at 100 frames per second in the test above. At 200 the smallest
    // lag, 55, already exceeds the largest allowed, 100 / 2 = 50.
    std::vector<float> pulse(100, 0.0f);
    for (std::size_t f = 0; f < 100; f += 30) pulse[f] = 1.0f;
    const Case cases[] = {
        {"silent", std::vector<float>(500, 0.0f), 100.0f},
        {"constant", std::vector<float>(500, 0.3f), 100.0f},
        {"lag range too narrow", pulse, 200.0f},  // lags from 55, but only 100 frames
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(estimate_tempo(c.flux, c.fps).usable);
    }
}

TEST(RhythmEstimateTempo, LocalWindowsFollowTheGlobalPeriod) {
    const std::vector<float> flux = pulse_envelope(kFps441, 30.0f, 120.0f);
    const TempoEstimate estimate = estimate_tempo(flux, kFps441);
    ASSERT_TRUE(estimate.usable);
    EXPECT_NEAR(estimate.bpm, 120.0f, 0.5f);
    EXPECT_GT(estimate.confidence, 0.0f);
    // W = 690 frames, H = 129: (2589 - 690) / 129 + 1 windows, centred 345 + s.
    ASSERT_EQ(estimate.local.size(), 15u);
    // The division gives 14.7, rounded down to 14 steps plus the first window. Each window should
    // find the period of 120 bpm, 60 * 86.3 / 120 = 43.15 frames.
    for (std::size_t i = 0; i < estimate.local.size(); ++i) {
        EXPECT_EQ(estimate.local[i].centre_frame, 345u + 129u * i);
        EXPECT_NEAR(estimate.local[i].lag, 43.15f, 0.2f);
    }
}

// Each lag becomes the median of itself and its direct neighbours. At the ends two values remain
// and the larger is taken, so [0] becomes 5 from {1, 5}. Centre frames stay as they are.
TEST(RhythmSmoothLocalTempos, MediansOfTheUnsmoothedNeighbours) {
    const std::vector<LocalTempo> raw{{10, 1.0f}, {20, 5.0f}, {30, 2.0f}, {40, 8.0f}};
    const std::vector<LocalTempo> smoothed = smooth_local_tempos(raw);
    ASSERT_EQ(smoothed.size(), 4u);
    const float expected[] = {5.0f, 2.0f, 5.0f, 8.0f};  // reading 5 back at [1] would give 5
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(smoothed[i].lag, expected[i]) << i;
        EXPECT_EQ(smoothed[i].centre_frame, raw[i].centre_frame);
    }
    const std::vector<LocalTempo> two{{10, 1.0f}, {20, 5.0f}};
    // Two entries are left unsmoothed; the median rule would have made the first one 5.
    EXPECT_EQ(smooth_local_tempos(two)[0].lag, 1.0f);
}

// Between two centres the period is linear: frame 150 lies halfway from 40 to 50 and gives 45.
// Outside them the nearest value holds, and the fallback of 33 is used when there are no local
// tempos.
TEST(RhythmLocalPeriod, HoldsAtTheEndsAndInterpolatesBetween) {
    const std::vector<LocalTempo> local{{100, 40.0f}, {200, 50.0f}, {300, 44.0f}};
    struct Case {
        std::uint64_t t;
        float expected;
    };
    const Case cases[] = {
        {0, 40.0f},   {100, 40.0f}, {150, 45.0f}, {200, 50.0f},
        {250, 47.0f}, {300, 44.0f}, {999, 44.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(local_period(local, 33.0f, c.t), c.expected);
    }
    EXPECT_EQ(local_period({}, 33.0f, 150), 33.0f);
}

TEST(RhythmTrackBeats, FollowsThePulse) {
    std::vector<float> onset(100, 0.0f);
    for (std::size_t f = 5; f < 100; f += 10) onset[f] = 1.0f;
    const std::vector<std::uint64_t> expected{5, 15, 25, 35, 45, 55, 65, 75, 85, 95};
    EXPECT_EQ(track_beats(onset, {}, 10.0f), expected);
    // Local periods that agree give the same beats.
    const std::vector<LocalTempo> local{{30, 10.0f}, {70, 10.0f}};
    // The global period of 25 does not fit the pulses, so the expected beats appear only if the
    // local periods take precedence.
    EXPECT_EQ(track_beats(onset, local, 25.0f), expected);
}

TEST(RhythmTrackBeats, ShortAndEmptyChains) {
    struct Case {
        const char* name;
        std::vector<float> onset;
        float period;
        std::vector<std::uint64_t> expected;
    };
    const Case cases[] = {
        {"no onsets", std::vector<float>(50, 0.0f), 10.0f, {}},
        // Two periods reach past frame 0: the search starts at 0.
        {"shorter than the end search", {0.0f, 0.0f, 3.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, 10.0f, {2}},
        {"empty", {}, 10.0f, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(track_beats(c.onset, {}, c.period), c.expected);
    }
}

// Pulses on each second frame make a chain of 105000 beats, more than the result may hold. The
// earliest are dropped: 100001 remain, from frame 9998 to 209998.
TEST(RhythmTrackBeats, KeepsTheLastBeatsOfAnOverlongChain) {
    std::vector<float> onset(210000, 0.0f);
    for (std::size_t f = 0; f < onset.size(); f += 2) onset[f] = 1.0f;
    const std::vector<std::uint64_t> beats = track_beats(onset, {}, 2.0f);
    ASSERT_EQ(beats.size(), 100001u);
    EXPECT_EQ(beats.front(), 209998u - 2u * 100000u);
    EXPECT_EQ(beats.back(), 209998u);
}

// Beat times from a first beat and a list of intervals (all exact in float).
std::vector<float> beats_from(float first, const std::vector<float>& intervals) {
    std::vector<float> beats{first};
    for (float v : intervals) beats.push_back(beats.back() + v);
    return beats;
}

// Fewer than four beats return the fallback of 111 bpm. The averaged case has a median of 120 bpm,
// but its four intervals span 2.125 s and give about 112.9. The point is placed at time 0 even
// though the first beat is at 1 s.
TEST(RhythmTempoPoints, SinglePointCases) {
    struct Case {
        const char* name;
        std::vector<float> beats;
        float expected;
    };
    const Case cases[] = {
        {"no beats", {}, 111.0f},
        {"three beats", {0.0f, 0.5f, 1.0f}, 111.0f},
        // 192 bpm folds to 96; the span of 0.9375 s is too short to average.
        {"short span", beats_from(0.0f, {0.3125f, 0.3125f, 0.3125f}), 96.0f},
        // Steady within 2.5 %: the whole span gives (N - 1) * 60 / span.
        {"averaged", beats_from(1.0f, {0.5f, 0.5f, 0.5f, 0.625f}), 4.0f * 60.0f / 2.125f},
        {"averaged, long", beats_from(0.0f, std::vector<float>(20, 0.5f)), 120.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<TempoPoint> expected{{0.0f, c.expected}};
        EXPECT_EQ(tempo_points_from_beats(c.beats, 111.0f), expected);
    }
}

TEST(RhythmTempoPoints, ChangeNeedsThreeDeviatingIntervalsInARow) {
    // 0.5 s intervals are 120 bpm, 0.625 s 96 bpm and 0.375 s 160 bpm. Each
    // local tempo is the median of up to seven intervals, so the slow
    // intervals are placed where exactly the wanted medians turn slow.
    std::vector<float> two(20, 0.5f);
    // Median i covers intervals i - 3 to i + 3 and turns slow with four slow ones among seven.
    // Median 11 sees 8, 9, 10 and 13; median 12 sees just 9, 10 and 13.
    for (std::size_t i : {8u, 9u, 10u, 13u}) two[i] = 0.625f;  // medians 10 and 11 slow
    std::vector<float> three = two;
    three[14] = 0.625f;  // medians 10, 11 and 12 slow
    std::vector<float> at_start(20, 0.5f);
    // Windows are cut off at the start. Median 0 has two fast and two normal intervals, and the
    // upper middle is the normal one, so the run begins at 1.
    for (std::size_t i : {2u, 3u, 4u, 5u}) at_start[i] = 0.375f;  // medians 1..5 fast

    struct Case {
        const char* name;
        std::vector<float> intervals;
        std::vector<std::pair<std::size_t, float>> changes;  // beat index, bpm
    };
    const Case cases[] = {
        {"two deviating", two, {}},
        // Then back to 120 from 13 on, which deviates from 96 in turn.
        {"three deviating", three, {{10, 96.0f}, {13, 120.0f}}},
        {"run from the first interval", at_start, {{1, 160.0f}, {6, 120.0f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> beats = beats_from(0.0f, c.intervals);
        std::vector<TempoPoint> expected{{0.0f, 120.0f}};
        // Interval i starts at beat i, so a change takes the time of the beat that opens its first
        // deviating interval.
        for (const auto& [index, bpm] : c.changes) expected.push_back({beats[index], bpm});
        if (expected.size() == 1) {
            // Without a change the single tempo is the average over the whole span, not the
            // median: 20 intervals in 10.5 s give about 114.3 bpm.
            expected[0].bpm = 20.0f * 60.0f / (beats.back() - beats.front());
        }
        EXPECT_EQ(tempo_points_from_beats(beats, 111.0f), expected);
    }
}

// The result when no rhythm is found: 120 bpm from time 0 with no beats. Confidence 0 is what
// tells it from a measured 120 bpm.
void expect_default(const RhythmResult& r) {
    const std::vector<TempoPoint> tempo{{0.0f, 120.0f}};
    EXPECT_EQ(r.tempo, tempo);
    EXPECT_EQ(r.bpm, 120.0f);
    EXPECT_EQ(r.bpmMin, 120.0f);
    EXPECT_EQ(r.bpmMax, 120.0f);
    EXPECT_EQ(r.beatPhase, 0.0f);
    EXPECT_EQ(r.bpmConfidence, 0.0f);
    EXPECT_TRUE(r.beats.empty());
}

// The clear pulse shows that 63 frames are too few and a frame rate of 0 is refused, whatever the
// envelope holds.
TEST(RhythmAnalyze, NoUsableRhythmGivesTheDefault) {
    const std::vector<float> pulse = pulse_envelope(kFps441, 20.0f, 120.0f);
    struct Case {
        const char* name;
        SpectralFrames frames;
    };
    const Case cases[] = {
        {"no frames", frames_of({})},
        {"63 frames of a clear pulse", frames_of(std::vector<float>(pulse.begin(), pulse.begin() + 63))},
        {"frame rate 0", frames_of(pulse, 0.0f)},
        {"silent", frames_of(std::vector<float>(2000, 0.0f))},
        {"constant", frames_of(std::vector<float>(2000, 0.25f))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_default(analyze_rhythm(c.frames, std::nullopt));
    }
}

TEST(RhythmAnalyze, SteadyPulseAt120) {
    const RhythmResult r = analyze_rhythm(frames_of(pulse_envelope(kFps441, 30.0f, 120.0f)), std::nullopt);
    ASSERT_EQ(r.tempo.size(), 1u);
    EXPECT_EQ(r.tempo[0].time, 0.0f);
    EXPECT_NEAR(r.bpm, 120.0f, 0.5f);
    EXPECT_EQ(r.bpmMin, r.bpm);
    EXPECT_EQ(r.bpmMax, r.bpm);
    EXPECT_GT(r.bpmConfidence, 0.0f);
    EXPECT_LE(r.bpmConfidence, 1.0f);
    ASSERT_GE(r.beats.size(), 55u);
    EXPECT_EQ(r.beatPhase, r.beats[0]);
    // Beat times include the frames' time offset, so even a beat on frame 0 could not come
    // earlier.
    EXPECT_GE(r.beats[0], kOffset441);
    for (std::size_t i = 1; i < r.beats.size(); ++i) {
        // Beats fall on whole frames, so an interval may miss 0.5 s by up to one frame, about
        // 0.012 s.
        EXPECT_NEAR(r.beats[i] - r.beats[i - 1], 0.5f, 1.0f / kFps441) << i;
    }
    const float span = r.beats.back() - r.beats.front();
    EXPECT_EQ(r.bpm, static_cast<float>(r.beats.size() - 1) * 60.0f / span);
}

TEST(RhythmAnalyze, TempoChangeGivesTwoPointsAndTheUpperMedian) {
    std::vector<float> flux = pulse_envelope(kFps441, 40.0f, 100.0f);
    const std::vector<float> faster = pulse_envelope(kFps441, 40.0f, 140.0f, 0.0f);
    // The frame where beat 66 of the slow pulse would fall: 0.25 s + 66 * 0.6 s = 39.85 s, or
    // frame 3439. The faster envelope starts with a spike on its frame 0, so it takes that beat's
    // place and the join adds no odd interval.
    const std::size_t join = static_cast<std::size_t>(std::lround(0.25f * kFps441 +
                                                                   66.0f * 60.0f / 100.0f * kFps441));
    flux.resize(join);
    flux.insert(flux.end(), faster.begin(), faster.end());
    const RhythmResult r = analyze_rhythm(frames_of(flux), std::nullopt);
    ASSERT_EQ(r.tempo.size(), 2u);
    EXPECT_NEAR(r.tempo[0].bpm, 100.0f, 1.0f);
    EXPECT_NEAR(r.tempo[1].bpm, 140.0f, 1.5f);
    EXPECT_NEAR(r.tempo[1].time, static_cast<float>(join) / kFps441, 1.0f);
    // With two tempo points the upper median is the larger, so the overall value is the 140 bpm
    // section and not a mean near 120.
    EXPECT_EQ(r.bpm, r.tempo[1].bpm);
    EXPECT_EQ(r.bpmMax, r.tempo[1].bpm);
    EXPECT_EQ(r.bpmMin, r.tempo[0].bpm);
}

// A forced tempo is held to 20..400 bpm and sets a single point with confidence 1 and phase 0. It
// applies to the default result too, which then keeps its empty beat list.
TEST(RhythmAnalyze, ForcedTempoReplacesTheStatisticsButKeepsTheBeats) {
    const SpectralFrames pulse = frames_of(pulse_envelope(kFps441, 30.0f, 120.0f));
    const RhythmResult tracked = analyze_rhythm(pulse, std::nullopt);
    struct Case {
        const char* name;
        const SpectralFrames* frames;
        float forced;
        float expected;
    };
    const SpectralFrames silent = frames_of(std::vector<float>(10, 0.0f));
    const Case cases[] = {
        {"pulse", &pulse, 90.0f, 90.0f},
        {"below range", &pulse, 5.0f, 20.0f},
        {"above range", &pulse, 1000.0f, 400.0f},
        {"default result", &silent, 90.0f, 90.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RhythmResult r = analyze_rhythm(*c.frames, c.forced);
        const std::vector<TempoPoint> tempo{{0.0f, c.expected}};
        EXPECT_EQ(r.tempo, tempo);
        EXPECT_EQ(r.bpm, c.expected);
        EXPECT_EQ(r.bpmMin, c.expected);
        EXPECT_EQ(r.bpmMax, c.expected);
        EXPECT_EQ(r.bpmConfidence, 1.0f);
        EXPECT_EQ(r.beatPhase, 0.0f);
        EXPECT_EQ(r.beats, c.frames == &pulse ? tracked.beats : std::vector<float>{});
    }
    // Keeps the comparison of beats above from passing merely because both lists are empty.
    EXPECT_FALSE(tracked.beats.empty());
}

}  // namespace
}  // namespace tonewright
