/*
 * Checks a MIDI writer at two levels: against byte sequences written out by hand, and through a
 * strict reader that turns its output back into events with absolute ticks. Small helpers join
 * byte pieces into expected chunks, and the parse helpers report the reader's first error as a
 * test failure. The tests cover time conversion, variable-length numbers, note and tempo events,
 * key signatures, track layout and event ordering. Most conversions use a steady 120 bpm map at
 * 480 ticks per quarter, so one second is 960 ticks and the expected numbers can be worked out by
 * hand.
 */
#include "midi.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tonewright {
namespace {

using Bytes = std::vector<std::uint8_t>;
using ::testing::ElementsAreArray;

Bytes text_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Joins the pieces in list order with nothing between them, so an expected file can be laid out
// one event per line and still be compared as a single run of bytes.
Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// A small Standard MIDI File reader of its own, strict about everything this
// writer may produce: header fields, chunk lengths, delta times of at most four
// bytes, explicit status bytes (no running status) and End of Track as the
// last event of every chunk.
struct ParsedEvent {
    std::uint32_t tick;  // absolute
    Bytes bytes;         // without the delta time
};

// The zero defaults double as the result of a failed parse: no tracks, and a format and division
// that differ from the 1 and 480 the tests expect.
struct ParsedFile {
    std::uint16_t format = 0;
    std::uint16_t division = 0;
    std::vector<std::vector<ParsedEvent>> tracks;  // End of Track not included
};

// One cursor, pos_, moves forward through the data and is shared by all the read functions.
// Reading past the end clears ok_, which is not set again, so several reads can be made before one
// check. The reader keeps a view and not a copy, so the bytes must outlive it.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> data) : data_(data) {}

    // Reads the header and then as many chunks as it announces. The track count is thereby checked
    // both ways: too few chunks fail on a missing MTrk, too many leave bytes behind.
    std::optional<ParsedFile> file() {
        ParsedFile parsed;
        // The header's length field must be 6, the size of the three 16-bit fields read next.
        if (!expect_text("MThd") || read_u32() != 6) return fail("bad header");
        parsed.format = read_u16();
        const std::uint16_t count = read_u16();
        parsed.division = read_u16();
        // One check covers all three fields, because ok_ stays false after the first read past the
        // end.
        if (!ok_) return fail("short header");
        for (std::uint16_t i = 0; i < count; ++i) {
            auto track = chunk();
            // chunk() has already recorded what went wrong and where, so the failure is passed on
            // without a new message.
            if (!track) return std::nullopt;
            parsed.tracks.push_back(std::move(*track));
        }
        if (pos_ != data_.size()) return fail("bytes after the last chunk");
        return parsed;
    }

