#include "precise/precise_rhythm.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numbers>
#include <utility>

#include "cr_math.hpp"
#include "numeric.hpp"
#include "tonewright/options.hpp"

namespace tonewright {

namespace {

constexpr float seconds_per_minute = 60.0f;

// Share of the notes in the onset strength; the flux keeps the onsets that the
// note stage missed (soft attacks, unpitched sounds).
constexpr float note_share = 0.7f;
// The first beat level is searched in the range where listeners tap; the
// notes then move it by octaves.
constexpr float band_slowest_bpm = 70.0f;
constexpr float band_fastest_bpm = 175.0f;
// A level is never made slower than this or faster than this by the notes.
constexpr float slowest_level_bpm = 48.0f;
constexpr float fastest_level_bpm = 175.0f;
// Lags are searched down to this share of the slowest level's tempo, so that
// the local windows can follow a slow level that drags further still.
constexpr float slowest_search_ratio = 1.5f;
// A pulse needs frames between its onsets.
constexpr float shortest_period = 2.0f;    // frames
constexpr std::uint64_t shortest_lag = 2;  // frames
// Between lags that fit the onsets equally well (a steady stream of notes
// fits every multiple of its spacing), the level nearer the tempo listeners
// most often tap wins: each lag's score is weighted by a log-normal curve
// around it, one octave wide.
constexpr float preferred_bpm = 120.0f;
constexpr float preference_octaves = 1.0f;
// A beat "has a note" when a note starts this close to it (seconds): about
// the timing spread of played notes, well under the scoring window of a beat.
constexpr float onset_tolerance = 0.05f;
// The weaker half of the beats is "mostly empty" below this share of the
// stronger half's filled beats, and the stronger half must be this full.
constexpr float empty_weak_ratio = 0.5f;
constexpr float full_strong_fill = 0.6f;
// Between that and this share the weaker half leans towards a subdivision,
// which it is when the onsets also repeat this many times more strongly every
// two beats than every beat (a bar's pattern over two slow beats).
constexpr float leaning_weak_ratio = 0.7f;
constexpr float two_beat_repetition = 1.45f;
// The alternating halves of the beats are compared in blocks of this many
// pairs of beats: long enough that chance does not make one half look
// emptier, short enough that a slip of the chain spoils only one block.
constexpr std::size_t alternation_block_pairs = 8;
// Midpoints count as beats of their own when they are nearly as often filled
// and as strongly accented as the beats.
constexpr float midpoint_fill_ratio = 0.9f;
constexpr float midpoint_accent_ratio = 0.8f;
// A beat of three half-beats is taken where its grid carries notes this much
// more strongly than the beats do: a stream of triplets whose bass marks
// every third note. Straight eighths and sixteenths, swing, shuffle and 6/8
// read at most about as strongly on that grid as on their beats.
constexpr float three_halves_dominance = 1.1f;
// The beats needed to tell it, eight bars of four: on fewer, the notes that
// happen to fall on one of the grid's phases can make it look fuller.
constexpr std::size_t fewest_three_halves_beats = 32;
// A level whose beats mostly carry no note is not clear, however well its
// period fits the onsets: the clarity falls from 1 where this share of the
// beats is played to 0 where only half of them are.
constexpr float played_beats_for_clarity = 0.8f;
constexpr float played_beats_for_none = 0.5f;
// A note's accent grows with its velocity up to the loudest, with its length
// up to this many seconds (a held note marks its beat, a staccato one less),
// and with its depth below middle C, doubled two octaves down (the bass
// carries the beat).
constexpr float loudest_velocity = 127.0f;
constexpr float full_accent_duration = 0.4f;  // seconds
constexpr float deep_accent_pitch = 60.0f;    // MIDI pitch
constexpr float deep_accent_semitones = 24.0f;
// A peak of the flux is an attack at this many times the mean of the flux
// above its mean: well above the flicker of held notes, reached by a struck
// note even inside a chord.
constexpr float attack_peak_level = 3.0f;
// An onset envelope with a mean below this has nothing in it.
constexpr float no_onset_mean = 1e-9f;
// The beat tracker links a beat to one 0.7 to 1.45 periods earlier: room for
// expressive timing, short of a skipped beat. These are tighter than the
// flux-only tracker's, since the notes mark the beats more clearly.
constexpr float shortest_beat_interval = 0.7f;  // periods
constexpr float longest_beat_interval = 1.45f;  // periods
// The chain's last beat is sought in the last two periods of frames, which
// hold a beat of any chain the tracker allows.
constexpr float last_beat_reach = 2.0f;  // periods
// A beat is two, three or four pulses of the notes' fastest stream, never
// five; but a figure of notes that repeats every five pulses (a five-note
// arpeggio over a beat of four) makes a period of five pulses score well.
// When the pulse at a fifth of the period outscores those at a half, a third
// and a quarter of it by this factor, the beat is taken as four pulses.
constexpr float five_pulse_dominance = 1.5f;
// A tresillo (three pulses, three, two, in a bar of eight) makes a period of
// three pulses score well, though the beat is four. It shows as the onsets
// repeating every eight pulses (8/3 periods) by this factor more than every
// two, three or four periods, which a true beat would divide; the beat is
// then taken as four pulses.
constexpr float tresillo_bar_dominance = 1.2f;
// The log of every lag up to this many times the longest searched lag is
// tabled: the tracker asks for at most 1.45 times a period, and no period is
// longer than that lag.
constexpr float lag_table_reach = 3.0f;
// Neighbouring segments of the tempo map within this share of each other's
// tempo are one segment with a misplaced beat between them.
constexpr float same_segment_tempo = 0.01f;
// The points of the tempo map within this share of a tempo count as holding
// it when the tempo that holds longest is chosen.
constexpr float same_held_tempo = 0.02f;
// Cost of a beat interval off the local period: tightness times the squared
// log ratio (a 10 % deviation costs about three and a half times the mean
// onset strength). A looser chain follows, for bars at a time, the strong
// notes of a figure that runs across the beat, or a long note that starts off
// it; the local periods still let the chain follow a tempo that changes.
constexpr float tightness = 400.0f;
// A new tempo point needs two beats in a row off the steady line by more than
// this share of the period (beats are placed to one frame, about 2 % of a
// period at 120 bpm).
constexpr float line_tolerance = 0.08f;
// The chain's first beats are its least sure (it starts on whichever onset
// comes first): a first segment of fewer intervals than this, the shortest a
// segment can be, shows no tempo of its own and takes the next one's.
constexpr std::size_t fewest_first_segment_intervals = 3;

float to_float(std::uint64_t value) { return static_cast<float>(value); }

float mean_of(std::span<const float> values) {
    if (values.empty()) return 0.0f;
    float sum = 0.0f;
    for (float v : values) sum += v;
    return sum / to_float(values.size());
}

// Scales a list to a mean of 1; a list with nothing in it stays as it is.
void normalise_mean(std::vector<float>& values) {
    const float mean = mean_of(values);
    if (!(mean > no_onset_mean)) return;
    for (float& v : values) v = v / mean;
}

// A note's accent: louder, longer and lower notes mark beats more than soft,
// short, high ones (bass notes and held chords fall on beats).
float note_accent(const Note& note) {
    const float loudness = static_cast<float>(note.velocity) / loudest_velocity;
    const float length = 0.5f + 0.5f * min_nan_other(note.duration / full_accent_duration, 1.0f);
    const float depth = 1.0f + clamp_float((deep_accent_pitch - static_cast<float>(note.pitch)) /
                                               deep_accent_semitones,
                                           0.0f, 1.0f);
    return loudness * length * depth;
}

float lag_to_bpm(float lag, float fps) { return seconds_per_minute * fps / lag; }

std::uint64_t bpm_to_lag(float bpm, float fps) {
    return trunc_saturating<std::uint64_t>(round_half_away(seconds_per_minute * fps / bpm));
}

// The weight of each lag 0..`top` for the first choice of beat level.
std::vector<float> tempo_preference(std::uint64_t top, float fps) {
    constexpr float ln2 = std::numbers::ln2_v<float>;
    std::vector<float> weight(top + 1, 0.0f);
    for (std::uint64_t lag = 1; lag <= top; ++lag) {
        const float octaves =
            cr_logf(lag_to_bpm(to_float(lag), fps) / preferred_bpm) / ln2 / preference_octaves;
        weight[lag] = cr_exp2f(-0.5f * octaves * octaves / ln2);
    }
    return weight;
}

// The notes' starts in time order with their accents, for the questions the
// level choice asks about beat positions.
struct Onsets {
    std::vector<float> times;
    std::vector<float> accents;

