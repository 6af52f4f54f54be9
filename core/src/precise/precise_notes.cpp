#include "precise/precise_notes.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <utility>

#include "notes.hpp"
#include "numeric.hpp"

namespace tonewright {
namespace {

// A share of the clip's largest salience (which is in compressed amplitude,
// so a share of 0.1 is 40 dB down in amplitude): a note must reach this onset
// level somewhere. It lasts while it stays above `hold_ratio` times the onset
// level: a dip below that ends it, so that a note struck again after a decay
// is a note of its own.
constexpr float onset_share = 0.3f;
constexpr float hold_ratio = 0.7f;
// How far the sensitivity moves the onset level: from 0.5 times (at 0) to
// 1.5 times (at 1) the share above.
constexpr float sensitivity_span = 1.0f;

// A pitch missing from more frames in a row than this ends its note, since a
// frame's search can miss a weak partial now and then. A longer gap, up to
// `long_gap_frames`, is bridged too when the pitch comes back no louder and
// with no onset in the spectrum from just before it went to just after it
// came back: the same note, not a new one. A note struck again often drops
// out of the search while the window holds the old sound and the new attack,
// and the flux of the new attack rises before the old sound has left. In a
// dense chord of sustained voices (organ and choir) a held pitch can drop out
// of the search for a good part of a second.
constexpr std::uint32_t gap_frames = 2;
constexpr std::uint32_t long_gap_frames = 40;

// A held pitch is struck again when its salience climbs this many times above
// the lowest point it had sunk to since its last peak, at an onset of the
// whole spectrum: a voice beside it can make its salience waver, but not
// make the spectrum's flux peak. Organs, voices and bowed strings sustain, so
// their notes struck again dip only a little between the strokes.
constexpr float reattack_rise = 1.3f;
// A held pitch is cut only at the clearer onsets: those found with the
// sensitivity lowered by this much. A start looks back to any onset.
constexpr float reattack_onset_strictness = 0.2f;
// How many frames from a rise an onset of the spectrum may lie.
constexpr std::uint32_t onset_reach = 4;
// A re-attack is sudden: over the last this many sightings the salience has
// grown by at least this factor. A bowed or chorused voice swells and fades
// more slowly than that, and its swells are not new notes.
constexpr std::size_t reattack_sightings = 2;
constexpr float reattack_step = 1.4f;
// A note struck again while it decays can climb past the level it had sunk
// from before it has climbed `reattack_rise` times its valley: within this
// many sightings of the valley the climb is still measured from there.
constexpr std::size_t climb_sightings = 5;
// A held pitch is also struck again where it climbs this many times from its
// lowest point within `onset_valley_frames` of a clear onset, having sunk to
// that point from higher and having not already been climbing in the
// `swell_frames` before: a struck note re-plucked or re-struck as it decays
// often climbs too gently for the rule above, its lowest point just before
// the onset that the new attack's flux makes. A swell has begun to climb
// before the onset comes near, and is no new note.
constexpr float onset_climb = 1.5f;
constexpr std::uint32_t onset_valley_frames = 2;
constexpr std::uint32_t swell_frames = 2;
// Two splits this many sightings apart or closer are one re-attack.
constexpr std::size_t same_reattack_sightings = 3;

// The search can take a new note for its octave, twelfth or double octave
// in its first frames, while the window still holds the sound before it, and
// find the right pitch only some frames later. A note with no onset of its
// own that appears while such a related note sounds, which began at most
// this many frames before it with no onset between, began with that note.
constexpr std::array<int, 3> confused_intervals = {12, 19, 24};
constexpr std::uint32_t confusion_frames = 36;

// The start of a note is placed at its steepest rise within this many frames
// of its first frame: the window reaches a new note before its centre does.
constexpr std::size_t attack_frames = 6;

// A soft attack reaches the pitch search's thresholds some frames after its
// onset, so a note's start moves back to an onset of the spectrum up to this
// many frames before it (never into the previous note of its pitch).
constexpr std::uint32_t onset_lookback_frames = 12;
// The flux rises as soon as a note enters the end of the window, up to half a
// window before the window's centre reaches it, and clearly once the note
// fills a quarter of it: a start taken from an onset is put this many half
// windows after the onset's frame.
constexpr float onset_lead_half_windows = 0.5f;
// A note the search first hears already at the onset level, with no onset of
// the spectrum before it, rose below the search's notice: a pad's or a bowed
// note's slow attack, hidden by the partials of the notes around it. Its
// start is put this many half windows before that first frame.
constexpr float slow_attack_half_windows = 1.0f;

// A pitch seen for less than the shortest note and half a window is a
// flicker of the search, unless it is this many times the onset level and
// begins just after a clear onset: a staccato note of an instrument that
// speaks slowly, such as reeds, is clear in a few frames only.
constexpr float staccato_level = 2.0f;
// Those frames must also be heard at this share of the onset level at least:
// a partial that a louder note leaves over, or a pitch the search hears now
// and then, reaches the onset level once and hovers below it, held only by
// the lower hold level.
constexpr float heard_level_ratio = 0.95f;

// A note's sound stays in the window until the window's start has passed its
// end, so the last frame that sees it is centred about half a window later,
// and a released note's ringing keeps it above the hold level a little
// longer still: its end is put this many half windows before its last frame.
constexpr float end_trim_half_windows = 1.5f;

// A note 12, 19, 24, 28, 31, 34 or 36 semitones (its 2nd to 8th harmonic)
// above a note that sounds at its start is taken for that note's partial
// unless its own salience reaches this share of the lower note's. The pitch
// search leaves such a note when one of the lower note's partials stands out
// of its envelope, as the 2nd and 3rd of a piano often do.
constexpr std::array<int, 7> harmonic_intervals = {12, 19, 24, 28, 31, 34, 36};
constexpr float partial_share = 0.8f;
// How many frames after a note's start a lower note may start and still count
// as sounding there.
constexpr std::uint32_t same_start_frames = 2;

// A note an octave or a twelfth below a note that starts with it, at most
// this share as strong and gone before half that note's length, is the thump
// of its attack, not a note: the first frames of a struck or plucked low note
// hold a broad low peak that reads as a pitch below it.
constexpr std::array<int, 2> thump_intervals = {12, 19};
constexpr float thump_share = 0.6f;

// Velocities span this range, by salience relative to the clip's largest.
constexpr float softest_velocity = 40.0f;
constexpr float velocity_span = 87.0f;

// Every value a pitch index can take.
constexpr std::size_t pitch_count = std::size_t{std::numeric_limits<std::uint8_t>::max()} + 1;
// The note stage gathers the sightings of this many pitches per pass over the
// frames: a few passes cost little, and each holds an octave's sightings only.
constexpr std::size_t pitches_per_pass = 12;

struct Sighting {
    std::uint32_t frame;
    float salience;
};

// Sightings `begin` to `end` (one past) of one pitch: one note.
struct Piece {
    std::size_t begin;
    std::size_t end;
};

// Whether an onset lies in frames `from` to `to`, both included.
bool onset_within(const std::vector<std::uint8_t>& onsets, std::uint32_t from, std::uint32_t to) {
    for (std::uint32_t f = from; f <= to && f < onsets.size(); ++f) {
        if (onsets[f]) return true;
    }
    return false;
}

std::uint32_t frames_before(std::uint32_t frame, std::uint32_t count) {
    return frame > count ? frame - count : 0;
}

bool onset_near(const std::vector<std::uint8_t>& onsets, std::uint32_t frame) {
    return onset_within(onsets, frames_before(frame, onset_reach), frame + onset_reach);
}

// Whether the climb from a valley at `valley` began at an onset of the
// spectrum: one at most `onset_reach` frames before the valley, or the frame
// after it. A window takes some frames to fill with a new stroke, so a
// string struck again climbs no faster than a swell; but a swell has begun
// to climb before any onset that happens to come near it.
bool rise_follows_onset(const std::vector<std::uint8_t>& onsets, std::uint32_t valley) {
    return onset_within(onsets, frames_before(valley, onset_reach), valley + 1);
}

// The end of the run of sightings that starts at `begin`: the pitch is not
// missing for long, or comes back as the same note.
std::size_t run_end(const std::vector<Sighting>& s, std::size_t begin,
                    const std::vector<std::uint8_t>& onsets) {
    std::size_t end = begin + 1;
    while (end < s.size()) {
        const std::uint32_t gap = s[end].frame - s[end - 1].frame;
        const bool same_note =
            gap <= gap_frames ||
            (gap <= long_gap_frames && s[end].salience < reattack_rise * s[end - 1].salience &&
             !onset_within(onsets, frames_before(s[end - 1].frame, onset_reach),
                           s[end].frame + onset_reach));
        if (!same_note) break;
        ++end;
    }
    return end;
}

// Where a run of sightings is struck again because the salience climbs from
// a valley at an onset: the sightings that begin new pieces, in order.
std::vector<std::size_t> climbs_from_valleys(const std::vector<Sighting>& s, std::size_t begin,
                                             std::size_t end,
                                             const std::vector<std::uint8_t>& onsets) {
    std::vector<std::size_t> cuts;
    std::size_t piece_begin = begin;
    float valley = s[begin].salience;
    std::size_t valley_at = begin;
    float peak = valley;
    for (std::size_t i = begin + 1; i < end; ++i) {
        const float value = s[i].salience;
        const bool quick = i >= begin + reattack_sightings &&
                           value >= reattack_step * s[i - reattack_sightings].salience;
        if (value >= reattack_rise * valley && valley < peak && valley_at > piece_begin &&
            ((quick && onset_near(onsets, s[i].frame)) ||
             rise_follows_onset(onsets, s[valley_at].frame))) {
            piece_begin = valley_at + 1;
            cuts.push_back(piece_begin);
            peak = value;
            valley = value;
            valley_at = i;
        } else if (value > peak) {
            // Still rising towards this piece's peak: the valley follows it
            // up, unless the climb from a valley has just begun.
            peak = value;
            if (valley_at == piece_begin || i - valley_at > climb_sightings) {
                valley = value;
                valley_at = i;
            }
        } else if (value < valley) {
            valley = value;
            valley_at = i;
        }
    }
    return cuts;
}

// Where a run of sightings is struck again because the salience climbs
// `onset_climb` times from its lowest point around an onset: the sightings
// that begin new pieces, in order, without repeats.
std::vector<std::size_t> climbs_at_onsets(const std::vector<Sighting>& s, std::size_t begin,
                                          std::size_t end,
                                          const std::vector<std::uint8_t>& onsets) {
    // highest[k - begin]: the largest salience of sightings begin..k - 1.
    std::vector<float> highest(end - begin, 0.0f);
    for (std::size_t k = begin + 1; k < end; ++k) {
        highest[k - begin] = max_nan_other(highest[k - 1 - begin], s[k - 1].salience);
    }
    std::vector<std::size_t> cuts;
    for (std::size_t i = begin + 1; i < end; ++i) {
        const std::uint32_t onset = s[i].frame;
        if (onset >= onsets.size() || !onsets[onset]) continue;
        // The lowest sighting within reach of the onset, the first of equals.
        std::size_t first = i;
        while (first > begin && s[first - 1].frame + onset_valley_frames >= onset) --first;
        std::size_t valley = first;
        for (std::size_t k = first; k < end && s[k].frame <= onset + onset_valley_frames; ++k) {
            if (s[k].salience < s[valley].salience) valley = k;
        }
        if (valley == begin || !(highest[valley - begin] > s[valley].salience)) continue;
        bool swelling = false;
        for (std::size_t k = first;
             !swelling && k > begin && s[k - 1].frame + onset_valley_frames + swell_frames >= onset;
             --k) {
            swelling = s[k - 1].salience < s[valley].salience;
        }
        if (swelling) continue;
        float climb = 0.0f;
        for (std::size_t k = valley + 1; k < end && s[k].frame <= onset + attack_frames; ++k) {
            climb = max_nan_other(climb, s[k].salience);
        }
        const std::size_t cut = valley + 1;
        if (climb >= onset_climb * s[valley].salience && cut < end &&
            (cuts.empty() || cuts.back() < cut)) {
            cuts.push_back(cut);
        }
    }
    return cuts;
}

// Splits a run of sightings where the pitch is struck again: the part before
// ends at the valley the salience climbs from, the next begins after it.
void split_at_reattacks(const std::vector<Sighting>& s, std::size_t begin, std::size_t end,
                        const std::vector<std::uint8_t>& onsets, std::vector<Piece>& pieces) {
    const std::vector<std::size_t> from_valleys = climbs_from_valleys(s, begin, end, onsets);
    std::vector<std::size_t> cuts = from_valleys;
    for (const std::size_t cut : climbs_at_onsets(s, begin, end, onsets)) {
        const auto near = [&](std::size_t other) {
            return (cut > other ? cut - other : other - cut) <= same_reattack_sightings;
        };
        // The onset cuts come in order after the valley cuts: the last one
        // added is the nearest of them.
        const auto after = std::lower_bound(from_valleys.begin(), from_valleys.end(), cut);
        const bool taken = (after != from_valleys.end() && near(*after)) ||
                           (after != from_valleys.begin() && near(*(after - 1))) ||
                           (cuts.size() > from_valleys.size() && near(cuts.back()));
        if (!taken) cuts.push_back(cut);
    }
    std::sort(cuts.begin(), cuts.end());
    std::size_t piece_begin = begin;
    for (const std::size_t cut : cuts) {
        pieces.push_back(Piece{piece_begin, cut});
        piece_begin = cut;
    }
    pieces.push_back(Piece{piece_begin, end});
}

// The sighting of the steepest rise near the start of a piece, `before`
// being the salience just before it.
std::size_t attack_of(const std::vector<Sighting>& s, const Piece& piece, float before) {
    std::size_t best = piece.begin;
    float steepest = s[piece.begin].salience - before;
    const std::size_t last = std::min(piece.end, piece.begin + attack_frames);
    for (std::size_t i = piece.begin + 1; i < last; ++i) {
        if (s[i].frame != s[i - 1].frame + 1) break;
        const float rise = s[i].salience - s[i - 1].salience;
        if (rise > steepest) {
            steepest = rise;
            best = i;
        }
    }
    return best;
}

// The start frame of a note whose attack is at `frame`: `lead` frames after
// the nearest onset of the spectrum at most `onset_lookback_frames` before
// `frame` and not before `earliest`, but not after `frame`; `frame` itself
// when it is an onset or none is found.
std::uint32_t back_to_onset(const std::vector<std::uint8_t>& onsets, std::uint32_t frame,
                            std::uint32_t earliest, std::uint32_t lead) {
    if (frame >= onsets.size() || onsets[frame]) return frame;
    for (std::uint32_t back = 1; back <= onset_lookback_frames && back <= frame; ++back) {
        const std::uint32_t f = frame - back;
        if (f < earliest) break;
        if (onsets[f]) return std::min(f + lead, frame);
    }
    return frame;
}

// Whether the frame before `frame` lists `pitch` at all, however weakly.
bool heard_before(const SpectralFrames& frames, std::uint8_t pitch, std::uint32_t frame) {
    if (frame == 0 || frame > frames.pitches.size()) return false;
    const PitchList list = frames.pitches[frame - 1];
    return std::any_of(list.begin(), list.end(),
                       [&](const FramePitch& p) { return p.pitch == pitch; });
}

bool is_partial_of(const TrackedNote& upper, const TrackedNote& lower) {
    return lower.first <= upper.first + same_start_frames && lower.last >= upper.first &&
           upper.peak < partial_share * lower.peak;
}

bool is_thump_under(const TrackedNote& lower, const TrackedNote& upper) {
    return upper.first <= lower.first + same_start_frames &&
           lower.first <= upper.first + same_start_frames &&
           2 * (lower.last - lower.first) < upper.last - upper.first &&
           lower.peak < thump_share * upper.peak;
}

// A note of frames `first` to `last` on the frame grid: its end is put
// `end_trim_half_windows` half windows before its last frame, and it lasts a
// hop at least.
void place(Note& note, std::uint32_t first, std::uint32_t last, const SpectralFrames& frames) {
    note.start = static_cast<float>(first) * frames.hop_seconds + frames.time_offset;
    note.duration = std::max(static_cast<float>(last - first + 1) * frames.hop_seconds -
                                 end_trim_half_windows * frames.time_offset,
                             frames.hop_seconds);
}

// Ends `note` by `start` if it lasts beyond it, keeping a hop at least.
void end_before(Note& note, float start, float hop_seconds) {
    note.duration = std::min(note.duration, std::max(start - note.start, hop_seconds));
}

// What the tracking of every pitch reads besides its own sightings.
struct Tracking {
    const SpectralFrames& frames;
    std::vector<std::uint8_t> onsets;         ///< starts look back to these
    std::vector<std::uint8_t> strong_onsets;  ///< held pitches are cut only at these
    float loudest;                            ///< the clip's largest salience
    float onset_level;                        ///< a note must reach this somewhere
    std::uint32_t shortest;                   ///< frames a note lasts at least
    std::uint32_t shortest_staccato;          ///< the same, for a loud note just after an onset
    std::uint32_t onset_lead;                 ///< frames from an onset to the start it gives
    std::uint32_t slow_attack_lead;           ///< frames a slow attack began before it is heard
};

// Appends the notes of `pitch`, whose sightings at or above the hold level
// are `s` in time order, to `tracked` in time order.
void track_pitch(std::uint8_t pitch, const std::vector<Sighting>& s, const Tracking& t,
                 std::vector<TrackedNote>& tracked) {
    const SpectralFrames& frames = t.frames;
    std::vector<Piece> pieces;
    for (std::size_t begin = 0; begin < s.size();) {
        const std::size_t end = run_end(s, begin, t.strong_onsets);
        split_at_reattacks(s, begin, end, t.strong_onsets, pieces);
        begin = end;
    }
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const Piece& piece = pieces[i];
        float peak = 0.0f;
        for (std::size_t k = piece.begin; k < piece.end; ++k) peak = std::max(peak, s[k].salience);
        const std::uint32_t first = s[piece.begin].frame;
        const std::uint32_t last = s[piece.end - 1].frame;
        const bool staccato =
            peak >= staccato_level * t.onset_level &&
            onset_within(t.strong_onsets, frames_before(first, onset_lookback_frames), first);
        const std::uint32_t shortest = staccato ? t.shortest_staccato : t.shortest;
        if (peak < t.onset_level || last - first + 1 < shortest) continue;
        const auto heard = std::count_if(
            s.begin() + static_cast<std::ptrdiff_t>(piece.begin),
            s.begin() + static_cast<std::ptrdiff_t>(piece.end),
            [&](const Sighting& x) { return x.salience >= heard_level_ratio * t.onset_level; });
        if (static_cast<std::uint32_t>(heard) < shortest) continue;
        const bool struck_again = i > 0 && pieces[i - 1].end == piece.begin &&
                                  first - s[piece.begin - 1].frame <= long_gap_frames;
        const float before = struck_again ? s[piece.begin - 1].salience : 0.0f;
        // The start may move back into the previous note of this pitch, which
        // then ends there: a new attack's flux rises while the old sound still
        // fills the window. It stays after that note's start.
        TrackedNote* previous =
            !tracked.empty() && tracked.back().note.pitch == pitch ? &tracked.back() : nullptr;
        const std::uint32_t earliest = previous ? previous->first + 1 : 0;
        const std::uint32_t attack = s[attack_of(s, piece, before)].frame;
        std::uint32_t start_frame = back_to_onset(t.onsets, attack, earliest, t.onset_lead);
        if (!struck_again && s[piece.begin].salience >= t.onset_level &&
            !heard_before(frames, pitch, first) &&
            !onset_within(t.onsets, frames_before(attack, onset_lookback_frames), attack)) {
            start_frame = std::max(frames_before(attack, t.slow_attack_lead), earliest);
        }
        const float velocity = softest_velocity + velocity_span * (peak / t.loudest);
        Note note{0.0f, 0.0f, pitch,
                  round_saturating<std::uint8_t>(clamp_float(velocity, 1.0f, 127.0f))};
        place(note, start_frame, last, frames);
        if (previous) end_before(previous->note, note.start, frames.hop_seconds);
        tracked.push_back(TrackedNote{note, peak, start_frame, last});
    }
}

// Moves the start of each note that the search first heard as a related
// pitch back to that pitch's start. `tracked` holds each pitch's notes in
// time order, pitch by pitch.
void start_with_confused_notes(std::vector<TrackedNote>& tracked, const Tracking& t) {
    std::array<std::vector<std::size_t>, pitch_count> by_pitch;
    for (std::size_t i = 0; i < tracked.size(); ++i) by_pitch[tracked[i].note.pitch].push_back(i);
    // The starts are decided on the notes as tracked, before any moves.
    std::vector<std::uint32_t> starts(tracked.size());
    for (std::size_t i = 0; i < tracked.size(); ++i) {
        const TrackedNote& note = tracked[i];
        starts[i] = note.first;
        if (note.first < t.onsets.size() && t.onsets[note.first]) continue;
        const std::uint32_t earliest = frames_before(note.first, confusion_frames);
        for (const int interval : confused_intervals) {
            for (const int sign : {-1, 1}) {
                const int pitch = static_cast<int>(note.note.pitch) + sign * interval;
                if (pitch < 0 || pitch >= static_cast<int>(pitch_count)) continue;
                // A pitch's notes are in time order: only those that start
                // within reach are looked at.
                const std::vector<std::size_t>& related = by_pitch[static_cast<std::size_t>(pitch)];
                auto j = std::partition_point(related.begin(), related.end(), [&](std::size_t k) {
                    return tracked[k].first < earliest;
                });
                for (; j != related.end() && tracked[*j].first < note.first; ++j) {
                    const TrackedNote& other = tracked[*j];
                    if (other.last + gap_frames < note.first) continue;
                    if (onset_within(t.onsets, other.first + 1, note.first)) continue;
                    starts[i] = std::min(starts[i], other.first);
                }
            }
        }
    }
    for (std::size_t i = 0; i < tracked.size(); ++i) {
        TrackedNote& note = tracked[i];
        if (starts[i] == note.first) continue;
        note.first = starts[i];
        place(note.note, note.first, note.last, t.frames);
    }
}

}  // namespace