    // Parses one track chunk from the current position and leaves pos_ just behind it. It is
    // public so that a chunk built without a file header can be parsed alone.
    std::optional<std::vector<ParsedEvent>> chunk() {
        if (!expect_text("MTrk")) return fail("missing MTrk");
        const std::uint32_t length = read_u32();
        // The length is compared with what is left before end is computed from it. Testing ok_
        // first matters, since a truncated length field would otherwise be taken as a number.
        if (!ok_ || length > data_.size() - pos_) return fail("chunk length beyond the data");
        const std::size_t end = pos_ + length;
        std::vector<ParsedEvent> events;
        std::uint32_t tick = 0;
        while (pos_ < end) {
            const auto delta = read_vlq();
            if (!delta) return fail("delta time longer than four bytes");
            // Delta times are summed, so stored ticks are absolute. Deltas of 480 and 240 give
            // events at 480 and 720.
            tick += *delta;
            // Taken after the delta time, so the stored bytes begin with the status byte.
            const std::size_t start = pos_;
            const std::uint8_t status = read_u8();
            if (status < 0x80) return fail("running status or stray data byte");
            // Meta events are handled before masking: 0xFF masked with 0xF0 gives 0xF0, which the
            // channel branch below rejects.
            if (status == 0xFF) {
                const std::uint8_t type = read_u8();
                const auto length_of_data = read_vlq();
                if (!length_of_data || *length_of_data > end - pos_) return fail("bad meta length");
                pos_ += *length_of_data;
                if (type == 0x2F) {
                    // End of Track must carry no data and finish exactly where the chunk length
                    // says, so a wrong length field fails here even if every event is well formed.
                    if (*length_of_data != 0 || pos_ != end) return fail("End of Track not last");
                    return events;
                }
            } else {
                const std::uint8_t kind = status & 0xF0;
                // Note Off and Note On carry two data bytes and Program Change one. Other channel
                // messages get -1 and fail, as the writer is not expected to produce them.
                const int data_bytes = (kind == 0x80 || kind == 0x90) ? 2 : kind == 0xC0 ? 1 : -1;
                if (data_bytes < 0) return fail("unexpected status byte");
                for (int i = 0; i < data_bytes; ++i) {
                    if (read_u8() >= 0x80) return fail("data byte with bit 7 set");
                }
            }
            // Catches an event whose bytes reach into the following chunk, as well as one cut off
            // by the end of the data.
            if (!ok_ || pos_ > end) return fail("event runs past the chunk");
            // The bytes are copied out, so the parsed events stay valid after the reader and its
            // input are gone.
            events.push_back({tick, Bytes(data_.begin() + static_cast<std::ptrdiff_t>(start),
                                          data_.begin() + static_cast<std::ptrdiff_t>(pos_))});
        }
        // Reached when the events fill the chunk exactly but none was End of Track, and also for a
        // chunk of length 0.
        return fail("chunk without End of Track");
    }

    const std::string& error() const { return error_; }

private:
    // Returns nullopt so that callers with different optional types can fail in a single return
    // statement. The first message is kept, because a later one would only describe a consequence.
    std::nullopt_t fail(std::string message) {
        if (error_.empty()) error_ = message + " at byte " + std::to_string(pos_);
        return std::nullopt;
    }

    // Past the end this returns 0 and clears ok_ without moving pos_. A caller must test ok_
    // before it relies on a 0.
    std::uint8_t read_u8() {
        if (pos_ >= data_.size()) {
            ok_ = false;
            return 0;
        }
        return data_[pos_++];
    }
    std::uint16_t read_u16() {
        // The high byte is read in its own statement because the operands of | have no fixed order
        // of evaluation; two reads in one expression could swap the bytes. read_u32 does the same
        // with its halves.
        const std::uint16_t high = read_u8();
        return static_cast<std::uint16_t>((high << 8) | read_u8());
    }
    std::uint32_t read_u32() {
        const std::uint32_t high = read_u16();
        return (high << 16) | read_u16();
    }
    bool expect_text(std::string_view text) {
        for (char c : text) {
            if (read_u8() != static_cast<std::uint8_t>(c)) return false;
        }
        return ok_;
    }
    // Reads seven bits per byte, high group first, until a byte with bit 7 clear. For example 0x83
    // 0x60 gives 3 * 128 + 96 = 480. Four bytes hold at most 28 bits, so the value cannot
    // overflow; a fourth byte that still has bit 7 set gives nullopt.
    std::optional<std::uint32_t> read_vlq() {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const std::uint8_t byte = read_u8();
            if (!ok_) return std::nullopt;
            value = (value << 7) | (byte & 0x7Fu);
            if ((byte & 0x80) == 0) return value;
        }
        return std::nullopt;
    }

    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
    bool ok_ = true;
    std::string error_;
};

// Uses EXPECT because the ASSERT macros cannot be used in a function that returns a value. After a
// failure the caller goes on with an empty file, so tests must check the track count before
// indexing.
ParsedFile parse_file(const Bytes& bytes) {
    Reader reader(bytes);
    auto parsed = reader.file();
    EXPECT_TRUE(parsed.has_value()) << reader.error();
    return parsed.value_or(ParsedFile{});
}

