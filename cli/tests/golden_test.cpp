// Golden outputs: the MIDI bytes, the analysis JSON and the MusicXML score of
// every audio fixture and of a few synthetic recordings, compared byte for byte
// with the files in tests/golden/. scripts/test-musicxml also opens the scores
// in a notation program and reads them back against the MIDI files.
//
// These files are a regression pin of the current exact implementation, not
// an independent reference: they were written by this very program, and they
// guard its output bits while its internals change (speed work above all).
// The arithmetic under them is the same on every platform (the core's maths
// functions are its own and correctly rounded), so the only thing outside the
// program that can change them is FFmpeg's decoding of the lossy fixtures; WAV
// and FLAC decoding is exact, and the outputs of a few of those are pinned in
// this file itself below. After a deliberate change of output, or with an
// FFmpeg that decodes a lossy format differently, inspect the difference and
// regenerate with tests/golden/regenerate.sh, which runs this test with
// TONEWRIGHT_WRITE_GOLDEN=1 set: it then writes the files instead of
// comparing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "audio_loader.hpp"
#include "tonewright/analysis_json.hpp"
#include "tonewright/musicxml.hpp"
#include "tonewright/transcribe.hpp"

namespace tonewright {
namespace {

namespace fs = std::filesystem;

const fs::path kFixtures = TONEWRIGHT_FIXTURES;
const fs::path kGolden = TONEWRIGHT_GOLDEN;

bool writing_golden() {
    const char* value = std::getenv("TONEWRIGHT_WRITE_GOLDEN");
    return value != nullptr && std::string(value) == "1";
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

struct OptionSet {
    const char* name;
    TranscribeOptions options;
};

TranscribeOptions guitar_unsplit_unquantized() {
    TranscribeOptions options;
    options.instrument = Instrument::Guitar;
    options.split = false;
    options.quantize = false;
    return options;
}

// One pitch per frame (the vocals default), the key snap, a transposition and
// a forced tempo: the paths the default options leave out.
TranscribeOptions vocals_snapped_forced() {
    TranscribeOptions options;
    options.instrument = Instrument::Vocals;
    options.snap_to_key = true;
    options.transpose = -5;
    options.bpm = 90.0f;
    return options;
}

TranscribeOptions precise(TranscribeOptions options) {
    options.precise = true;
    return options;
}

const OptionSet kDefault{"default", TranscribeOptions{}};
const OptionSet kPrecise{"precise", precise(TranscribeOptions{})};
const std::vector<OptionSet> kAllOptionSets = {
    kDefault,
    {"guitar_unsplit_unquantized", guitar_unsplit_unquantized()},
    {"vocals_snapped_forced", vocals_snapped_forced()},
    kPrecise,
    {"precise_guitar_unsplit_unquantized", precise(guitar_unsplit_unquantized())},
    {"precise_vocals_snapped_forced", precise(vocals_snapped_forced())},
};

// Transcribes and compares (or writes) <case>.<options>.mid, .json and
// .musicxml; the score's title is the case's name.
void check_golden(const std::string& case_name, const std::vector<float>& samples,
                  std::uint32_t rate, const OptionSet& set) {
    SCOPED_TRACE(case_name + " with options " + set.name);
    const Transcription result = transcribe(samples, static_cast<float>(rate), set.options);
    const std::string midi(result.midi.begin(), result.midi.end());
    const std::string json = write_analysis_json(result.analysis);
    const std::string score =
        write_musicxml(result.analysis, set.options.instrument, set.options.split, case_name);
    const fs::path stem = kGolden / (case_name + "." + set.name);
    fs::path midi_path = stem;
    midi_path += ".mid";
    fs::path json_path = stem;
    json_path += ".json";
    fs::path score_path = stem;
    score_path += ".musicxml";
    if (writing_golden()) {
        write_file(midi_path, midi);
        write_file(json_path, json);
        write_file(score_path, score);
        return;
    }
    ASSERT_TRUE(fs::exists(midi_path) && fs::exists(json_path) && fs::exists(score_path))
        << "no golden files for this case; run tests/golden/regenerate.sh";
    // Whole-string comparisons: a mismatch prints both sides.
    EXPECT_EQ(read_file(json_path), json);
    EXPECT_TRUE(read_file(midi_path) == midi) << "MIDI bytes differ from " << midi_path;
    EXPECT_EQ(read_file(score_path), score);
}

TEST(Golden, EveryLoadableFixtureInBothModes) {
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(kFixtures)) {
        if (entry.is_regular_file() && entry.path().extension() != ".sh") {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    std::size_t loaded = 0;
    for (const fs::path& file : files) {
        auto clip = load_audio(file);
        // Files the loader refuses have no transcription to pin; their error
        // texts are the loader tests' business.
        if (!std::holds_alternative<AudioClip>(clip)) continue;
        ++loaded;
        const AudioClip& audio = std::get<AudioClip>(clip);
        for (const OptionSet& set : {kDefault, kPrecise}) {
            check_golden(file.filename().string(), audio.samples, audio.sample_rate, set);
        }
    }
    EXPECT_GT(loaded, 20u) << "the fixtures were not found or did not load";
}

TEST(Golden, LossyFixturesWithOtherOptions) {
    for (const char* name : {"lossy_stereo.mp3", "damaged.mp3"}) {
        auto clip = load_audio(kFixtures / name);
        ASSERT_TRUE(std::holds_alternative<AudioClip>(clip)) << name;
        const AudioClip& audio = std::get<AudioClip>(clip);
        for (const OptionSet& set : kAllOptionSets) {
            const std::string_view name_of_set = set.name;
            if (name_of_set != kDefault.name && name_of_set != kPrecise.name) {
                check_golden(name, audio.samples, audio.sample_rate, set);
            }
        }
    }
}

// A synthetic piece long enough for notes, beats and a key: a bass line, a
// chord per bar and an eighth-note melody at 100 bpm, every voice a sawtooth
// with a linear decay. Built from integer phase accumulators and the four
// basic float operations only, so the samples are the same on every machine.
std::vector<float> synthetic_piece(std::uint32_t rate, std::uint32_t bars) {
    struct Voice {
        std::uint32_t millihertz;
        std::uint32_t start;   // eighth notes
        std::uint32_t length;  // eighth notes; each voice sounds for 90 % of it
        float level;
    };
    constexpr std::uint32_t A2 = 110000, C3 = 130813, E3 = 164814, F3 = 174614, G3 = 195998;
    constexpr std::uint32_t A3 = 220000, C4 = 261626, D4 = 293665, E4 = 329628, F4 = 349228;
    constexpr std::uint32_t G4 = 391995, A4 = 440000, B4 = 493883, C5 = 523251, E5 = 659255;
    const std::uint32_t roots[4] = {C3, A2, F3, G3};
    const std::uint32_t chords[4][3] = {{C4, E4, G4}, {A3, C4, E4}, {F3, A3, C4}, {G3, B4, D4}};
    const std::uint32_t melody[16] = {E5, C5, G4, C5, E5, A4, C5, E5,
                                      F4, A4, C5, A4, D4, G4, B4, G4};
    std::vector<Voice> voices;
    for (std::uint32_t bar = 0; bar < bars; ++bar) {
        const std::uint32_t first = bar * 8;
        const std::uint32_t chord = bar % 4;
        voices.push_back({roots[chord], first, 4, 0.22f});
        voices.push_back({roots[chord], first + 4, 4, 0.22f});
        for (std::uint32_t tone : chords[chord]) voices.push_back({tone, first, 8, 0.12f});
        for (std::uint32_t eighth = 0; eighth < 8; ++eighth) {
            voices.push_back({melody[(first + eighth) % 16], first + eighth, 1, 0.18f});
        }
        voices.push_back({E3, first + 6, 1, 0.1f});
    }

    const std::size_t eighth = std::size_t{rate} * 3 / 10;  // 100 beats per minute
    std::vector<float> samples(bars * 8 * eighth, 0.0f);
    for (const Voice& voice : voices) {
        const std::size_t first = voice.start * eighth;
        const std::size_t length = voice.length * eighth * 9 / 10;
        const std::uint64_t step =
            (std::uint64_t{voice.millihertz} << 32) / (std::uint64_t{rate} * 1000u);
        std::uint32_t phase = 0;
        const float fade = voice.level / static_cast<float>(length);
        for (std::size_t i = 0; i < length; ++i) {
            // Sawtooth from -1 to 1: the top 24 bits of the phase, exactly.
            const float saw = static_cast<float>(phase >> 8) * (1.0f / 8388608.0f) - 1.0f;
            const float level = voice.level - fade * static_cast<float>(i);
            samples[first + i] += saw * level;
            phase += static_cast<std::uint32_t>(step);
        }
    }
    return samples;
}

TEST(Golden, SyntheticPieceAtSeveralRates) {
    // 44.1 kHz and 48 kHz get different transform sizes; 8 kHz the smallest.
    for (const std::uint32_t rate : {44100u, 48000u, 22050u, 8000u}) {
        const std::vector<float> samples = synthetic_piece(rate, 5);
        for (const OptionSet& set : kAllOptionSets) {
            check_golden("synthetic_" + std::to_string(rate), samples, rate, set);
        }
    }
}

// The outputs of exact inputs, pinned in the source rather than in files that
// regenerate.sh rewrites. WAV and FLAC decode to the same samples with any
// FFmpeg, and the core's arithmetic, its maths functions included, gives the
// same bits on every platform: so these bytes are the same on every machine,
// and change only with a deliberate change of the program's output.
TEST(Golden, ExactInputsGiveTheSameBytesOnEveryPlatform) {
    struct Pinned {
        const char* fixture;
        const char* json;
        const char* midi_hex;
    };
    const Pinned pinned[] = {
        {"flac_mono.flac",
         "{\"bpm\":120.00,\"bpmMin\":120.00,\"bpmMax\":120.00,\"beatPhase\":0.000,\"tempo\":[[0,120.00]],\"beats\":[],"
         "\"bpmConfidence\":0.000,"
         "\"key\":\"A# major\",\"tonic\":10,\"major\":true,\"duration\":0.250,\"frames\":11,"
         "\"notes\":[[70,125,125,95],[72,125,125,95],[74,125,125,45],[76,125,63,45]]}",
         "4d546864000000060001000301e04d54726b0000003500ff0318546f6e65777269676874207472616e73637269707469"
         "6f6e00ff58040402180800ff5902fe0000ff510307a12000ff2f004d54726b0000001400ff03094c6566742048616e64"
         "00c10000ff2f004d54726b0000003500ff030a52696768742048616e6400c2007892465f0092485f00924a2d00924c2d"
         "3c824c403c8246400082484000824a4000ff2f00"},
        {"pcm_s24le_stereo.wav",
         "{\"bpm\":120.00,\"bpmMin\":120.00,\"bpmMax\":120.00,\"beatPhase\":0.000,\"tempo\":[[0,120.00]],\"beats\":[],"
         "\"bpmConfidence\":0.000,"
         "\"key\":\"A# major\",\"tonic\":10,\"major\":true,\"duration\":0.250,\"frames\":11,"
         "\"notes\":[[70,125,125,42],[72,125,125,42],[74,125,125,42],[76,125,63,42]]}",
         "4d546864000000060001000301e04d54726b0000003500ff0318546f6e65777269676874207472616e73637269707469"
         "6f6e00ff58040402180800ff5902fe0000ff510307a12000ff2f004d54726b0000001400ff03094c6566742048616e64"
         "00c10000ff2f004d54726b0000003500ff030a52696768742048616e6400c2007892462a0092482a00924a2a00924c2a"
         "3c824c403c8246400082484000824a4000ff2f00"},
        {"pcm_u8_mono.wav",
         "{\"bpm\":120.00,\"bpmMin\":120.00,\"bpmMax\":120.00,\"beatPhase\":0.000,\"tempo\":[[0,120.00]],\"beats\":[],"
         "\"bpmConfidence\":0.000,"
         "\"key\":\"A minor\",\"tonic\":9,\"major\":false,\"duration\":0.250,\"frames\":11,"
         "\"notes\":[[69,125,125,103],[70,125,125,103],[72,125,125,103],[76,125,63,127]]}",
         "4d546864000000060001000301e04d54726b0000003500ff0318546f6e65777269676874207472616e73637269707469"
         "6f6e00ff58040402180800ff5902000100ff510307a12000ff2f004d54726b0000001400ff03094c6566742048616e64"
         "00c10000ff2f004d54726b0000003500ff030a52696768742048616e6400c20078924567009246670092486700924c7f"
         "3c824c403c824540008246400082484000ff2f00"},
    };
    for (const Pinned& p : pinned) {
        SCOPED_TRACE(p.fixture);
        auto clip = load_audio(kFixtures / p.fixture);
        ASSERT_TRUE(std::holds_alternative<AudioClip>(clip));
        const AudioClip& audio = std::get<AudioClip>(clip);
        const Transcription result = transcribe(audio.samples, static_cast<float>(audio.sample_rate), {});
        EXPECT_EQ(write_analysis_json(result.analysis), p.json);
        std::string hex;
        for (std::uint8_t byte : result.midi) {
            constexpr char digits[] = "0123456789abcdef";
            hex += digits[byte >> 4];
            hex += digits[byte & 15];
        }
        EXPECT_EQ(hex, p.midi_hex);
    }
}

}  // namespace
}  // namespace tonewright