std::vector<Note> drop_partial_notes(const std::vector<TrackedNote>& tracked) {
    // The notes of each pitch in time order, their starts and last frames
    // increasing, so the notes of a pitch that sound at a note's start are
    // found by a binary search and a short walk.
    std::array<std::vector<const TrackedNote*>, pitch_count> by_pitch;
    for (const TrackedNote& note : tracked) by_pitch[note.note.pitch].push_back(&note);

    // Whether a note of `pitch` that sounds at `note`'s start, begun at most
    // `same_start_frames` after it, passes `test`.
    const auto any_at_start = [&](const TrackedNote& note, int pitch, auto test) {
        if (pitch < 0 || pitch >= static_cast<int>(pitch_count)) return false;
        const std::vector<const TrackedNote*>& notes = by_pitch[static_cast<std::size_t>(pitch)];
        auto it = std::partition_point(notes.begin(), notes.end(), [&](const TrackedNote* other) {
            return other->last < note.first;
        });
        for (; it != notes.end() && (*it)->first <= note.first + same_start_frames; ++it) {
            if (test(**it)) return true;
        }
        return false;
    };
    const auto sounding_lower = [&](const TrackedNote& upper, int interval) {
        return any_at_start(upper, upper.note.pitch - interval,
                            [&](const TrackedNote& lower) { return is_partial_of(upper, lower); });
    };
    const auto thump_under = [&](const TrackedNote& lower, int interval) {
        return any_at_start(lower, lower.note.pitch + interval,
                            [&](const TrackedNote& upper) { return is_thump_under(lower, upper); });
    };

    std::vector<Note> kept;
    for (const TrackedNote& note : tracked) {
        const bool partial =
            std::any_of(harmonic_intervals.begin(), harmonic_intervals.end(),
                        [&](int interval) { return sounding_lower(note, interval); });
        const bool thump = std::any_of(thump_intervals.begin(), thump_intervals.end(),
                                       [&](int interval) { return thump_under(note, interval); });
        if (!partial && !thump) kept.push_back(note.note);
    }
    return kept;
}

