/*
 * Walks a span of bytes from front to back with one cursor shared by all the read helpers, and
 * builds tracks of events at absolute ticks. A read past the end gives zero and clears a flag that
 * is not set again, so several fields can be read before the flag is tested. file() takes the
 * header and calls chunk() once per declared track; chunk() also works alone on data that starts
 * at a track. The cursor never goes back, so each parse needs a fresh reader.
 */
#pragma once
// A small Standard MIDI File reader for the tests, strict about everything the
// writer may produce: header fields, chunk lengths, delta times of at most four
// bytes, explicit status bytes (no running status) and End of Track as the
// last event of every chunk.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tonewright::test {

using Bytes = std::vector<std::uint8_t>;

struct ParsedEvent {
    std::uint32_t tick;  // absolute
    Bytes bytes;         // without the delta time
};

struct ParsedFile {
    std::uint16_t format = 0;
    std::uint16_t division = 0;
    std::vector<std::vector<ParsedEvent>> tracks;  // End of Track not included
};

class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> data) : data_(data) {}

    std::optional<ParsedFile> file() {
        ParsedFile parsed;
        if (!expect_text("MThd") || read_u32() != 6) return fail("bad header");
        parsed.format = read_u16();
        const std::uint16_t count = read_u16();
        parsed.division = read_u16();
        if (!ok_) return fail("short header");
        for (std::uint16_t i = 0; i < count; ++i) {
            auto track = chunk();
            if (!track) return std::nullopt;
            parsed.tracks.push_back(std::move(*track));
        }
        if (pos_ != data_.size()) return fail("bytes after the last chunk");
        return parsed;
    }

    std::optional<std::vector<ParsedEvent>> chunk() {
        if (!expect_text("MTrk")) return fail("missing MTrk");
        const std::uint32_t length = read_u32();
        if (!ok_ || length > data_.size() - pos_) return fail("chunk length beyond the data");
        const std::size_t end = pos_ + length;
        std::vector<ParsedEvent> events;
        std::uint32_t tick = 0;
        while (pos_ < end) {
            const auto delta = read_vlq();
            if (!delta) return fail("delta time longer than four bytes");
            tick += *delta;
            const std::size_t start = pos_;
            const std::uint8_t status = read_u8();
            if (status < 0x80) return fail("running status or stray data byte");
            if (status == 0xFF) {
                const std::uint8_t type = read_u8();
                const auto length_of_data = read_vlq();
                if (!length_of_data || *length_of_data > end - pos_) return fail("bad meta length");
                pos_ += *length_of_data;
                if (type == 0x2F) {
                    // The cursor must land exactly on the end given by the chunk length, which
                    // catches both later events and a length that is too long. The delta before
                    // End of Track is read but not returned.
                    if (*length_of_data != 0 || pos_ != end) return fail("End of Track not last");
                    return events;
                }
            } else {
                const std::uint8_t kind = status & 0xF0;
                // Only note off, note on (two data bytes) and program change (one) are accepted;
                // -1 rejects other channel messages and system exclusive.
                const int data_bytes = (kind == 0x80 || kind == 0x90) ? 2 : kind == 0xC0 ? 1 : -1;
                if (data_bytes < 0) return fail("unexpected status byte");
                for (int i = 0; i < data_bytes; ++i) {
                    if (read_u8() >= 0x80) return fail("data byte with bit 7 set");
                }
            }
            if (!ok_ || pos_ > end) return fail("event runs past the chunk");
            // The copy runs from the status byte, so a meta event keeps its type and length bytes.
            // For example, 60 90 3C 64 in hex becomes tick 96 with bytes 90 3C 64.
            events.push_back({tick, Bytes(data_.begin() + static_cast<std::ptrdiff_t>(start),
                                          data_.begin() + static_cast<std::ptrdiff_t>(pos_))});
        }
        return fail("chunk without End of Track");
    }

    const std::string& error() const { return error_; }

private:
    std::nullopt_t fail(std::string message) {
        // Keeps the first message; the position is where the cursor stopped, often just past the
        // offending byte.
        if (error_.empty()) error_ = message + " at byte " + std::to_string(pos_);
        return std::nullopt;
    }

    std::uint8_t read_u8() {
        if (pos_ >= data_.size()) {
            ok_ = false;
            return 0;
        }
        return data_[pos_++];
    }
    std::uint16_t read_u16() {
        // The high byte needs its own statement because the operands of | may be evaluated in
        // either order.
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
    // Seven bits per byte, highest first: 81 48 in hex gives 1 * 128 + 72 = 200. A fourth byte
    // with bit 7 still set gives nullopt, as does running out of data.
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

    // Not owned: the bytes must outlive the reader, but parsed events hold copies.
    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
    bool ok_ = true;
    std::string error_;
};

}  // namespace tonewright::test
