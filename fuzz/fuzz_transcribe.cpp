// Transcribes arbitrary samples at arbitrary rates with arbitrary options: the
// core must never fail, and every number it reports must be finite.

#include <cmath>
#include <cstdlib>
#include <vector>

#include "fuzz_input.hpp"
#include "tonewright/analysis_json.hpp"
#include "tonewright/transcribe.hpp"

using tonewright::fuzz::FuzzInput;

// Reads the options from the front of the input and treats what is left as samples. After one
// transcribe() call it aborts on the first broken rule, which the fuzzing engine reports as a
// crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    const std::uint8_t rate_choice = input.take<std::uint8_t>();
    // Mostly realistic rates (which keep frames cheap), sometimes any float at all.
    constexpr float rates[] = {8000.0f, 11025.0f, 22050.0f, 44100.0f, 48000.0f, 1.0f, 0.0f, 96000.0f};
    // The remainder picks the table entry: 10 gives index 2, which is 22050. Choices from 0xF0 up
    // then replace it with a raw float, which may be NaN, infinite or negative.
    float rate = rates[rate_choice % 8];
    if (rate_choice >= 0xF0) rate = input.take<float>();

    tonewright::TranscribeOptions options;
    const std::uint8_t flags = input.take<std::uint8_t>();
    options.instrument = static_cast<tonewright::Instrument>(input.take<std::uint8_t>() % 8);
    // An optional value uses up input only when its bit is set, so the flags shift where all later
    // fields and the samples begin.
    if (flags & 1) options.poly = input.take<std::uint32_t>();
    if (flags & 2) options.bpm = input.take<float>();
    if (flags & 4) options.min_note = input.take<float>();
    if (flags & 8) options.sensitivity = input.take<float>();
    // The remainder keeps its sign, so the range is -63 to 63.
    if (flags & 16) options.transpose = input.take<std::int32_t>() % 64;
    options.quantize = (flags & 32) == 0;
    options.split = (flags & 64) == 0;
    options.snap_to_key = (flags & 128) != 0;

    // Samples: raw floats, stretched so short inputs still span a few frames.
    const std::uint8_t stretch = input.take<std::uint8_t>();
    // Rounds down, so up to three trailing bytes are ignored.
    std::vector<float> samples(input.remaining() / sizeof(float));
    if (!samples.empty()) std::memcpy(samples.data(), input.data(), samples.size() * sizeof(float));
    if (!samples.empty() && stretch > 0) {
        const std::size_t repeats = stretch % 64;
        // The length is fixed before the vector grows; a loop up to samples.size() would never
        // end. With 10 samples and stretch 3 the result has 40, while stretch 64 adds none.
        const std::size_t base = samples.size();
        for (std::size_t r = 0; r < repeats; ++r) {
            for (std::size_t i = 0; i < base; ++i) samples.push_back(samples[i]);
        }
    }

    const auto result = tonewright::transcribe(samples, rate, options);
    const auto& a = result.analysis;
    const bool finite = std::isfinite(a.bpm) && std::isfinite(a.bpmMin) &&
                        std::isfinite(a.bpmMax) && std::isfinite(a.beatPhase) &&
                        std::isfinite(a.bpmConfidence) && std::isfinite(a.duration);
    if (!finite || result.midi.size() < 14) std::abort();
    // The tempo map needs a point at time 0, so that the clip has a tempo from its start.
    if (a.tempo.empty() || a.tempo.front().time != 0.0f) std::abort();
    for (const auto& point : a.tempo) {
        if (!std::isfinite(point.time) || !std::isfinite(point.bpm)) std::abort();
    }
    for (std::size_t i = 0; i < a.beats.size(); ++i) {
        // Beats must rise strictly, so two equal times fail as well.
        if (!std::isfinite(a.beats[i]) || (i > 0 && !(a.beats[i - 1] < a.beats[i]))) std::abort();
    }
    for (std::size_t i = 0; i < a.notes.size(); ++i) {
        const auto& note = a.notes[i];
        if (!std::isfinite(note.start) || !std::isfinite(note.duration)) std::abort();
        // Velocity 0 is excluded because MIDI reads a note-on with it as a note-off.
        if (note.velocity < 1 || note.velocity > 127) std::abort();
        // Equal starts pass, as in a chord; only a step back in time fails.
        if (i > 0 && a.notes[i - 1].start > note.start) std::abort();
    }
    (void)tonewright::write_analysis_json(a);
    return 0;
}