    // Attack times from the flux, in time order: a beat is played where a
    // note starts or the flux has a clear peak.
    std::vector<float> attacks;

    Onsets(std::span<const Note> notes, std::vector<float> attack_times)
        : attacks(std::move(attack_times)) {
        std::vector<const Note*> order;
        order.reserve(notes.size());
        for (const Note& note : notes) order.push_back(&note);
        std::stable_sort(order.begin(), order.end(),
                         [](const Note* a, const Note* b) { return a->start < b->start; });
        for (const Note* note : order) {
            times.push_back(note->start);
            accents.push_back(note_accent(*note));
        }
    }

    bool attack_near(float t) const {
        const auto first = std::lower_bound(attacks.begin(), attacks.end(), t - onset_tolerance);
        return first != attacks.end() && *first <= t + onset_tolerance;
    }

    // Sum of the accents of the notes starting within the tolerance of t.
    float accent_near(float t) const {
        const auto first = std::lower_bound(times.begin(), times.end(), t - onset_tolerance);
        float sum = 0.0f;
        for (auto it = first; it != times.end() && *it <= t + onset_tolerance; ++it) {
            sum += accents[static_cast<std::size_t>(it - times.begin())];
        }
        return sum;
    }
};

// How often and how strongly a set of positions carries notes.
struct Fill {
    float filled = 0.0f;  // share of the positions played (a note or an attack)
    float accent = 0.0f;  // mean accent at the positions
};

template <typename Positions>
Fill fill_of(const Onsets& onsets, std::size_t count, Positions position) {
    if (count == 0) return {};
    std::uint64_t filled = 0;
    float accent = 0.0f;
    for (std::size_t i = 0; i < count; ++i) {
        const float a = onsets.accent_near(position(i));
        if (a > 0.0f || onsets.attack_near(position(i))) ++filled;
        accent += a;
    }
    return {to_float(filled) / to_float(count), accent / to_float(count)};
}

// How often and how strongly the beats themselves carry notes.
Fill fill_of_beats(const Onsets& onsets, std::span<const float> beats) {
    return fill_of(onsets, beats.size(), [&](std::size_t i) { return beats[i]; });
}

// The spectral flux above its mean, scaled to a mean of 1.
std::vector<float> flux_above_mean(const SpectralFrames& frames) {
    std::vector<float> flux(frames.frames.size());
    for (std::size_t i = 0; i < flux.size(); ++i) flux[i] = frames.frames[i].flux;
    const float flux_mean = mean_of(flux);
    for (float& v : flux) v = max_nan_other(v - flux_mean, 0.0f);
    normalise_mean(flux);
    return flux;
}

// Times of the clear peaks of the flux: the attacks of the clip, including
// those the note stage merged into one note (a pitch struck again while it
// sounds), which still mark a beat as played.
std::vector<float> flux_attacks(const SpectralFrames& frames) {
    const std::vector<float> flux = flux_above_mean(frames);
    std::vector<float> times;
    for (std::size_t i = 1; i + 1 < flux.size(); ++i) {
        if (flux[i] >= attack_peak_level && flux[i] > flux[i - 1] && flux[i] >= flux[i + 1]) {
            times.push_back(to_float(i) / frames.frame_rate + frames.time_offset);
        }
    }
    return times;
}

// Dynamic-programming beat tracker: the best chain of beats where each beat
// earns the onset strength at its frame and each interval pays for its
// distance from the local period. Beat frames in increasing order.
std::vector<std::uint64_t> beat_chain(std::span<const float> onset,
                                      std::span<const LocalTempo> local, float period,
                                      std::span<const float> log_lag, float interval_cost) {
    const std::uint64_t frame_count = onset.size();
    if (frame_count == 0) return {};
    std::vector<float> score(frame_count, 0.0f);
    std::vector<std::int64_t> predecessor(frame_count, -1);
    for (std::uint64_t t = 0; t < frame_count; ++t) {
        const float per = max_nan_other(local_period(local, period, t), shortest_period);
        const float log_per = cr_logf(per);
        const std::uint64_t lo = std::max<std::uint64_t>(
            trunc_saturating<std::uint64_t>(shortest_beat_interval * per), 1);
        const std::uint64_t hi = std::min<std::uint64_t>(
            trunc_saturating<std::uint64_t>(longest_beat_interval * per), log_lag.size() - 1);
        const std::uint64_t top = std::min(hi, t);
        float best = 0.0f;
        std::int64_t from = -1;
        for (std::uint64_t lag = lo; lag <= top; ++lag) {
            const float deviation = log_lag[lag] - log_per;
            const float c = score[t - lag] - interval_cost * (deviation * deviation);
            if (c > best) {  // the longest interval of equal scores loses
                best = c;
                from = static_cast<std::int64_t>(t - lag);
            }
        }
        score[t] = best + onset[t];
        predecessor[t] = from;
    }

    // The chain ends at the best frame within reach of the end.
    const std::uint64_t reach = trunc_saturating<std::uint64_t>(
        last_beat_reach * local_period(local, period, frame_count - 1));
    return beats_of_best_chain(score, predecessor, reach);
}

// How strongly the onsets repeat at `lag` frames: the best score of the whole
// lags next to it, since a period is known to about a frame.
float repetition_at(std::span<const float> deviation, float lag) {
    const std::uint64_t nearest = round_saturating<std::uint64_t>(lag);
    float best = 0.0f;
    for (std::uint64_t lag = std::max<std::uint64_t>(nearest, 2) - 1; lag <= nearest + 1; ++lag) {
        best = max_nan_other(best, lag_score(deviation, lag));
    }
    return best;
}

// Does the period span five pulses of a clear stream rather than two, three
// or four?
bool spans_five_pulses(std::span<const float> deviation, float period) {
    const float five = repetition_at(deviation, period / 5.0f);
    for (const float pulses : {2.0f, 3.0f, 4.0f}) {
        if (!(five > five_pulse_dominance * repetition_at(deviation, period / pulses))) {
            return false;
        }
    }
    return true;
}

// Is the period three pulses of a tresillo, whose bar is eight pulses?
bool spans_tresillo_group(std::span<const float> deviation, float period) {
    const float bar = repetition_at(deviation, 8.0f * period / 3.0f);
    for (const float periods : {2.0f, 3.0f, 4.0f}) {
        if (!(bar > tresillo_bar_dominance * repetition_at(deviation, periods * period))) {
            return false;
        }
    }
    return true;
}

// The beat of four pulses where the period found spans five pulses or three
// of a tresillo: a figure of notes that runs across the beat can win the band
// over it. The period as it is otherwise.
float beat_of_four_pulses(std::span<const float> deviation, float period) {
    if (spans_five_pulses(deviation, period)) return 4.0f * period / 5.0f;
    if (spans_tresillo_group(deviation, period)) return 4.0f * period / 3.0f;
    return period;
}

// Everything the level choice needs to track beats at some period.
struct Tracker {
    std::span<const float> onset;
    std::span<const float> deviation;
    std::vector<float> log_lag;
    float fps;
    float time_offset;
    std::uint64_t min_lag;
    std::uint64_t max_lag;
    // Hold the beats to the one period: the local windows' search would draw
    // them back to a period that the level choice has set aside.
    bool steady = false;

