#include "notes.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>

#include "numeric.hpp"

namespace tonewright {
namespace {

constexpr std::uint32_t shortest_note_frames = 2;   // one frame alone is never a note
constexpr std::size_t onset_window = 16;            // previous frames averaged for the threshold
constexpr float onset_floor = 0.04f;                // normalised flux an onset must exceed
constexpr std::size_t onset_spacing = 3;            // frames between two onsets, at least
constexpr std::uint32_t continuation_frames = 3;    // a pitch continues a note within 2 frames
constexpr float reattack_rise = 1.25f;              // strength factor of a re-attack
constexpr std::uint32_t reattack_earliest = 2;      // a re-attack needs more frames than this
constexpr float snap_hops = 4.0f;                   // snapping tolerance in hops
constexpr float shortest_snapped_duration = 0.02f;  // seconds
constexpr float smallest_loudness_range = 1e-6f;
constexpr float merge_hops = 1.5f;
constexpr float ghost_slack = 0.02f;  // seconds, at both ends of the longer note
constexpr float ghost_ratio = 0.6f;   // longest ghost relative to the longer note

constexpr std::size_t pitch_count = 256;  // every value of an 8-bit pitch

/// A note that tracking is still following.
struct ActiveNote {
    std::uint32_t start_frame;  ///< frame where the note began
    std::uint32_t last_frame;   ///< last frame in which its pitch was seen
    float peak;                 ///< largest strength since start_frame
    float last_strength;        ///< strength in last_frame
    std::uint8_t pitch;         ///< MIDI note number
};

float frame_time(std::size_t frame, const SpectralFrames& frames) {
    return static_cast<float>(frame) * frames.hop_seconds + frames.time_offset;
}

std::uint32_t length_frames(const ActiveNote& note) {
    return note.last_frame - note.start_frame + 1;
}

Note to_note(const ActiveNote& active, const SpectralFrames& frames) {
    Note note{};
    note.start = frame_time(active.start_frame, frames);
    note.duration = static_cast<float>(length_frames(active)) * frames.hop_seconds;
    note.pitch = active.pitch;
    // Provisional only: assign_velocities replaces it whenever any frame is audible.
    note.velocity = trunc_saturating<std::uint8_t>(clamp_float(active.peak * 100.0f, 1.0f, 127.0f));
    return note;
}

bool start_then_pitch(const Note& a, const Note& b) {
    if (a.start < b.start) return true;
    if (b.start < a.start) return false;
    return a.pitch < b.pitch;
}

/// Whether `host`, a semitone away, makes `ghost` a ghost: the ghost lies within
/// it (with some slack at both ends), is much shorter and no louder.
bool holds_ghost(const Note& host, const Note& ghost) {
    return ghost.start >= host.start - ghost_slack &&
           ghost.start + ghost.duration <= host.start + host.duration + ghost_slack &&
           ghost.duration <= ghost_ratio * host.duration && ghost.velocity <= host.velocity;
}

/// The notes of one pitch as possible hosts of semitone ghosts, ordered by start,
/// with a tree of the maxima of their ends, durations and velocities.
///
/// A host must start early enough, which leaves a prefix of the order; each other
/// condition only gets easier as the host's end, duration or velocity grows, so a
/// subtree whose maxima fail one of them holds no host and is skipped. A ghost thus
/// looks only at the few notes that actually reach over it, not at every note of
/// the pitch.
struct HostIndex {
    std::vector<std::size_t> order;      ///< note indices, by start
    std::size_t leaves = 0;              ///< leaf count, a power of two; leaf i is node leaves + i
    std::vector<float> end;              ///< per node: largest start + duration (NaN left out)
    std::vector<float> duration;         ///< per node: largest duration (NaN left out)
    std::vector<std::uint8_t> velocity;  ///< per node: largest velocity

