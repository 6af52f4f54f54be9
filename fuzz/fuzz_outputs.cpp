// Writes MIDI files, JSON documents and MusicXML scores from arbitrary note
// lists and tempo maps, and checks that the MIDI chunks are well formed and
// the score is complete.

#include <cstdlib>
#include <vector>

#include "fuzz_input.hpp"
#include "midi.hpp"
#include "tonewright/analysis_json.hpp"
#include "tonewright/musicxml.hpp"

using tonewright::fuzz::FuzzInput;

namespace {

// Joins four bytes, highest first, so 00 00 01 02 gives 258. There is no bounds check here: the
// caller must make sure that at + 3 is inside the vector.
std::uint32_t read_be32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
           (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]};
}

/// Walks the chunk structure: header, then chunks whose lengths add up exactly.
void check_chunks(const std::vector<std::uint8_t>& file) {
    // The size test comes first so that the length read at byte 4 stays in range; 14 is the 8-byte
    // chunk head plus the 6 bytes of header data.
    if (file.size() < 14 || read_be32(file, 4) != 6) std::abort();
    const std::size_t tracks = (std::size_t{file[10]} << 8) | file[11];
    std::size_t at = 14;
    for (std::size_t t = 0; t < tracks; ++t) {
        if (at + 8 > file.size()) std::abort();
        // Steps over the chunk's 8-byte head and its data: a first track of 20 bytes moves at from
        // 14 to 42. The bound is tested again before the bytes behind at are read.
        at += 8 + read_be32(file, at + 4);
        if (at > file.size()) std::abort();
        // Every track ends with End of Track.
        if (file[at - 3] != 0xFF || file[at - 2] != 0x2F || file[at - 1] != 0x00) std::abort();
    }
    // Bytes left over after the last counted track fail too.
    if (at != file.size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    const std::uint8_t tonic = input.take<std::uint8_t>();
    const std::uint8_t flags = input.take<std::uint8_t>();
    const auto instrument = static_cast<tonewright::Instrument>(input.take<std::uint8_t>() % 8);
    const std::size_t tempo_count = input.take<std::uint8_t>() % 16;

    std::vector<tonewright::TempoPoint> tempo;
    // A point takes two floats, hence 8 bytes. Braced initialisers run left to right, so the order
    // of the reads is fixed.
    for (std::size_t i = 0; i < tempo_count && input.remaining() >= 8; ++i) {
        tempo.push_back({input.take<float>(), input.take<float>()});
    }
    std::vector<tonewright::Note> notes;
    // Two floats and two bytes make 10; a shorter tail is dropped.
    while (input.remaining() >= 10) {
        notes.push_back({input.take<float>(), input.take<float>(), input.take<std::uint8_t>(),
                         input.take<std::uint8_t>()});
    }

    check_chunks(tonewright::write_midi(notes, tempo, tonic, (flags & 1) != 0, instrument,
                                        (flags & 2) != 0));

    tonewright::Analysis analysis;
    analysis.tonic = tonic;
    analysis.major = (flags & 4) != 0;
    analysis.tempo = tempo;
    analysis.notes = notes;
    for (const auto& point : tempo) analysis.beats.push_back(point.time);
    // front() on an empty vector is undefined, so without tempo points both fields keep their
    // defaults.
    if (!tempo.empty()) {
        analysis.bpm = tempo.front().bpm;
        analysis.beatPhase = tempo.front().time;
    }
    const std::string json = tonewright::write_analysis_json(analysis);
    // The empty test must stay first, as front() and back() need a character.
    if (json.empty() || json.front() != '{' || json.back() != '}') std::abort();

    const std::string score = tonewright::write_musicxml(analysis, instrument, (flags & 2) != 0, "fuzz");
    if (!score.starts_with("<?xml") || !score.ends_with("</score-partwise>\n")) std::abort();
    return 0;
}
