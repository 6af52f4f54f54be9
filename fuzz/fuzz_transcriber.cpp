// Feeds a Transcriber arbitrary samples in arbitrary pieces on 1 to 8 threads
// and compares its MIDI and JSON bytes with transcribe() on the whole clip:
// how the samples arrive, and how many threads analyse them, must never
// change a byte. This is the path the program takes while it decodes a file,
// with its block hand-over, frames that straddle two blocks and workers that
// start one at a time.

#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "fuzz_input.hpp"
#include "tonewright/analysis_json.hpp"
#include "tonewright/transcribe.hpp"

using tonewright::fuzz::FuzzInput;

namespace {

// Samples per clip at most. A chunk is 256 frames; at the low rates below a
// hop is 64 samples, so a clip this long has three whole chunks and a short
// one: enough for workers to start one by one and for samples to be freed
// behind them, while both transcriptions of an input take well under a second.
constexpr std::size_t kMostSamples = std::size_t{1} << 16;

// Low rates keep the hop at its floor of 64 samples, so chunks and blocks are
// short and the hand-over between them is reached with few samples; the usual
// rates make other frame sizes. 0xF0 and above read any float at all.
constexpr float kRates[] = {1000.0f, 2000.0f, 4000.0f, 5512.0f,
                            8000.0f, 11025.0f, 22050.0f, 44100.0f};

tonewright::TranscribeOptions take_options(FuzzInput& input) {
    tonewright::TranscribeOptions options;
    const auto flags = input.take<std::uint16_t>();
    options.instrument = static_cast<tonewright::Instrument>(input.take<std::uint8_t>() % 8);
    options.precise = (flags & 1) != 0;
    options.quantize = (flags & 2) == 0;
    options.split = (flags & 4) == 0;
    options.snap_to_key = (flags & 8) != 0;
    if (flags & 16) options.poly = input.take<std::uint8_t>() % 20;
    if (flags & 32) options.bpm = input.take<float>();
    if (flags & 64) options.min_note = input.take<float>();
    if (flags & 128) options.sensitivity = input.take<float>();
    if (flags & 256) options.transpose = input.take<std::int8_t>() % 32;
    return options;
}

struct Output {
    std::vector<std::uint8_t> midi;
    std::string json;
    bool operator==(const Output&) const = default;
};

Output output_of(const tonewright::Transcription& transcription) {
    return {transcription.midi, tonewright::write_analysis_json(transcription.analysis)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    const auto rate_choice = input.take<std::uint8_t>();
    const float rate = rate_choice >= 0xF0 ? input.take<float>() : kRates[rate_choice % 8];
    const tonewright::TranscribeOptions options = take_options(input);
    const auto thread_choice = input.take<std::uint8_t>();
    const std::uint32_t threads = 1 + thread_choice % 8;
    const std::uint32_t whole_threads = 1 + (thread_choice / 8) % 8;
    // Set: a second Transcriber gets the first pieces only and is dropped
    // without finish, as when a file fails halfway.
    const bool abandon = (thread_choice >> 6) == 3;

    // Piece sizes, used in turn until the clip is delivered; 0 is an empty
    // call. The scale reaches from a few samples (a frame in many pieces) to
    // millions (many blocks in one piece).
    const std::size_t piece_count = input.take<std::uint8_t>() % 17;
    const unsigned scale = input.take<std::uint8_t>() % 24;
    std::vector<std::size_t> pieces;
    bool any_samples = false;
    for (std::size_t i = 0; i < piece_count; ++i) {
        pieces.push_back(static_cast<std::size_t>(
            (std::uint64_t{input.take<std::uint16_t>()} << scale) >> 12));
        any_samples = any_samples || pieces.back() > 0;
    }
    // Only empty pieces: they come first, then the rest at once.
    if (!any_samples) pieces.push_back(kMostSamples);

    // The samples: 16-bit integers scaled to -1..1 (sound that makes notes)
    // or raw floats (NaN, infinities, huge values), repeated to a length.
    const auto encoding = input.take<std::uint8_t>();
    const std::size_t length = input.take<std::uint16_t>();
    std::vector<float> base;
    if (encoding & 1) {
        base.resize(input.remaining() / sizeof(float));
        if (!base.empty()) std::memcpy(base.data(), input.data(), base.size() * sizeof(float));
    } else {
        while (input.remaining() >= 2) {
            base.push_back(static_cast<float>(input.take<std::int16_t>()) / 32768.0f);
        }
    }
    std::vector<float> samples;
    if (!base.empty()) {
        const std::size_t total = length < kMostSamples ? length : kMostSamples;
        samples.reserve(total);
        for (std::size_t i = 0; samples.size() < total; ++i) samples.push_back(base[i % base.size()]);
    }

    const Output whole = output_of(tonewright::transcribe(samples, rate, options, whole_threads));

    // Delivers the samples in the pieces' sizes in at most `calls` calls and
    // returns what is left.
    const auto feed = [&](tonewright::Transcriber& transcriber, std::size_t calls) {
        std::span<const float> rest(samples);
        for (std::size_t i = 0; i < calls && !rest.empty(); ++i) {
            const std::size_t wanted = pieces[i % pieces.size()];
            const std::size_t take = wanted < rest.size() ? wanted : rest.size();
            transcriber.add_samples(rest.first(take));
            rest = rest.subspan(take);
            if (transcriber.sample_count() != samples.size() - rest.size()) std::abort();
        }
        return rest;
    };

    if (abandon) {
        tonewright::Transcriber dropped(rate, options, threads);
        feed(dropped, 1 + piece_count / 2);
    }

    tonewright::Transcriber transcriber(rate, options, threads);
    if (!feed(transcriber, static_cast<std::size_t>(-1)).empty()) std::abort();
    if (transcriber.sample_count() != samples.size()) std::abort();
    const Output streamed = output_of(transcriber.finish());
    if (!(streamed == whole)) std::abort();

    // Once ended, the clip takes no more samples and keeps its transcription.
    const float more[] = {0.5f, -0.5f};
    transcriber.add_samples(more);
    if (transcriber.sample_count() != samples.size()) std::abort();
    if (!(output_of(transcriber.finish()) == whole)) std::abort();
    return 0;
}