    void build(std::span<const Note> notes) {
        if (order.empty()) return;
        const auto earlier = [&](std::size_t a, std::size_t b) {
            return notes[a].start < notes[b].start;
        };
        if (!std::is_sorted(order.begin(), order.end(), earlier)) {
            std::stable_sort(order.begin(), order.end(), earlier);
        }
        leaves = std::bit_ceil(order.size());
        const float none = -std::numeric_limits<float>::infinity();
        end.assign(2 * leaves, none);
        duration.assign(2 * leaves, none);
        velocity.assign(2 * leaves, 0);
        // A NaN never satisfies a condition, so leaving it out of a maximum is safe.
        const auto larger = [](float a, float b) { return b > a ? b : a; };
        for (std::size_t i = 0; i < order.size(); ++i) {
            const Note& note = notes[order[i]];
            end[leaves + i] = larger(none, note.start + note.duration);
            duration[leaves + i] = larger(none, note.duration);
            velocity[leaves + i] = note.velocity;
        }
        for (std::size_t node = leaves - 1; node >= 1; --node) {
            end[node] = larger(end[2 * node], end[2 * node + 1]);
            duration[node] = larger(duration[2 * node], duration[2 * node + 1]);
            velocity[node] = std::max(velocity[2 * node], velocity[2 * node + 1]);
        }
    }

    /// Whether some note of this pitch holds `ghost`.
    bool holds_any(const Note& ghost, std::span<const Note> notes) const {
        if (order.empty()) return false;
        const auto starts_early_enough = [&](std::size_t j) {
            return ghost.start >= notes[j].start - ghost_slack;
        };
        const auto limit = static_cast<std::size_t>(
            std::partition_point(order.begin(), order.end(), starts_early_enough) - order.begin());
        return search(ghost, ghost.start + ghost.duration, limit, notes, 1, 0, leaves);
    }