// Same as parse_file for a single chunk. Bytes behind the chunk are not looked at, and a failure
// gives an empty list.
std::vector<ParsedEvent> parse_chunk(const Bytes& bytes) {
    Reader reader(bytes);
    auto parsed = reader.chunk();
    EXPECT_TRUE(parsed.has_value()) << reader.error();
    return parsed.value_or(std::vector<ParsedEvent>{});
}

// The first event of a track is its name.
std::string track_name(const std::vector<ParsedEvent>& track) {
    // A name event is 0xFF, 0x03, a length and the text. Skipping three bytes assumes a one-byte
    // length, which holds for names shorter than 128 bytes. The size test also keeps a two-byte
    // Program Change from being read as a name.
    if (track.empty() || track[0].bytes.size() < 3 || track[0].bytes[1] != 0x03) return {};
    return std::string(track[0].bytes.begin() + 3, track[0].bytes.end());
}

// The status must match in full, channel included: 0x91 does not find notes on channel 2. The meta
// type counts only when the status is 0xFF.
std::vector<ParsedEvent> events_of_type(const std::vector<ParsedEvent>& track, std::uint8_t status,
                                        std::uint8_t meta_type = 0) {
    std::vector<ParsedEvent> found;
    for (const ParsedEvent& event : track) {
        if (event.bytes[0] == status && (status != 0xFF || event.bytes[1] == meta_type)) {
            found.push_back(event);
        }
    }
    return found;
}

// Two beats per second at 480 ticks each: 0.5 s is tick 480 and 0.25 s lasts 240 ticks.
constexpr TempoPoint steady_120[] = {{0.0f, 120.0f}};

TEST(MidiWriter, WorkedExampleIsWrittenByteForByte) {
    const Note notes[] = {{0.5f, 0.25f, 60, 100}};
    const Bytes file = write_midi(notes, steady_120, 0, true, Instrument::Piano, false);

    // The chunk lengths count everything after the length field. The conductor has 28 bytes for
    // the name with its delta, then 8, 6, 7 and 4, together 53 or 0x35. The note starts at 480
    // ticks, written 0x83 0x60, and ends 240 later, written 0x81 0x70. The tempo 0x07A120 is
    // 500,000 microseconds per quarter.
    const Bytes expected = concat({
        {0x4D, 0x54, 0x68, 0x64, 0x00, 0x00, 0x00, 0x06, 0x00, 0x01, 0x00, 0x02, 0x01, 0xE0},
        {0x4D, 0x54, 0x72, 0x6B, 0x00, 0x00, 0x00, 0x35, 0x00, 0xFF, 0x03, 0x18},
        text_bytes("Tonewright transcription"),
        {0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08},
        {0x00, 0xFF, 0x59, 0x02, 0x00, 0x00},
        {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20},
        {0x00, 0xFF, 0x2F, 0x00},
        {0x4D, 0x54, 0x72, 0x6B, 0x00, 0x00, 0x00, 0x22, 0x00, 0xFF, 0x03, 0x0D},
        text_bytes("Transcription"),
        {0x00, 0xC0, 0x00},
        {0x83, 0x60, 0x90, 0x3C, 0x64},
        {0x81, 0x70, 0x80, 0x3C, 0x40},
        {0x00, 0xFF, 0x2F, 0x00},
    });
    EXPECT_THAT(file, ElementsAreArray(expected));
    // Runs the reader over bytes already known to be right, which checks the reader as much as the
    // writer.
    EXPECT_EQ(parse_file(file).tracks.size(), 2u);
}

