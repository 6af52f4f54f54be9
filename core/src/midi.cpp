/*
 * Builds a Standard MIDI File in memory: a conductor track with tempo, meter and key, then one or
 * two note tracks. Each track is first gathered as a list of events at absolute ticks;
 * finish_track then sorts them, turns the ticks into deltas and adds the chunk header and end
 * marker. Tempo points and notes are both placed by seconds_to_ticks with the same tempo map, so
 * they share one time line.
 */
#include "midi.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>

#include "key_signature.hpp"
#include "numeric.hpp"

namespace tonewright {
namespace {

constexpr double ticks_per_quarter_f64 = ticks_per_quarter;  // for the tick sums
constexpr float default_bpm = 120.0f;  // before and without tempo points
constexpr std::uint32_t short_note_ticks = 60;  // a 32nd note at 480 ticks per quarter
constexpr std::uint8_t note_off_velocity = 64;
constexpr std::uint8_t max_data_value = 127;

constexpr std::string_view conductor_name = "Tonewright transcription";

// The leading zero is the delta time, so the marker falls on the tick of the last event.
constexpr std::array<std::uint8_t, 4> end_of_track = {0x00, 0xFF, 0x2F, 0x00};

// The mask keeps the channel in the low four bits, where it cannot change the kind: 0x90 on
// channel 2 gives 0x92.
std::uint8_t status_byte(std::uint8_t kind, std::uint8_t channel) {
    return static_cast<std::uint8_t>(kind | (channel & 0x0F));
}

// Set Tempo: microseconds per quarter note, computed in float from the bpm
// limited to 1..1000, written in three bytes. Tempo points arrive at 20..400 bpm
// (at most 3,000,000 us); below about 3.6 bpm the high bits would be dropped.
std::vector<std::uint8_t> set_tempo_event(float bpm) {
    const float limited_bpm = clamp_float(bpm, 1.0f, 1000.0f);
    const float micros_per_quarter = 60000000.0f / limited_bpm;
    const auto micros = round_saturating<std::uint32_t>(micros_per_quarter);
    // Most significant byte first: 120 bpm is 500,000 microseconds, written as 07 A1 20.
    return {0xFF,
            0x51,
            0x03,
            static_cast<std::uint8_t>(micros >> 16),
            static_cast<std::uint8_t>(micros >> 8),
            static_cast<std::uint8_t>(micros)};
}

// C minor takes the signature of E-flat major, -3, so its two data bytes are FD and 01.
std::vector<std::uint8_t> key_signature_event(std::uint8_t tonic, bool major) {
    // Two's complement of the signed count of sharps.
    const auto sharps = static_cast<std::uint8_t>(key_signature_fifths(tonic, major));
    return {0xFF, 0x59, 0x02, sharps, static_cast<std::uint8_t>(major ? 0 : 1)};
}

std::vector<std::uint8_t> build_conductor_track(std::span<const TempoPoint> tempo,
                                                std::uint8_t tonic, bool major) {
    std::vector<TrackEvent> events;
    events.reserve(tempo.size() + 3);
    events.push_back({0, 0, name_meta_event(conductor_name)});

    // Of several points that fall on one tick, only the first is written.
    std::optional<std::uint32_t> last_tempo_tick;
    for (const TempoPoint& point : tempo) {
        // Capped here as well as in finish_track, so that the duplicate test below sees the tick
        // the event really gets.
        const std::uint32_t tick = std::min(seconds_to_ticks(point.time, tempo), max_event_tick);
        // Only the last written tick is compared, which finds duplicates as long as the points are
        // in time order. The empty optional equals no tick, so a first point at tick 0 is written.
        if (last_tempo_tick == tick) continue;
        last_tempo_tick = tick;
        // Priority 1 puts a tempo at tick 0 after the name, meter and key, although the last two
        // are appended later.
        events.push_back({tick, 1, set_tempo_event(point.bpm)});
    }

    // 4/4, 24 MIDI clocks per click, 8 notated 32nd notes per quarter note.
    events.push_back({0, 0, {0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08}});
    events.push_back({0, 0, key_signature_event(tonic, major)});
    return finish_track(std::move(events));
}

}  // namespace

// Adds up the stretches of constant tempo that end before `seconds`, then the remainder at the
// tempo in force. With 120 bpm from 0 s and 60 bpm from 2 s, a time of 3 s gives 1920 + 480 = 2400
// ticks.
std::uint32_t seconds_to_ticks(float seconds, std::span<const TempoPoint> tempo) {
    // The first point's tempo holds from time 0, whatever its own time says.
    double bpm = tempo.empty() ? static_cast<double>(default_bpm)
                               : static_cast<double>(max_nan_other(tempo[0].bpm, 1.0f));
    double t0 = 0.0;
    double ticks = 0.0;
    for (std::size_t i = 1; i < tempo.size(); ++i) {
        const double t = static_cast<double>(tempo[i].time);
        const double b = static_cast<double>(max_nan_other(tempo[i].bpm, 1.0f));
        // A point that does not move past t0 adds no stretch and only replaces the tempo. The
        // negated test also catches a NaN time, which would otherwise spoil the sum.
        if (!(t > t0)) {
            bpm = b;
            continue;
        }
        if (seconds <= tempo[i].time) break;
        ticks += bpm * (t - t0) / 60.0 * ticks_per_quarter_f64;
        t0 = t;
        bpm = b;
    }
    // fmax lets a NaN time add nothing; a time before t0 adds nothing either.
    ticks += (std::fmax(static_cast<double>(seconds), t0) - t0) * bpm / 60.0 * ticks_per_quarter_f64;
    // An infinite time ends here as tick 0; for a note's end, note_ticks then falls back to the
    // shortest length.
    if (!std::isfinite(ticks)) return 0;
    return round_saturating<std::uint32_t>(ticks);
}

// Starts at the fifth 7-bit group, the highest that 32 bits can need, and skips leading zero
// groups. 480 gives 83 60, and 0 still gives one byte, 00.
void append_vlq(std::vector<std::uint8_t>& out, std::uint32_t value) {
    int shift = 28;
    while (shift > 0 && (value >> shift) == 0) shift -= 7;
    for (; shift > 0; shift -= 7) {
        out.push_back(static_cast<std::uint8_t>(0x80 | ((value >> shift) & 0x7F)));
    }
    out.push_back(static_cast<std::uint8_t>(value & 0x7F));
}

std::vector<std::uint8_t> name_meta_event(std::string_view text) {
    std::vector<std::uint8_t> bytes = {0xFF, 0x03};
    append_vlq(bytes, static_cast<std::uint32_t>(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}

std::vector<std::uint8_t> finish_track(std::vector<TrackEvent> events) {
    std::size_t data_size = end_of_track.size();
    for (TrackEvent& event : events) {
        event.tick = std::min(event.tick, max_event_tick);
        data_size += 4 + event.bytes.size();  // at most four bytes of delta time
    }
    // Stability matters: events with the same tick and priority keep the order they were appended
    // in, which keeps a track's name ahead of its Program Change.
    std::stable_sort(events.begin(), events.end(), [](const TrackEvent& a, const TrackEvent& b) {
        if (a.tick != b.tick) return a.tick < b.tick;
        return a.priority < b.priority;
    });

    // The four zeros hold the place of the chunk length, which is filled in once the events are
    // written.
    std::vector<std::uint8_t> chunk = {'M', 'T', 'r', 'k', 0, 0, 0, 0};
    chunk.reserve(chunk.size() + data_size);
    std::uint32_t previous_tick = 0;
    for (const TrackEvent& event : events) {
        // Relies on the sort above, since the unsigned difference would wrap if a tick went back.
        // Ticks 0, 480 and 600 give deltas 0, 480 and 120.
        append_vlq(chunk, event.tick - previous_tick);
        chunk.insert(chunk.end(), event.bytes.begin(), event.bytes.end());
        previous_tick = event.tick;
    }
    chunk.insert(chunk.end(), end_of_track.begin(), end_of_track.end());

    // The length leaves out the eight header bytes but includes End of Track.
    const auto length = static_cast<std::uint32_t>(chunk.size() - 8);
    chunk[4] = static_cast<std::uint8_t>(length >> 24);
    chunk[5] = static_cast<std::uint8_t>(length >> 16);
    chunk[6] = static_cast<std::uint8_t>(length >> 8);
    chunk[7] = static_cast<std::uint8_t>(length);
    return chunk;
}

NoteTicks note_ticks(const Note& note, std::span<const TempoPoint> tempo) {
    // Capping the start below the last tick leaves room for the shortest
    // length, so a Note Off is never pulled onto or before its Note On.
    const std::uint32_t on_tick =
        std::min(seconds_to_ticks(note.start, tempo), max_event_tick - short_note_ticks);
    const float end = note.start + note.duration;
    std::uint32_t off_tick = std::min(seconds_to_ticks(end, tempo), max_event_tick);
    // Only a note whose end rounds to its start tick or earlier is lengthened; one that ends a
    // single tick later keeps its length.
    if (off_tick <= on_tick) off_tick = on_tick + short_note_ticks;
    return {on_tick, off_tick};
}

std::vector<std::uint8_t> build_note_track(std::span<const Note> notes,
                                           std::span<const TempoPoint> tempo,
                                           std::uint8_t program, std::string_view name,
                                           std::uint8_t channel) {
    std::vector<TrackEvent> events;
    events.reserve(2 * notes.size() + 4);
    for (const Note& note : notes) {
        const auto [on_tick, off_tick] = note_ticks(note, tempo);
        const std::uint8_t key = std::min(note.pitch, max_data_value);
        // A Note On with velocity 0 means Note Off in MIDI, so 0 is raised to 1. Data bytes must
        // stay below 128, because bit 7 marks a status byte.
        const std::uint8_t velocity =
            note.velocity == 0 ? std::uint8_t{1} : std::min(note.velocity, max_data_value);
        // At a shared tick the Note Off, with priority 0, goes before the Note On, so a repeated
        // pitch is not silenced just as it starts again.
        events.push_back({on_tick, 1, {status_byte(0x90, channel), key, velocity}});
        events.push_back({off_tick, 0, {status_byte(0x80, channel), key, note_off_velocity}});
    }
    // Appended last, yet sorted to the front by tick 0 and priority 0. No Note Off can fall on
    // tick 0, so the program is set before the first note.
    events.push_back({0, 0, name_meta_event(name)});
    events.push_back({0, 0, {status_byte(0xC0, channel), program}});
    return finish_track(std::move(events));
}

std::vector<std::uint8_t> write_midi(std::span<const Note> notes,
                                     std::span<const TempoPoint> tempo, std::uint8_t tonic,
                                     bool major, Instrument instrument, bool split) {
    const std::uint8_t program = instrument_preset(instrument).program;

    std::vector<std::vector<std::uint8_t>> chunks;
    chunks.reserve(3);
    chunks.push_back(build_conductor_track(tempo, tonic, major));
    if (!splits_hands(instrument, split)) {
        chunks.push_back(build_note_track(notes, tempo, program, "Transcription", 0));
    } else {
        std::vector<Note> left;
        std::vector<Note> right;
        left.reserve(notes.size());
        right.reserve(notes.size());
        // Each hand keeps the order of the input. Pitch 59 goes left and 60 right; a hand without
        // notes still gets its track.
        for (const Note& note : notes) {
            (note.pitch < lowest_right_hand_pitch ? left : right).push_back(note);
        }
        // A Program Change acts on one channel only, so each hand's track sends its own.
        chunks.push_back(build_note_track(left, tempo, program, "Left Hand", 1));
        chunks.push_back(build_note_track(right, tempo, program, "Right Hand", 2));
    }

    std::size_t file_size = 14;
    for (const auto& chunk : chunks) file_size += chunk.size();
    // After the header length of 6 come format 1, the track count and the division, each as two
    // bytes, high byte first. There are at most three tracks, so the count's high byte is 0; the
    // division 480 is 01 E0.
    std::vector<std::uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
    file.reserve(file_size);
    file.push_back(0);
    file.push_back(static_cast<std::uint8_t>(chunks.size()));
    file.push_back(static_cast<std::uint8_t>(ticks_per_quarter >> 8));
    file.push_back(static_cast<std::uint8_t>(ticks_per_quarter & 0xFF));
    for (const auto& chunk : chunks) file.insert(file.end(), chunk.begin(), chunk.end());
    return file;
}

}  // namespace tonewright