    bool search(const Note& ghost, float ghost_end, std::size_t limit, std::span<const Note> notes,
                std::size_t node, std::size_t first, std::size_t width) const {
        if (first >= limit) return false;
        if (!(ghost_end <= end[node] + ghost_slack) ||
            !(ghost.duration <= ghost_ratio * duration[node]) || ghost.velocity > velocity[node]) {
            return false;
        }
        if (width == 1) return holds_ghost(notes[order[first]], ghost);
        const std::size_t half = width / 2;
        return search(ghost, ghost_end, limit, notes, 2 * node + 1, first + half, half) ||
               search(ghost, ghost_end, limit, notes, 2 * node, first, half);
    }
};

}  // namespace

std::uint32_t min_frames(float min_note_seconds, float hop_seconds) {
    const std::uint32_t frames = round_saturating<std::uint32_t>(min_note_seconds / hop_seconds);
    return std::max(frames, shortest_note_frames);
}

std::vector<std::uint8_t> detect_onsets(std::span<const FrameLevels> frames, float sensitivity) {
    const std::size_t count = frames.size();
    std::vector<std::uint8_t> onsets(count, 0);
    if (count < 4) return onsets;

    std::vector<float> nf(count);
    for (std::size_t i = 0; i < count; ++i) nf[i] = frames[i].flux;
    const float max_flux = max_ignoring_nan(nf);
    if (!(max_flux > 0.0f)) return onsets;
    for (float& value : nf) value = value / max_flux;
    if (count == 4) return onsets;

    const float clamped = min_nan_other(max_nan_other(sensitivity, 0.0f), 1.0f);
    const float k = 1.55f - 0.95f * clamped;
    std::size_t last = 0;  // 0: no onset yet (frame 0 never is one)
    for (std::size_t i = 2; i <= count - 3; ++i) {
        const std::size_t lo = i >= onset_window ? i - onset_window : 0;
        // Summed afresh for every frame: a running sum would round differently.
        float sum = 0.0f;
        for (std::size_t j = lo; j < i; ++j) sum += nf[j];
        const float mean = sum / static_cast<float>(i - lo);
        const float threshold = mean * k + 0.02f;
        if (nf[i] > threshold && nf[i] >= nf[i - 1] && nf[i] > onset_floor && nf[i] >= nf[i + 1] &&
            (last == 0 || i - last >= onset_spacing)) {
            onsets[i] = 1;
            last = i;
        }
    }
    return onsets;
}

std::vector<Note> track_notes(const SpectralFrames& frames, std::span<const std::uint8_t> onsets,
                              std::uint32_t min_length_frames) {
    std::vector<Note> notes;
    std::vector<ActiveNote> active;  // in order of creation; a handful at a time
    const std::size_t count = frames.frames.size();
    for (std::size_t index = 0; index < count; ++index) {
        const auto f = static_cast<std::uint32_t>(index);
        const bool onset = index < onsets.size() && onsets[index] != 0;
        for (const FramePitch seen : frames.pitches[index]) {
            auto it = std::find_if(active.begin(), active.end(), [&](const ActiveNote& note) {
                return note.pitch == seen.pitch && f - note.last_frame < continuation_frames;
            });
            if (it == active.end()) {
                active.push_back({f, f, seen.strength, seen.strength, seen.pitch});
            } else if (onset && seen.strength > reattack_rise * it->last_strength &&
                       f - it->start_frame > reattack_earliest) {
                // A re-attack: the part before it is a note of its own if long enough.
                if (length_frames(*it) >= min_length_frames) notes.push_back(to_note(*it, frames));
                *it = {f, f, seen.strength, seen.strength, seen.pitch};
            } else {
                it->last_frame = f;
                it->peak = max_nan_other(it->peak, seen.strength);
                it->last_strength = seen.strength;
            }
        }
        // Close the notes not seen for three frames, keeping the others in order.
        std::size_t kept = 0;
        for (const ActiveNote& note : active) {
            if (f - note.last_frame >= continuation_frames) {
                if (length_frames(note) >= min_length_frames)
                    notes.push_back(to_note(note, frames));
            } else {
                active[kept++] = note;
            }
        }
        active.resize(kept);
    }
    for (const ActiveNote& note : active) {
        if (length_frames(note) >= min_length_frames) notes.push_back(to_note(note, frames));
    }
    return notes;
}

void snap_to_onsets(std::vector<Note>& notes, std::span<const std::uint8_t> onsets,
                    const SpectralFrames& frames) {
    std::vector<float> times;  // non-decreasing, as frame times are
    for (std::size_t i = 0; i < onsets.size(); ++i) {
        if (onsets[i] != 0) times.push_back(frame_time(i, frames));
    }
    if (times.empty() || notes.empty()) return;
    const float tolerance = snap_hops / frames.frame_rate;

    for (Note& note : notes) {
        const float start = note.start;
        const auto distance = [start](float t) { return std::fabs(t - start); };
        // The distance falls while the onsets lie before the start and rises from
        // the first onset at or after it, so the nearest is on either side of that
        // boundary. Of equal distances the later onset wins, so on the rising side
        // take the last onset as near as the first one.
        const auto after = std::partition_point(times.begin(), times.end(),
                                                [start](float t) { return t < start; });
        bool found = false;
        float chosen = 0.0f;
        float best = tolerance;
        if (after != times.begin()) {
            const float d = distance(*(after - 1));
            if (d <= best) {
                chosen = *(after - 1);
                best = d;
                found = true;
            }
        }
        if (after != times.end()) {
            const float first_d = distance(*after);
            if (first_d <= best) {
                const auto last_equal = std::partition_point(
                    after, times.end(), [&](float t) { return distance(t) <= first_d; });
                chosen = *(last_equal - 1);
                found = true;
            }
        }
        if (found) {
            note.duration =
                max_nan_other(note.duration + (chosen - note.start), shortest_snapped_duration);
            note.start = chosen;
        }
    }
}

void assign_velocities(std::vector<Note>& notes, const SpectralFrames& frames) {
    std::vector<float> loudness;
    for (const FrameLevels& frame : frames.frames) {
        if (frame.rms > 0.0f) loudness.push_back(frame.rms);
    }
    if (loudness.empty()) return;
    std::stable_sort(loudness.begin(), loudness.end());
    const std::size_t n = loudness.size();
    const float low = loudness[n / 20];
    const float high = loudness[n - 1 - n / 20];
    const float range = max_nan_other(high - low, smallest_loudness_range);
    const std::uint64_t last_frame = frames.frames.size() - 1;

    for (Note& note : notes) {
        const float position =
            max_nan_other((note.start - frames.time_offset) / frames.hop_seconds, 0.0f);
        const std::uint64_t i = std::min(trunc_saturating<std::uint64_t>(position), last_frame);
        const float rel = clamp_float((frames.frames[i].rms - low) / range, 0.0f, 1.0f);
        // Clamped as a whole number, so a frame of undefined loudness gives 1, not 0.
        const std::uint32_t velocity = round_saturating<std::uint32_t>(rel * 85.0f + 42.0f);
        note.velocity = static_cast<std::uint8_t>(std::clamp<std::uint32_t>(velocity, 1, 127));
    }
}

std::vector<Note> merge_duplicates(std::vector<Note> notes, float hop_seconds) {
    std::stable_sort(notes.begin(), notes.end(), start_then_pitch);
    const float limit = merge_hops * hop_seconds;

    // The merged notes keep their starts, so the merged list stays sorted by start,
    // and so does each pitch's sublist of it. A later note is at least as late as
    // every merged one, so the merged notes of its pitch that are near enough form
    // a tail of that sublist; a note once too far stays too far for every later
    // note. One cursor per pitch therefore finds the first near merged note.
    std::vector<Note> merged;
    merged.reserve(notes.size());
    std::array<std::vector<std::size_t>, pitch_count> by_pitch;
    std::array<std::size_t, pitch_count> first_near{};
    for (const Note& note : notes) {
        const std::vector<std::size_t>& same_pitch = by_pitch[note.pitch];
        std::size_t& cursor = first_near[note.pitch];
        while (cursor < same_pitch.size() &&
               !(std::fabs(merged[same_pitch[cursor]].start - note.start) < limit)) {
            ++cursor;
        }
        if (cursor < same_pitch.size()) {
            Note& target = merged[same_pitch[cursor]];
            target.duration = max_nan_other(target.duration, note.duration);
            target.velocity = std::max(target.velocity, note.velocity);
        } else {
            by_pitch[note.pitch].push_back(merged.size());
            merged.push_back(note);
        }
    }
    return merged;
}

std::vector<Note> drop_semitone_ghosts(std::span<const Note> notes) {
    std::array<HostIndex, pitch_count> hosts;
    for (std::size_t i = 0; i < notes.size(); ++i) hosts[notes[i].pitch].order.push_back(i);
    for (HostIndex& index : hosts) index.build(notes);

    std::vector<Note> kept;
    kept.reserve(notes.size());
    for (const Note& note : notes) {
        const bool ghost =
            (note.pitch > 0 && hosts[note.pitch - 1u].holds_any(note, notes)) ||
            (note.pitch < pitch_count - 1 && hosts[note.pitch + 1u].holds_any(note, notes));
        if (!ghost) kept.push_back(note);
    }
    return kept;
}

std::vector<Note> build_notes(const SpectralFrames& frames, float min_note_seconds,
                              float sensitivity) {
    const std::uint32_t min_length = min_frames(min_note_seconds, frames.hop_seconds);
    const std::vector<std::uint8_t> onsets = detect_onsets(frames.frames, sensitivity);
    std::vector<Note> notes = track_notes(frames, onsets, min_length);
    snap_to_onsets(notes, onsets, frames);
    assign_velocities(notes, frames);
    notes = merge_duplicates(std::move(notes), frames.hop_seconds);
    return drop_semitone_ghosts(notes);
}

}  // namespace tonewright