// Each stretch between tempo points adds its own seconds times bpm * 8 ticks, since 480 / 60 is 8.
// Times that are negative, infinite or not a number give 0, while a finite time that is too large
// gives the highest 32-bit value.
TEST(MidiWriter, SecondsToTicksIntegratesTheTempoMap) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        float seconds;
        std::vector<TempoPoint> tempo;
        std::uint32_t ticks;
    };
    // Across the change, 2 s at 120 bpm give 1920 ticks and 1 s at 60 bpm gives 480, together
    // 2400. For the rounding case 20 bpm is 160 ticks per second, and 0.015625 s of it is exactly
    // 2.5. With a later bpm of 0 raised to 1, the first second gives 480 ticks and the next 60 s
    // another 480.
    const Case cases[] = {
        {"no points: 120 bpm", 1.0f, {}, 960},
        {"one point", 0.5f, {{0.0f, 120.0f}}, 480},
        {"first point's time is not read", 1.0f, {{5.0f, 60.0f}}, 480},
        {"across a change", 3.0f, {{0.0f, 120.0f}, {2.0f, 60.0f}}, 2400},
        {"before a change", 1.0f, {{0.0f, 120.0f}, {2.0f, 60.0f}}, 960},
        {"exactly on a change", 2.0f, {{0.0f, 120.0f}, {2.0f, 60.0f}}, 1920},
        {"point not after t0 replaces the tempo", 1.0f, {{0.0f, 120.0f}, {0.0f, 60.0f}}, 480},
        {"bpm raised to 1", 60.0f, {{0.0f, 0.5f}}, 480},
        {"later bpm raised to 1", 61.0f, {{0.0f, 60.0f}, {1.0f, 0.0f}}, 960},
        {"2.5 ticks round away from zero", 0.015625f, {{0.0f, 20.0f}}, 3},
        {"negative time", -1.0f, {{0.0f, 120.0f}}, 0},
        {"negative infinity", -inf, {{0.0f, 120.0f}, {2.0f, 60.0f}}, 0},
        {"positive infinity", inf, {{0.0f, 120.0f}}, 0},
        {"not a number", nan, {{0.0f, 120.0f}}, 0},
        {"saturates", 1.0e9f, {{0.0f, 120.0f}}, 4294967295u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(seconds_to_ticks(c.seconds, c.tempo), c.ticks);
    }
}

