#include "precise/precise_pitches.hpp"

#include <algorithm>
#include <cmath>

#include "cr_math.hpp"
#include "numeric.hpp"

namespace tonewright {
namespace {

// Partials are weighted by (f0 + a) / (h * f0 + b): the upper partials of a
// low note count less than its first few, and a candidate an octave below a
// real note, which meets only every second partial of it, scores less than
// the note itself.
constexpr float weight_offset_hz = 52.0f;
constexpr float weight_scale_hz = 320.0f;

// A partial matches a candidate's harmonic within 4.5 % of its frequency
// (about three quarters of a semitone, room for the stretched partials of a
// piano) or a third of a bin at the bottom, where a semitone is narrower than
// a bin.
constexpr float match_tolerance = 0.045f;
constexpr float match_tolerance_bins = 0.35f;

// Partials above this share of the Nyquist frequency are not searched: the
// band near it holds little but the codecs' and resamplers' leftovers.
constexpr float search_top = 0.95f;

// A further pitch of a frame must reach this share of the first one's
// salience; the note stage applies the clip-wide thresholds.
constexpr float stop_ratio = 0.15f;

// A peak whose residual has fallen below this share of its amplitude is
// explained by the notes already found: what is left of it is the error of
// their envelopes, not the partial of another note. Set low, since in a chord
// two notes found may each have taken a share of a partial that a third note
// holds too.
constexpr float leftover_share = 0.15f;

// A note takes at most this share of what is left of a partial above its
// fundamental, however much its envelope predicts. In an ensemble, the mean
// of a partial's neighbours is itself lifted by the partials of other notes,
// and the partials of a chord tone above a note, or of another instrument's
// note, coincide with the note's own: taken as far as the envelope reaches,
// they leave such a tone too little to be found. What is kept counts only
// for a candidate with a partial that no note found so far explains, so the
// partials of a single tone still make no notes above it.
constexpr float taken_share = 0.6f;

// A found note's fundamental is often the 2nd or 3rd harmonic of a note
// below it that another voice doubles: taken whole, it leaves that note
// without its strongest partial. A candidate whose own fundamental is a peak
// no found note has touched, at least this share of its loudest partial,
// reads a residual in which the found notes took their fundamentals only up
// to `taken_share` too. A pitch under a chord, which the chord's tones make a
// harmonic series of, or under a bass note, where its attack thumps, has no
// such fundamental of its own.
constexpr float fundamental_evidence = 0.15f;

// A candidate that meets a single partial keeps this share of its salience
// once a note of the frame has been found: a lone peak beside a note is more
// often a partial of it left over than a pure tone. Not so when that peak is
// the candidate's fundamental and no found note has touched it: an ocarina's
// or a sine lead's tone over an accompaniment. The frame's first pitch
// keeps its whole salience, since nothing is left over before it; a pure
// tone would otherwise fall below the broadband clicks of note changes.
constexpr float lone_partial_share = 0.3f;
// A partial counts towards a candidate's evidence only when it reaches this
// share of the candidate's strongest partial (40 dB down). Lossy codecs leave
// faint sidebands beside a loud partial; counted as partials, they would lift
// a pitch two octaves below a pure tone, whose 4th harmonic the tone is, above
// the tone itself.
constexpr float evidence_share = 0.01f;

// Amplitudes are compressed by a square root before they are summed, so that
// the partials of quiet voices still count beside a loud one.
float compress(float amplitude) { return std::sqrt(amplitude); }

// 440 * 2^((p - 69) / 12), with the core's own exponential.
float pitch_frequency(std::uint8_t pitch) {
    return 440.0f * cr_exp2f((static_cast<float>(pitch) - 69.0f) / 12.0f);
}

// The peak nearest to `target` within `tolerance`, and how close it is: 1 at
// the target, falling to 0 at the edge of the tolerance.
struct PeakMatch {
    std::int32_t index = -1;
    float closeness = 0.0f;
};

// The peak nearest to `target` within `tolerance`. `from` is a peak index no
// later than the first peak at or above the target, so that the scan forward
// finds that peak as a binary search would.
PeakMatch nearest_peak(const std::vector<SpectralPeak>& peaks, std::size_t from, float target,
                       float tolerance) {
    std::size_t above = from;
    while (above < peaks.size() && peaks[above].frequency < target) ++above;
    PeakMatch best;
    float best_distance = tolerance;
    const auto consider = [&](std::size_t i) {
        const float distance = std::fabs(peaks[i].frequency - target);
        if (distance < best_distance) {
            best_distance = distance;
            best.index = static_cast<std::int32_t>(i);
        }
    };
    if (above < peaks.size()) consider(above);
    if (above > 0) consider(above - 1);
    if (best.index >= 0) {
        const float r = best_distance / tolerance;
        best.closeness = 1.0f - r * r;
    }
    return best;
}

}  // namespace

PrecisePitchSearch make_precise_pitch_search(std::size_t top, float bin_width, float nyquist,
                                             std::uint8_t min_pitch, std::uint8_t max_pitch) {
    PrecisePitchSearch search;
    search.picker = make_peak_picker(top, bin_width);
    const float highest = search_top * nyquist;
    for (unsigned p = min_pitch; p <= max_pitch && p > 0; ++p) {
        const float f0 = pitch_frequency(static_cast<std::uint8_t>(p));
        // Written so that a rate that is not a number gives no candidate.
        if (!(f0 < highest)) break;
        PreciseCandidate candidate;
        candidate.pitch = static_cast<std::uint8_t>(p);
        for (std::size_t h = 0; h < precise_harmonics; ++h) {
            const float f = static_cast<float>(h + 1) * f0;
            if (!(f < highest)) break;
            candidate.frequency[h] = f;
            candidate.weight[h] = (f0 + weight_offset_hz) / (f + weight_scale_hz);
            candidate.harmonics = static_cast<std::uint8_t>(h + 1);
        }
        search.candidates.push_back(candidate);
    }
    search.match.assign(search.candidates.size() * precise_harmonics, -1);
    search.closeness.assign(search.candidates.size() * precise_harmonics, 0.0f);
    search.first_peak.assign(top + 2, 0);
    search.score.assign(search.candidates.size(), 0.0f);
    search.lone.assign(search.candidates.size(), 0);
    search.stale.assign(search.candidates.size(), 1);
    search.taken.assign(search.candidates.size(), 0);
    search.untouched.assign(search.candidates.size(), 0);
    search.clear_fundamental.assign(search.candidates.size(), 0);
    return search;
}

namespace {

// Which peak each harmonic of each candidate meets, and how closely. It does
// not change while the residual shrinks, so it is looked up once per frame.
void match_harmonics(PrecisePitchSearch& search) {
    const float bin_width = search.picker.bin_width;
    const float floor_hz = match_tolerance_bins * bin_width;
    // first_peak[j]: the first peak at or above bin j, where a scan for a
    // frequency in bin j + 1 can start.
    std::vector<std::uint32_t>& first_peak = search.first_peak;
    std::size_t next = 0;
    for (std::size_t j = 0; j < first_peak.size(); ++j) {
        const float edge = static_cast<float>(j) * bin_width;
        while (next < search.peaks.size() && search.peaks[next].frequency < edge) ++next;
        first_peak[j] = static_cast<std::uint32_t>(next);
    }
    for (std::size_t c = 0; c < search.candidates.size(); ++c) {
        const PreciseCandidate& candidate = search.candidates[c];
        std::uint8_t matched = 0;
        float loudest = 0.0f;
        for (std::size_t h = 0; h < precise_harmonics; ++h) {
            PeakMatch m;
            if (h < candidate.harmonics) {
                const float f = candidate.frequency[h];
                const std::size_t bin = std::min<std::size_t>(
                    trunc_saturating<std::size_t>(f / bin_width), first_peak.size() - 1);
                const std::size_t from = first_peak[bin > 0 ? bin - 1 : 0];
                m = nearest_peak(search.peaks, from, f, std::max(f * match_tolerance, floor_hz));
            }
            search.match[c * precise_harmonics + h] = m.index;
            search.closeness[c * precise_harmonics + h] = m.closeness;
            if (m.index >= 0) {
                ++matched;
                loudest =
                    std::max(loudest, search.peaks[static_cast<std::size_t>(m.index)].amplitude);
            }
        }
        search.untouched[c] = matched;
        const std::int32_t fundamental = search.match[c * precise_harmonics];
        search.clear_fundamental[c] =
            fundamental >= 0 && search.peaks[static_cast<std::size_t>(fundamental)].amplitude >=
                                    fundamental_evidence * loudest;
    }
    // The candidates that read each peak, so that taking a note's partials
    // rescores only the candidates they touch.
    std::vector<std::uint32_t>& begin = search.readers_begin;
    begin.assign(search.peaks.size() + 1, 0);
    for (const std::int32_t peak : search.match) {
        if (peak >= 0) ++begin[static_cast<std::size_t>(peak) + 1];
    }
    for (std::size_t i = 1; i < begin.size(); ++i) begin[i] += begin[i - 1];
    search.readers.resize(begin.back());
    std::vector<std::uint32_t>& filled = search.readers_fill;
    filled.assign(begin.begin(), begin.end() - 1);
    for (std::size_t slot = 0; slot < search.match.size(); ++slot) {
        const std::int32_t peak = search.match[slot];
        if (peak < 0) continue;
        search.readers[filled[static_cast<std::size_t>(peak)]++] =
            static_cast<std::uint32_t>(slot / precise_harmonics);
    }
}

// The weighted sum of what is left of candidate c's partials, and whether it
// rests on a single partial. A peak the notes found so far explain counts no
// more.
struct Salience {
    float value = 0.0f;
    bool lone = true;
};

Salience salience_of(const PrecisePitchSearch& search, std::size_t c) {
    const PreciseCandidate& candidate = search.candidates[c];
    const std::int32_t* match = &search.match[c * precise_harmonics];
    const float* closeness = &search.closeness[c * precise_harmonics];
    // A candidate with a partial that no note found so far has touched reads
    // what the found notes shared (their fundamentals too, when its own
    // fundamental is one); one whose every partial they touched, what their
    // envelopes leave.
    const bool own_fundamental =
        search.clear_fundamental[c] && search.touched[static_cast<std::size_t>(match[0])] == 0;
    const std::vector<float>& residual = own_fundamental           ? search.shared_below
                                         : search.untouched[c] > 0 ? search.shared
                                                                   : search.residual;
    float salience = 0.0f;
    std::array<float, precise_harmonics> counted{};
    std::size_t present = 0;
    float strongest = 0.0f;
    for (std::size_t h = 0; h < candidate.harmonics; ++h) {
        if (match[h] < 0) continue;
        const auto peak = static_cast<std::size_t>(match[h]);
        const float left = residual[peak];
        if (left <= leftover_share * search.peaks[peak].amplitude) continue;
        salience += candidate.weight[h] * closeness[h] * compress(left);
        counted[present++] = left;
        strongest = max_nan_other(strongest, left);
    }
    // Partials far below the strongest do not make it less alone.
    const float floor = evidence_share * strongest;
    const auto evidence = std::count_if(counted.begin(), counted.begin() + present,
                                        [&](float left) { return left >= floor; });
    return Salience{salience, evidence < 2 && !own_fundamental};
}

// Takes a found note's partials out of `residual`, each only as far as the
// mean of its neighbours predicts and never more than `share` of it: a
// partial stronger than the partials around it is shared with another note,
// which keeps the excess. The fundamental is taken up to `fundamental_share`,
// a partial without a neighbour up to the share.
void take_from(std::vector<float>& residual, const std::int32_t* match, std::size_t harmonics,
               float share, float fundamental_share) {
    std::array<float, precise_harmonics + 2> partial{};  // partial[h] for h = 1..H, 0 around
    for (std::size_t h = 0; h < harmonics; ++h) {
        if (match[h] >= 0) partial[h + 1] = residual[static_cast<std::size_t>(match[h])];
    }
    for (std::size_t h = 0; h < harmonics; ++h) {
        if (match[h] < 0) continue;
        const float own = partial[h + 1];
        const float neighbours =
            (partial[h] > 0.0f ? 1.0f : 0.0f) + (partial[h + 2] > 0.0f ? 1.0f : 0.0f);
        const float envelope =
            h == 0 || neighbours == 0.0f ? own : (partial[h] + partial[h + 2]) / neighbours;
        const float taken = h == 0 ? own * fundamental_share : std::min(envelope, own * share);
        float& left = residual[static_cast<std::size_t>(match[h])];
        left = std::max(left - std::min(own, taken), 0.0f);
    }
}

// Takes candidate c's partials out of both residuals, and marks the
// candidates that read them for rescoring.
void take_partials(PrecisePitchSearch& search, std::size_t c) {
    const std::int32_t* match = &search.match[c * precise_harmonics];
    const std::size_t harmonics = search.candidates[c].harmonics;
    take_from(search.residual, match, harmonics, 1.0f, 1.0f);
    take_from(search.shared, match, harmonics, taken_share, 1.0f);
    take_from(search.shared_below, match, harmonics, taken_share, taken_share);
    for (std::size_t h = 0; h < harmonics; ++h) {
        if (match[h] < 0) continue;
        const auto peak = static_cast<std::size_t>(match[h]);
        const bool first_touch = search.touched[peak] == 0;
        search.touched[peak] = 1;
        for (std::uint32_t r = search.readers_begin[peak]; r < search.readers_begin[peak + 1];
             ++r) {
            search.stale[search.readers[r]] = 1;
            if (first_touch) --search.untouched[search.readers[r]];
        }
    }
}

}  // namespace

std::vector<FramePitch> detect_pitches_precise(PrecisePitchSearch& search,
                                               std::span<const float> magnitudes,
                                               std::uint32_t max_pitches) {
    std::vector<FramePitch> found;
    pick_peaks(search.picker, magnitudes, search.peaks);
    if (search.peaks.empty()) return found;
    search.residual.resize(search.peaks.size());
    for (std::size_t i = 0; i < search.peaks.size(); ++i) {
        search.residual[i] = search.peaks[i].amplitude;
    }
    search.shared = search.residual;
    search.shared_below = search.residual;
    search.touched.assign(search.peaks.size(), 0);
    match_harmonics(search);
    std::fill(search.taken.begin(), search.taken.end(), std::uint8_t{0});
    std::fill(search.stale.begin(), search.stale.end(), std::uint8_t{1});

    const std::size_t count = search.candidates.size();
    float first = 0.0f;
    while (found.size() < max_pitches) {
        float best = 0.0f;
        std::size_t chosen = count;
        for (std::size_t c = 0; c < count; ++c) {
            if (search.taken[c]) continue;
            if (search.stale[c]) {
                const Salience s = salience_of(search, c);
                search.score[c] = s.value;
                search.lone[c] = s.lone ? 1 : 0;
                search.stale[c] = 0;
            }
            const float salience = search.lone[c] && !found.empty()
                                       ? search.score[c] * lone_partial_share
                                       : search.score[c];
            if (salience > best) {  // on equal saliences the lower pitch stays
                best = salience;
                chosen = c;
            }
        }
        if (chosen == count || (!found.empty() && best < stop_ratio * first)) break;
        if (found.empty()) first = best;
        found.push_back(FramePitch{search.candidates[chosen].pitch, best});
        search.taken[chosen] = 1;
        take_partials(search, chosen);
    }
    return found;
}

}  // namespace tonewright
