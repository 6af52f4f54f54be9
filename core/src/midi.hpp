#pragma once
/// Standard MIDI File writer: format 1, 480 ticks per quarter note.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "tonewright/options.hpp"
#include "tonewright/records.hpp"

namespace tonewright {

/// Ticks per quarter note, the file's division.
inline constexpr std::uint16_t ticks_per_quarter = 480;

/// The lowest pitch of the right hand when the hands are split: middle C.
inline constexpr std::uint8_t lowest_right_hand_pitch = 60;

/// True when the notes go to a left-hand and a right-hand track rather than
/// one: the split is asked for and the instrument is not the bass.
inline bool splits_hands(Instrument instrument, bool split) {
    return split && instrument != Instrument::Bass;
}

/// The whole file: conductor track, then one note track or a left-hand and a
/// right-hand track split at middle C. Pure; never fails.
std::vector<std::uint8_t> write_midi(std::span<const Note> notes,
                                     std::span<const TempoPoint> tempo, std::uint8_t tonic,
                                     bool major, Instrument instrument, bool split);

/// Seconds to ticks by integrating the tempo map (120 bpm without points).
/// Non-finite or negative results give 0; the result saturates at 2^32 - 1.
std::uint32_t seconds_to_ticks(float seconds, std::span<const TempoPoint> tempo);

/// The latest tick an event is written at: the largest value whose delta from
/// tick 0 still fits a four-byte variable-length quantity (about 23 hours at
/// 400 bpm). Later events are pulled back to it, so every delta is valid.
inline constexpr std::uint32_t max_event_tick = 0x0FFFFFFF;

/// Where a note's Note On and Note Off events fall.
struct NoteTicks {
    std::uint32_t on;
    std::uint32_t off;  ///< always after `on`
};

/// The ticks of a note's events: its start and end through the tempo map,
/// a note that would end on or before its start lasting a 32nd note, and both
/// kept at or below `max_event_tick`.
NoteTicks note_ticks(const Note& note, std::span<const TempoPoint> tempo);

/// One timed event of a track before it is written.
struct TrackEvent {
    std::uint32_t tick;               ///< absolute ticks from the start of the track
    std::uint8_t priority;            ///< 0 or 1: at one tick, 0 is written first
    std::vector<std::uint8_t> bytes;  ///< the event without its delta time
};

/// Appends `value` as a variable-length quantity: 7-bit groups, most
/// significant first, bit 7 set on every byte but the last.
void append_vlq(std::vector<std::uint8_t>& out, std::uint32_t value);

/// Sequence/Track Name meta event: FF 03, the length as a variable-length
/// quantity, then the text's bytes.
std::vector<std::uint8_t> name_meta_event(std::string_view text);

/// Orders the events stably by (tick, priority) and writes the whole "MTrk"
/// chunk with delta times and End of Track. Ticks above `max_event_tick` are
/// lowered to it before ordering. Consumes the list.
std::vector<std::uint8_t> finish_track(std::vector<TrackEvent> events);

/// One note track chunk: name, Program Change, then a Note On and a Note Off per
/// note on `channel` (0..15). Notes are expected sorted by start, then pitch.
std::vector<std::uint8_t> build_note_track(std::span<const Note> notes,
                                           std::span<const TempoPoint> tempo,
                                           std::uint8_t program, std::string_view name,
                                           std::uint8_t channel);

}  // namespace tonewright