TEST(MidiWriter, VariableLengthQuantities) {
    struct Case {
        std::uint32_t value;
        Bytes bytes;
    };
    // The pairs lie on both sides of each change in length: 127 and 128, 16383 and 16384, 2097151
    // and 2097152. The last value, 2^28 - 1, is the largest that four bytes can hold.
    const Case cases[] = {
        {0, {0x00}},
        {127, {0x7F}},
        {128, {0x81, 0x00}},
        {1920, {0x8F, 0x00}},
        {16383, {0xFF, 0x7F}},
        {16384, {0x81, 0x80, 0x00}},
        {2097151, {0xFF, 0xFF, 0x7F}},
        {2097152, {0x81, 0x80, 0x80, 0x00}},
        {268435455, {0xFF, 0xFF, 0xFF, 0x7F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Bytes out = {0xAA};  // appends, keeps what is there
        append_vlq(out, c.value);
        EXPECT_THAT(out, ElementsAreArray(concat({{0xAA}, c.bytes})));
    }
}

TEST(MidiWriter, NameMetaEventCarriesItsLengthAsVariableLengthQuantity) {
    // The event comes without a delta time; whoever puts it in a track has to add one in front.
    EXPECT_THAT(name_meta_event("Left Hand"),
                ElementsAreArray(concat({{0xFF, 0x03, 0x09}, text_bytes("Left Hand")})));
    EXPECT_THAT(name_meta_event(""), ElementsAreArray(Bytes{0xFF, 0x03, 0x00}));
    // 200 does not fit seven bits, so the length takes two bytes: 0x81 0x48 is 128 + 72.
    const std::string long_name(200, 'x');
    EXPECT_THAT(name_meta_event(long_name),
                ElementsAreArray(concat({{0xFF, 0x03, 0x81, 0x48}, text_bytes(long_name)})));
}

// Note events of one track, exact bytes after the name and Program Change.
TEST(MidiWriter, NoteEvents) {
    struct Case {
        const char* what;
        std::vector<Note> notes;
        Bytes events;  // delta times and events between Program Change and End of Track
    };
    // In the first two cases 0x3C appears both as key 60 and as the delta of 60 ticks. An end at
    // 0.5004 s is tick 480.384, which rounds onto the start at 480, so the minimum length applies.
    // Velocity 0 must be raised because receivers take a Note On with velocity 0 as a Note Off. In
    // the last case the long note ends at 1920, 1200 ticks after the short one at 720, written
    // 0x89 0x30.
    const Case cases[] = {
        {"zero length lasts 60 ticks",
         {{0.5f, 0.0f, 60, 100}},
         {0x83, 0x60, 0x92, 0x3C, 0x64, 0x3C, 0x82, 0x3C, 0x40}},
        {"end rounding onto the start tick lasts 60 ticks",
         {{0.5f, 0.0004f, 60, 100}},
         {0x83, 0x60, 0x92, 0x3C, 0x64, 0x3C, 0x82, 0x3C, 0x40}},
        {"velocity 0 is struck at 1, 200 and pitch 130 are limited to 127",
         {{0.0f, 0.5f, 61, 0}, {0.5f, 0.5f, 130, 200}},
         {0x00, 0x92, 0x3D, 0x01, 0x83, 0x60, 0x82, 0x3D, 0x40, 0x00, 0x92, 0x7F, 0x7F,
          0x83, 0x60, 0x82, 0x7F, 0x40}},
        {"a repeated key is released before it is struck again",
         {{0.0f, 0.5f, 60, 100}, {0.5f, 0.5f, 60, 90}},
         {0x00, 0x92, 0x3C, 0x64, 0x83, 0x60, 0x82, 0x3C, 0x40, 0x00, 0x92, 0x3C, 0x5A,
          0x83, 0x60, 0x82, 0x3C, 0x40}},
        {"simultaneous events keep the note order",
         {{0.0f, 0.5f, 64, 100}, {0.0f, 0.5f, 60, 90}},
         {0x00, 0x92, 0x40, 0x64, 0x00, 0x92, 0x3C, 0x5A, 0x83, 0x60, 0x82, 0x40, 0x40,
          0x00, 0x82, 0x3C, 0x40}},
        {"a long note ends after later notes start",
         {{0.0f, 2.0f, 48, 100}, {0.5f, 0.25f, 72, 90}},
         {0x00, 0x92, 0x30, 0x64, 0x83, 0x60, 0x92, 0x48, 0x5A, 0x81, 0x70, 0x82, 0x48,
          0x40, 0x89, 0x30, 0x82, 0x30, 0x40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes chunk = build_note_track(c.notes, steady_120, 48, "Right Hand", 2);
        const Bytes head = concat({name_meta_event("Right Hand"), {0x00, 0xC2, 0x30}});
        const Bytes data = concat({{0x00}, head, c.events, {0x00, 0xFF, 0x2F, 0x00}});
        // These chunks stay far below 256 bytes, so the low byte of the length is enough and the
        // upper three are 0.
        const auto length = static_cast<std::uint8_t>(data.size());
        EXPECT_THAT(chunk, ElementsAreArray(concat({text_bytes("MTrk"), {0, 0, 0, length}, data})));
        // The events are not needed here; the expectation inside parse_chunk does the checking.
        parse_chunk(chunk);
    }
}

TEST(MidiWriter, NoteTracksAndHandSplit) {
    struct Track {
        std::string name;
        std::uint8_t channel;
        std::vector<std::uint8_t> keys;  // of the Note Ons, in order
    };
    struct Case {
        const char* what;
        std::vector<Note> notes;
        Instrument instrument;
        bool split;
        std::vector<Track> tracks;
    };
    // The two notes at time 0 lie on either side of the split point, 59 and 60. Key 40 comes after
    // them in time, so the left hand's expected order 59, 40 follows time and not pitch.
    const std::vector<Note> both_hands = {{0.0f, 0.5f, 59, 80}, {0.0f, 0.5f, 60, 80},
                                          {0.5f, 0.5f, 40, 80}, {1.0f, 0.5f, 72, 80}};
    const std::vector<Note> right_only = {{0.0f, 0.5f, 60, 80}, {0.5f, 0.5f, 67, 80}};
    const Case cases[] = {
        {"no notes, no split", {}, Instrument::Piano, false, {{"Transcription", 0, {}}}},
        {"no notes, split", {}, Instrument::Piano, true,
         {{"Left Hand", 1, {}}, {"Right Hand", 2, {}}}},
        {"59 left, 60 right", both_hands, Instrument::Guitar, true,
         {{"Left Hand", 1, {59, 40}}, {"Right Hand", 2, {60, 72}}}},
        {"empty left hand is still written", right_only, Instrument::Strings, true,
         {{"Left Hand", 1, {}}, {"Right Hand", 2, {60, 67}}}},
        {"bass never splits", both_hands, Instrument::Bass, true,
         {{"Transcription", 0, {59, 60, 40, 72}}}},
        {"split off", both_hands, Instrument::Multi, false,
         {{"Transcription", 0, {59, 60, 40, 72}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes file = write_midi(c.notes, steady_120, 0, true, c.instrument, c.split);
        ASSERT_GE(file.size(), 14u);
        // Byte 11 is the low byte of the track count: four bytes of text, four of length and two
        // of format come before the count. The extra track is the conductor.
        EXPECT_EQ(file[11], c.tracks.size() + 1) << "header track count";
        const ParsedFile parsed = parse_file(file);
        EXPECT_EQ(parsed.format, 1);
        EXPECT_EQ(parsed.division, 480);
        ASSERT_EQ(parsed.tracks.size(), c.tracks.size() + 1);
        EXPECT_EQ(track_name(parsed.tracks[0]), "Tonewright transcription");

        const std::uint8_t program = instrument_preset(c.instrument).program;
        for (std::size_t t = 0; t < c.tracks.size(); ++t) {
            const Track& want = c.tracks[t];
            const auto& track = parsed.tracks[t + 1];
            SCOPED_TRACE(want.name);
            ASSERT_GE(track.size(), 2u);
            EXPECT_EQ(track_name(track), want.name);
            EXPECT_THAT(track[1].bytes, ElementsAreArray(Bytes{
                                            static_cast<std::uint8_t>(0xC0 + want.channel), program}));
            std::vector<std::uint8_t> keys;
            for (const ParsedEvent& on : events_of_type(track, static_cast<std::uint8_t>(0x90 + want.channel))) {
                keys.push_back(on.bytes[1]);
            }
            EXPECT_THAT(keys, ElementsAreArray(want.keys));
            EXPECT_EQ(events_of_type(track, static_cast<std::uint8_t>(0x80 + want.channel)).size(), want.keys.size());
            // Name, Program Change and an on and off for each key account for the whole track. A
            // note on a wrong channel would miss the two counts above but still add to this size.
            EXPECT_EQ(track.size(), 2 + 2 * want.keys.size()) << "no event on another channel";
        }
    }
}

TEST(MidiWriter, TempoChangeConductorBytes) {
    const TempoPoint tempo[] = {{0.0f, 120.0f}, {2.0f, 60.0f}};
    const Bytes file = write_midi({}, tempo, 0, true, Instrument::Piano, false);
    // The second tempo comes at 2 s, which is tick 1920 under the first tempo, hence the delta
    // 0x8F 0x00. Its value 0x0F4240 is 1,000,000 microseconds, one quarter per second.
    const Bytes conductor_data = concat({
        {0x00}, name_meta_event("Tonewright transcription"),
        {0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08},
        {0x00, 0xFF, 0x59, 0x02, 0x00, 0x00},
        {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20},
        {0x8F, 0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40},
        {0x00, 0xFF, 0x2F, 0x00},
    });
    const Bytes conductor = concat(
        {text_bytes("MTrk"), {0, 0, 0, static_cast<std::uint8_t>(conductor_data.size())},
         conductor_data});
    // Needed before the slice below, whose iterators would otherwise run past the end of a shorter
    // file. The 14 bytes skipped are the whole header chunk.
    ASSERT_GE(file.size(), 14 + conductor.size());
    EXPECT_THAT(Bytes(file.begin() + 14, file.begin() + 14 + static_cast<std::ptrdiff_t>(conductor.size())),
                ElementsAreArray(conductor));
    parse_file(file);
}

TEST(MidiWriter, SetTempoEvents) {
    struct Tempo {
        std::uint32_t tick;
        Bytes micros;  // three bytes
    };
    struct Case {
        const char* what;
        std::vector<TempoPoint> points;
        std::vector<Tempo> written;
    };
    // A point that is not written still counts for the time that follows. In the case with shared
    // ticks, 90 bpm from 0.0001 s rounds to tick 0 and is dropped, yet the next point lands at 720
    // ticks because the second runs at 90 bpm; at 120 bpm it would be 960.
    const Case cases[] = {
        {"no points, no Set Tempo", {}, {}},
        {"90 bpm rounds 666666.6875 up", {{0.0f, 90.0f}}, {{0, {0x0A, 0x2C, 0x2B}}}},
        {"above 1000 bpm written as 1000", {{0.0f, 5000.0f}}, {{0, {0x00, 0xEA, 0x60}}}},
        {"points on one tick: the first is written",
         {{0.0f, 120.0f}, {0.0001f, 90.0f}, {1.0f, 60.0f}, {1.0f, 100.0f}},
         {{0, {0x07, 0xA1, 0x20}}, {720, {0x0F, 0x42, 0x40}}}},
        {"in tick order after the key signature",
         {{0.0f, 100.0f}, {1.0f, 200.0f}, {2.0f, 50.0f}},
         {{0, {0x09, 0x27, 0xC0}}, {800, {0x04, 0x93, 0xE0}}, {2400, {0x12, 0x4F, 0x80}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ParsedFile parsed = parse_file(write_midi({}, c.points, 0, true, Instrument::Piano, true));
        ASSERT_FALSE(parsed.tracks.empty());
        const auto& conductor = parsed.tracks[0];
        // Name, time signature and key signature come first, so the tempo events start at index 3.
        ASSERT_EQ(conductor.size(), 3 + c.written.size());
        EXPECT_THAT(conductor[1].bytes, ElementsAreArray(Bytes{0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08}));
        EXPECT_EQ(conductor[2].bytes[1], 0x59);
        for (std::size_t i = 0; i < c.written.size(); ++i) {
            const ParsedEvent& event = conductor[3 + i];
            EXPECT_EQ(event.tick, c.written[i].tick) << "tempo " << i;
            EXPECT_THAT(event.bytes, ElementsAreArray(concat({{0xFF, 0x51, 0x03}, c.written[i].micros})))
                << "tempo " << i;
        }
    }
}

TEST(MidiWriter, KeySignatureFromTheDetectedKey) {
    struct Case {
        std::uint8_t tonic;
        bool major;
        std::uint8_t sf;
    };
    // The third value counts sharps as positive and flats as negative in one two's complement
    // byte: 0xFD is -3. A minor key takes the signature of the major key three semitones higher,
    // so C minor (0) uses E flat (3) with three flats.
    const Case cases[] = {
        {0, true, 0x00},   // C major
        {7, true, 0x01},   // G major: one sharp
        {5, true, 0xFF},   // F major: one flat
        {6, true, 0x06},   // F# major
        {1, true, 0xFB},   // C# major written as D flat: five flats
        {9, false, 0x00},  // A minor, relative of C
        {4, false, 0x01},  // E minor, relative of G
        {0, false, 0xFD},  // C minor, relative of E flat
        {1, false, 0x04},  // C# minor, relative of E
        {19, true, 0x01},  // tonic taken modulo 12: G
    };
    for (const Case& c : cases) {
        // Converted to int because a std::uint8_t would be printed as a character.
        SCOPED_TRACE(testing::Message() << int{c.tonic} << (c.major ? " major" : " minor"));
        const ParsedFile parsed =
            parse_file(write_midi({}, steady_120, c.tonic, c.major, Instrument::Piano, false));
        ASSERT_FALSE(parsed.tracks.empty());
        ASSERT_GE(parsed.tracks[0].size(), 3u);
        EXPECT_THAT(parsed.tracks[0][2].bytes,
                    ElementsAreArray(Bytes{0xFF, 0x59, 0x02, c.sf, c.major ? std::uint8_t{0} : std::uint8_t{1}}));
    }
}

// The second byte of each event serves as a tag, so the output shows where every input event went.
// At tick 10 the priority 0 events 2 and 5 come before 1 and 4, and both pairs keep their
// insertion order. The tick step from 0 to 10 shows up once, as the delta 0x0A.
TEST(MidiWriter, FinishTrackOrdersByTickThenPriorityStably) {
    std::vector<TrackEvent> events;
    events.push_back({10, 1, {0x90, 0x01, 0x40}});
    events.push_back({10, 0, {0x80, 0x02, 0x40}});
    events.push_back({0, 1, {0x90, 0x03, 0x40}});
    events.push_back({10, 1, {0x90, 0x04, 0x40}});
    events.push_back({10, 0, {0x80, 0x05, 0x40}});
    events.push_back({0, 0, {0xC0, 0x06}});
    const Bytes data = {0x00, 0xC0, 0x06,       0x00, 0x90, 0x03, 0x40, 0x0A, 0x80, 0x02, 0x40,
                        0x00, 0x80, 0x05, 0x40, 0x00, 0x90, 0x01, 0x40, 0x00, 0x90, 0x04, 0x40,
                        0x00, 0xFF, 0x2F, 0x00};
    EXPECT_THAT(finish_track(std::move(events)),
                ElementsAreArray(concat({text_bytes("MTrk"),
                                         {0, 0, 0, static_cast<std::uint8_t>(data.size())}, data})));
}

// Beyond about 23 hours at 400 bpm a delta no longer fits four bytes: such
// events are pulled back to the last writable tick, and a note there still
// sounds before it is released.
TEST(MidiWriter, TicksBeyondFourByteDeltasAreLimited) {
    // The second and third notes start far beyond the range of a 32-bit tick. Both end up with
    // their start 60 ticks before the last writable tick and their end on it, so the releases
    // still follow the strikes.
    const Note notes[] = {{0.0f, 0.5f, 60, 100}, {1.0e7f, 1.0f, 62, 100}, {1.0e8f, 0.0f, 64, 100}};
    const ParsedFile parsed = parse_file(write_midi(notes, steady_120, 0, true, Instrument::Piano, false));
    ASSERT_EQ(parsed.tracks.size(), 2u);
    std::vector<std::pair<std::uint32_t, std::uint8_t>> timeline;  // (tick, status) of the notes
    for (const ParsedEvent& event : parsed.tracks[1]) {
        if (event.bytes[0] == 0x90 || event.bytes[0] == 0x80) timeline.emplace_back(event.tick, event.bytes[0]);
    }
    const std::vector<std::pair<std::uint32_t, std::uint8_t>> expected = {
        {0, 0x90}, {480, 0x80},
        {max_event_tick - 60, 0x90}, {max_event_tick - 60, 0x90},
        {max_event_tick, 0x80}, {max_event_tick, 0x80}};
    EXPECT_THAT(timeline, ElementsAreArray(expected));

    std::vector<TrackEvent> events;
    // Added out of order on purpose: the event at tick 5 must come out first, and the other is
    // limited to the last writable tick.
    events.push_back({0xFFFFFFFFu, 0, {0x80, 0x3C, 0x40}});
    events.push_back({5, 0, {0x90, 0x3C, 0x40}});
    const auto chunk = parse_chunk(finish_track(std::move(events)));
    ASSERT_EQ(chunk.size(), 2u);
    EXPECT_EQ(chunk[1].tick, max_event_tick);
}

}  // namespace
}  // namespace tonewright
