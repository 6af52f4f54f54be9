#pragma once
/// Standard MIDI File writer: format 1, 480 ticks per quarter note.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "tonewright/options.hpp"
#include "tonewright/records.hpp"

namespace tonewright {

/// The whole file: conductor track, then one note track or a left-hand and a
/// right-hand track split at middle C. Pure; never fails.
std::vector<std::uint8_t> write_midi(std::span<const Note> notes,
                                     std::span<const TempoPoint> tempo, std::uint8_t tonic,
                                     bool major, Instrument instrument, bool split);

/// Seconds to ticks by integrating the tempo map (120 bpm without points).
/// Non-finite or negative results give 0; the result saturates at 2^32 - 1.
std::uint32_t seconds_to_ticks(float seconds, std::span<const TempoPoint> tempo);

}  // namespace tonewright