std::vector<Note> build_notes_precise(const SpectralFrames& frames, float min_note,
                                      float sensitivity) {
    float loudest = 0.0f;
    std::size_t lowest = pitch_count;
    std::size_t highest = 0;
    frames.pitches.for_each([&](std::size_t, PitchList list) {
        for (const FramePitch p : list) {
            loudest = max_nan_other(loudest, p.strength);
            lowest = std::min<std::size_t>(lowest, p.pitch);
            highest = std::max<std::size_t>(highest, p.pitch);
        }
    });
    if (!(loudest > 0.0f)) return {};

    const float sens = clamp_float(sensitivity, 0.0f, 1.0f);
    const float onset_level = loudest * onset_share * (1.0f + sensitivity_span * (sens - 0.5f));
    const float hold_level = onset_level * hold_ratio;
    // The window sees a note for a window's length longer than it sounds: a
    // pitch seen for less than the shortest note and half a window is a
    // flicker of the search, not a note.
    const std::uint32_t shortest =
        min_frames(min_note, frames.hop_seconds) +
        round_saturating<std::uint32_t>(frames.time_offset / frames.hop_seconds);
    const std::uint32_t onset_lead = round_saturating<std::uint32_t>(
        onset_lead_half_windows * frames.time_offset / frames.hop_seconds);
    const std::uint32_t slow_attack_lead = round_saturating<std::uint32_t>(
        slow_attack_half_windows * frames.time_offset / frames.hop_seconds);
    const Tracking tracking{
        frames,
        detect_onsets(frames.frames, sens),
        detect_onsets(frames.frames, std::max(sens - reattack_onset_strictness, 0.0f)),
        loudest,
        onset_level,
        shortest,
        min_frames(min_note, frames.hop_seconds),
        onset_lead,
        slow_attack_lead,
    };

    // The sightings of a few pitches at a time: those of every pitch of a
    // long clip at once would take as much memory as the pitch lists.
    std::vector<TrackedNote> tracked;
    for (std::size_t low = lowest; low <= highest; low += pitches_per_pass) {
        std::array<std::vector<Sighting>, pitches_per_pass> sightings;
        frames.pitches.for_each([&](std::size_t f, PitchList list) {
            for (const FramePitch p : list) {
                if (p.pitch >= low && p.pitch - low < pitches_per_pass &&
                    p.strength >= hold_level) {
                    sightings[p.pitch - low].push_back(
                        Sighting{static_cast<std::uint32_t>(f), p.strength});
                }
            }
        });
        for (std::size_t k = 0; k < pitches_per_pass && low + k < pitch_count; ++k) {
            track_pitch(static_cast<std::uint8_t>(low + k), sightings[k], tracking, tracked);
        }
    }

    start_with_confused_notes(tracked, tracking);
    std::vector<Note> notes = drop_partial_notes(tracked);
    std::stable_sort(notes.begin(), notes.end(), [](const Note& a, const Note& b) {
        if (a.start != b.start) return a.start < b.start;
        return a.pitch < b.pitch;
    });
    return notes;
}

void merge_same_starts(std::vector<Note>& notes) {
    std::vector<Note> merged;
    merged.reserve(notes.size());
    for (const Note& note : notes) {
        if (!merged.empty() && merged.back().start == note.start &&
            merged.back().pitch == note.pitch) {
            merged.back().duration = std::max(merged.back().duration, note.duration);
            merged.back().velocity = std::max(merged.back().velocity, note.velocity);
        } else {
            merged.push_back(note);
        }
    }
    notes = std::move(merged);
}

}  // namespace tonewright