    std::vector<float> beats_at(float period) const {
        // A figure across the beat can win a local window as it can win the
        // band: each window's period is regrouped as the band's is.
        const std::vector<LocalTempo> local =
            steady ? std::vector<LocalTempo>{}
                   : local_tempos(deviation, fps, period, min_lag, max_lag, beat_of_four_pulses);
        const std::vector<std::uint64_t> frames =
            beat_chain(onset, local, period, log_lag, tightness);
        std::vector<float> beats(frames.size());
        for (std::size_t i = 0; i < frames.size(); ++i) {
            beats[i] = to_float(frames[i]) / fps + time_offset;
        }
        return beats;
    }
};

// The beats within the span of the notes (a little either side): the chain
// runs on through the silence before and after the music.
std::vector<float> within_notes(std::vector<float> beats, std::span<const Note> notes) {
    if (notes.empty()) return beats;
    float first = notes[0].start;
    float last = notes[0].start + notes[0].duration;
    for (const Note& note : notes) {
        first = min_nan_other(first, note.start);
        last = max_nan_other(last, note.start + note.duration);
    }
    std::erase_if(
        beats, [&](float b) { return b < first - onset_tolerance || b > last + onset_tolerance; });
    return beats;
}

// The fill of the emptier of the two alternating halves of the beats as a
// share of the fuller one's: near 0, every other beat is a subdivision; near
// 1, the beats are alike. The halves are told apart in blocks of beats, each
// block taking its own fuller half, so that a chain that slips by one beat
// (a bar of another length, a fermata) still shows its empty half. Not a
// number when there are too few beats or the fuller half is not full enough
// to tell.
float alternate_fill_ratio(const Onsets& onsets, std::span<const float> beats) {
    const std::size_t pairs = beats.size() / 2;
    if (pairs < 4) return std::numeric_limits<float>::quiet_NaN();
    float strong = 0.0f;
    float weak = 0.0f;
    std::size_t first = 0;
    while (first < pairs) {
        std::size_t count = std::min(alternation_block_pairs, pairs - first);
        // A short last block joins the one before it.
        if (pairs - (first + count) < alternation_block_pairs / 2) count = pairs - first;
        const Fill even =
            fill_of(onsets, count, [&](std::size_t i) { return beats[2 * (first + i)]; });
        const Fill odd =
            fill_of(onsets, count, [&](std::size_t i) { return beats[2 * (first + i) + 1]; });
        strong += max_nan_other(even.filled, odd.filled) * to_float(count);
        weak += min_nan_other(even.filled, odd.filled) * to_float(count);
        first += count;
    }
    strong = strong / to_float(pairs);
    weak = weak / to_float(pairs);
    if (!(strong >= full_strong_fill)) return std::numeric_limits<float>::quiet_NaN();
    return weak / strong;
}

// Should the beats be every other one of these? When one of the two
// alternating halves mostly carries no notes while the other does, the
// tracker has found a subdivision.
bool alternate_beats_empty(const Onsets& onsets, std::span<const float> beats) {
    return alternate_fill_ratio(onsets, beats) <= empty_weak_ratio;
}

// Should the beats at `period` be every other one of these, by the fill of
// their halves and the repetition of the onsets together?
bool alternate_beats_lighter(const Onsets& onsets, std::span<const float> beats,
                             std::span<const float> deviation, float period) {
    return alternate_fill_ratio(onsets, beats) <= leaning_weak_ratio &&
           repetition_at(deviation, 2.0f * period) >=
               two_beat_repetition * repetition_at(deviation, period);
}

// How clearly these beats were kept or halved: 1 when alternate beats carry
// notes alike, or one half none at all (or it cannot be told), falling to 0
// where one half holds half as many notes as the other, the point at which
// this level and the one twice as slow fit alike.
float halving_clarity(const Onsets& onsets, std::span<const float> beats) {
    const float ratio = alternate_fill_ratio(onsets, beats);
    if (!(ratio >= 0.0f)) return 1.0f;
    return clamp_float(std::fabs(ratio - empty_weak_ratio) / empty_weak_ratio, 0.0f, 1.0f);
}

// The midpoints between beats and the beats themselves, each as often and as
// strongly as they carry notes.
struct MidpointFills {
    Fill on;
    Fill mid;
};

MidpointFills midpoint_fills(const Onsets& onsets, std::span<const float> beats) {
    const auto midpoint = [&](std::size_t i) { return 0.5f * (beats[i] + beats[i + 1]); };
    return {fill_of_beats(onsets, beats), fill_of(onsets, beats.size() - 1, midpoint)};
}

// Should the beats be twice as many? When the midpoints between beats carry
// notes about as often and as strongly as the beats do.
bool midpoints_like_beats(const Onsets& onsets, std::span<const float> beats) {
    if (beats.size() < 8) return false;
    const auto [on, mid] = midpoint_fills(onsets, beats);
    return on.filled > 0.0f && mid.filled >= midpoint_fill_ratio * on.filled &&
           mid.accent >= midpoint_accent_ratio * on.accent;
}

// How clearly these beats were kept or doubled. The midpoints' likeness to
// the beats is the lesser of their fill and accent as shares of the
// thresholds that decide it: 1 where this level and the one twice as fast
// fit alike, so the clarity is 0 there, rising to 1 at no likeness at all
// and at midpoints exactly like the beats. 1 when it cannot be told.
float doubling_clarity(const Onsets& onsets, std::span<const float> beats) {
    if (beats.size() < 8) return 1.0f;
    const auto [on, mid] = midpoint_fills(onsets, beats);
    if (!(on.filled > 0.0f && on.accent > 0.0f)) return 1.0f;
    const float likeness = min_nan_other(mid.filled / (midpoint_fill_ratio * on.filled),
                                         mid.accent / (midpoint_accent_ratio * on.accent));
    if (!(likeness >= 1.0f)) return clamp_float(1.0f - likeness, 0.0f, 1.0f);
    const float alike = min_nan_other(1.0f / midpoint_fill_ratio, 1.0f / midpoint_accent_ratio);
    return clamp_float((likeness - 1.0f) / (alike - 1.0f), 0.0f, 1.0f);
}

// How much more strongly a grid of one beat and a half (every third
// half-beat, at its best phase) carries notes than the beats themselves, as
// the ratio of their mean accents; 0 on too few beats to tell. A stream of
// triplets under a bass or chords on every third note wins the band as two
// of its notes a beat, and then reads above 1.
float three_halves_likeness(const Onsets& onsets, std::span<const float> beats) {
    if (beats.size() < fewest_three_halves_beats) return 0.0f;
    const Fill on = fill_of_beats(onsets, beats);
    if (!(on.accent > 0.0f)) return 0.0f;
    const auto half_beat = [&](std::size_t j) {
        return j % 2 == 0 ? beats[j / 2] : 0.5f * (beats[j / 2] + beats[j / 2 + 1]);
    };
    const std::size_t halves = 2 * beats.size() - 1;
    float best = 0.0f;
    for (std::size_t phase = 0; phase < 3; ++phase) {
        const Fill grid = fill_of(onsets, (halves - phase + 2) / 3,
                                  [&](std::size_t k) { return half_beat(phase + 3 * k); });
        best = max_nan_other(best, grid.accent);
    }
    return best / on.accent;
}

// How clearly the notes support these beats at all: 1 where most of them are
// played, 0 where half or fewer are (or there are none).
float played_clarity(const Onsets& onsets, std::span<const float> beats) {
    const float played = fill_of_beats(onsets, beats).filled;
    return clamp_float(
        (played - played_beats_for_none) / (played_beats_for_clarity - played_beats_for_none), 0.0f,
        1.0f);
}

// How clearly the level of these beats (at `bpm`) was chosen over the levels
// twice as slow and twice as fast, where those are open to the choice.
float level_clarity(const Onsets& onsets, std::span<const float> beats, float bpm) {
    float clarity = 1.0f;
    if (bpm / 2.0f >= slowest_level_bpm) {
        clarity = min_nan_other(clarity, halving_clarity(onsets, beats));
    }
    if (bpm * 2.0f <= fastest_level_bpm) {
        clarity = min_nan_other(clarity, doubling_clarity(onsets, beats));
    }
    return clarity;
}

}  // namespace

std::vector<float> precise_onset_strength(const SpectralFrames& frames,
                                          std::span<const Note> notes) {
    const std::uint64_t frame_count = frames.frames.size();
    const std::vector<float> flux = flux_above_mean(frames);

    std::vector<float> from_notes(frame_count, 0.0f);
    if (frame_count > 0 && frames.frame_rate > 0.0f) {
        const std::uint64_t last = frame_count - 1;
        for (const Note& note : notes) {
            const float position = (note.start - frames.time_offset) * frames.frame_rate;
            const std::uint64_t f = std::min(round_saturating<std::uint64_t>(position), last);
            const float accent = note_accent(note);
            // Spread over the neighbouring frames: a note's start is known to
            // about a frame.
            from_notes[f] += accent;
            if (f > 0) from_notes[f - 1] += 0.5f * accent;
            if (f < last) from_notes[f + 1] += 0.5f * accent;
        }
    }
    normalise_mean(from_notes);

    const bool have_notes = mean_of(from_notes) > 0.0f;
    const float share = have_notes ? note_share : 0.0f;
    std::vector<float> onset(frame_count);
    for (std::uint64_t i = 0; i < frame_count; ++i) {
        onset[i] = share * from_notes[i] + (1.0f - share) * flux[i];
    }
    return onset;
}

std::vector<TempoPoint> tempo_map_from_beats(std::span<const float> beats, float fallback_bpm) {
    const std::size_t n = beats.size();
    const auto in_range = [](float bpm) { return bpm_range.clamped(bpm); };
    if (n < 4) return {TempoPoint{0.0f, in_range(fallback_bpm)}};

    // Segments of beats that lie on a straight line (index against time): its
    // slope is the segment's period. The line is a least-squares fit over the
    // segment, with 64-bit sums.
    struct Line {
        std::size_t first;
        double sk = 0.0, st = 0.0, skk = 0.0, skt = 0.0;
        double count = 0.0;
        void add(std::size_t i, float t) {
            const double k = static_cast<double>(i - first);
            sk += k;
            st += static_cast<double>(t);
            skk += k * k;
            skt += k * static_cast<double>(t);
            count += 1.0;
        }
        float slope() const {
            const double d = count * skk - sk * sk;
            return d > 0.0 ? static_cast<float>((count * skt - sk * st) / d) : 0.0f;
        }
        float predict(std::size_t i) const {
            const double d = count * skk - sk * sk;
            if (!(d > 0.0)) return 0.0f;
            const double b = (count * skt - sk * st) / d;
            const double a = (st - b * sk) / count;
            return static_cast<float>(a + b * static_cast<double>(i - first));
        }
    };

    std::vector<std::size_t> starts{0};
    std::vector<float> periods;
    Line line{0};
    for (std::size_t i = 0; i < 3; ++i) line.add(i, beats[i]);
    std::size_t i = 3;
    while (i < n) {
        const float period = line.slope();
        const auto off = [&](std::size_t j) {
            return std::fabs(beats[j] - line.predict(j)) > line_tolerance * period;
        };
        if (off(i) && i + 1 < n && off(i + 1)) {
            // The new segment starts at the last beat on the old line.
            periods.push_back(period);
            const std::size_t start = i - 1;
            starts.push_back(start);
            line = Line{start};
            for (std::size_t j = start; j < std::min(start + 3, n); ++j) line.add(j, beats[j]);
            i = start + 3;
            continue;
        }
        line.add(i, beats[i]);
        ++i;
    }
    periods.push_back(line.slope());

    if (starts.size() > 1 && starts[1] < fewest_first_segment_intervals) {
        starts.erase(starts.begin());
        periods.erase(periods.begin());
    }

    std::vector<TempoPoint> points;
    for (std::size_t s = 0; s < starts.size(); ++s) {
        const float bpm =
            periods[s] > 0.0f ? in_range(seconds_per_minute / periods[s]) : in_range(fallback_bpm);
        const float time = s == 0 ? 0.0f : beats[starts[s]];
        // Neighbouring segments at the same tempo (a beat misplaced between
        // them) make one.
        if (!points.empty() &&
            std::fabs(bpm - points.back().bpm) <= same_segment_tempo * points.back().bpm)
            continue;
        points.push_back(TempoPoint{time, bpm});
    }
    return points;
}

float dominant_tempo(std::span<const TempoPoint> tempo, float end_time) {
    if (tempo.empty()) return no_rhythm_bpm;
    std::vector<float> held(tempo.size());
    for (std::size_t i = 0; i < tempo.size(); ++i) {
        const float until = i + 1 < tempo.size() ? tempo[i + 1].time : end_time;
        held[i] = max_nan_other(until - tempo[i].time, 0.0f);
    }
    float best_bpm = tempo[0].bpm;
    float best_hold = -1.0f;
    for (std::size_t i = 0; i < tempo.size(); ++i) {
        float hold = 0.0f;
        for (std::size_t j = 0; j < tempo.size(); ++j) {
            if (std::fabs(tempo[j].bpm - tempo[i].bpm) <= same_held_tempo * tempo[i].bpm) {
                hold += held[j];
            }
        }
        if (hold > best_hold) {  // the first of equal holds wins
            best_hold = hold;
            best_bpm = tempo[i].bpm;
        }
    }
    return best_bpm;
}

RhythmResult analyze_rhythm_precise(const SpectralFrames& frames, std::span<const Note> notes,
                                    std::optional<float> forced_bpm) {
    RhythmResult result = no_rhythm_result();
    const std::uint64_t frame_count = frames.frames.size();
    const float fps = frames.frame_rate;

    if (frame_count >= fewest_rhythm_frames && fps > 0.0f) {
        const std::vector<float> onset = precise_onset_strength(frames, notes);
        const float mean = mean_of(onset);
        std::vector<float> deviation(frame_count);
        for (std::uint64_t i = 0; i < frame_count; ++i) {
            deviation[i] = max_nan_other(onset[i] - mean, 0.0f);
        }

        // Whole lags from the fastest to the slowest level, and the first
        // level in the band where listeners tap.
        const std::uint64_t min_lag =
            std::max<std::uint64_t>(bpm_to_lag(2.0f * fastest_level_bpm, fps), shortest_lag);
        const std::uint64_t max_lag =
            std::min(frame_count / 2, bpm_to_lag(slowest_level_bpm / slowest_search_ratio, fps));
        const std::uint64_t band_hi = std::min(bpm_to_lag(band_slowest_bpm, fps), max_lag);
        const LagPeak band =
            find_lag_peak(deviation, std::max(bpm_to_lag(band_fastest_bpm, fps), min_lag), band_hi,
                          tempo_preference(band_hi, fps));
        if (mean > no_onset_mean && band.found) {
            Tracker tracker{onset, deviation, {}, fps, frames.time_offset, min_lag, max_lag};
            const std::uint64_t longest =
                trunc_saturating<std::uint64_t>(lag_table_reach * to_float(max_lag)) + 2;
            tracker.log_lag.resize(longest);
            for (std::uint64_t lag = 1; lag < longest; ++lag)
                tracker.log_lag[lag] = cr_logf(to_float(lag));

            const Onsets onsets(notes, flux_attacks(frames));
            float period = max_nan_other(band.lag, shortest_period);
            // A figure of notes across the beat can win the band; the beat is
            // then four of its pulses, if that is a level the choice allows.
            const float regrouped = beat_of_four_pulses(deviation, period);
            const float regrouped_bpm = lag_to_bpm(regrouped, fps);
            if (regrouped != period && regrouped_bpm <= fastest_level_bpm &&
                regrouped_bpm >= slowest_level_bpm) {
                tracker.steady = true;
                period = regrouped;
            }
            std::vector<float> beats = within_notes(tracker.beats_at(period), notes);
            // The least clear of the octave choices made on the way, judged
            // on each set of beats once.
            float clarity = level_clarity(onsets, beats, lag_to_bpm(period, fps));
            // Up to two octaves either way, as the notes show, then a beat of
            // three half-beats where a triplet stream's bass or chords mark
            // every third note. A beat of four pulses found by their grouping
            // stays: a tresillo leaves every other beat empty, which would
            // read as a subdivision.
            const int octave_steps = tracker.steady ? 0 : 2;
            for (int step = 0; step < octave_steps; ++step) {
                const float bpm = lag_to_bpm(period, fps);
                if (bpm / 2.0f >= slowest_level_bpm &&
                    (alternate_beats_empty(onsets, beats) ||
                     alternate_beats_lighter(onsets, beats, deviation, period))) {
                    period = 2.0f * period;
                } else if (bpm * 2.0f <= fastest_level_bpm && midpoints_like_beats(onsets, beats)) {
                    period = 0.5f * period;
                } else {
                    break;
                }
                beats = within_notes(tracker.beats_at(period), notes);
                clarity =
                    min_nan_other(clarity, level_clarity(onsets, beats, lag_to_bpm(period, fps)));
            }
            if (!tracker.steady && lag_to_bpm(1.5f * period, fps) >= slowest_level_bpm &&
                three_halves_likeness(onsets, beats) > three_halves_dominance) {
                period = 1.5f * period;
                beats = within_notes(tracker.beats_at(period), notes);
                clarity =
                    min_nan_other(clarity, level_clarity(onsets, beats, lag_to_bpm(period, fps)));
            }

            clarity = min_nan_other(clarity, played_clarity(onsets, beats));

            const float level_bpm = lag_to_bpm(period, fps);
            result.tempo = tempo_map_from_beats(beats, level_bpm);
            float lowest = result.tempo[0].bpm;
            float highest = result.tempo[0].bpm;
            for (const TempoPoint& point : result.tempo) {
                lowest = min_nan_other(lowest, point.bpm);
                highest = max_nan_other(highest, point.bpm);
            }
            const float end_time = beats.empty() ? 0.0f : beats.back();
            result.bpm = dominant_tempo(result.tempo, end_time);
            result.bpmMin = lowest;
            result.bpmMax = highest;
            result.beatPhase = beats.empty() ? 0.0f : beats[0];
            result.bpmConfidence = tempo_confidence(band) * clarity;
            result.beats = std::move(beats);
        }
    }

    force_tempo(result, forced_bpm);
    return result;
}

}  // namespace tonewright
