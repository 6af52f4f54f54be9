#include "audio_loader.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "path_text.hpp"
#include "platform_names.hpp"
#include "sample_mix.hpp"
#include "temp_folder.hpp"
#include "tonewright/transcribe.hpp"

namespace tonewright {
namespace {

namespace fs = std::filesystem;
using test_support::ill_formed;

const fs::path kFixtures = TONEWRIGHT_FIXTURES;

constexpr const char* kCannotRead =
    ": cannot read the audio (unsupported feature: core (probe): no suitable format reader found). "
    "Supported: mp3, wav, wave, flac, m4a, mp4, aac, alac, ogg, oga";
constexpr const char* kOpusRefused =
    ": Opus is not supported. Export it as OGG Vorbis, MP3, WAV or FLAC instead.";

// ---------------------------------------------------------------------------
// Helpers

using TempDir = test_support::TempFolder;

std::vector<char> read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const fs::path& path, const std::vector<char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

/// Loads a file that must load; an error fails the calling test.
AudioClip load_clip(const fs::path& path) {
    auto result = load_audio(path);
    if (const auto* error = std::get_if<std::string>(&result)) {
        ADD_FAILURE() << "load failed: " << *error;
        return {};
    }
    return std::get<AudioClip>(std::move(result));
}

/// The error text of a file that must fail to load.
std::string load_error(const fs::path& path) {
    auto result = load_audio(path);
    if (const auto* error = std::get_if<std::string>(&result)) return *error;
    ADD_FAILURE() << "load succeeded with " << std::get<AudioClip>(result).samples.size()
                  << " samples";
    return {};
}

/// The 32-bit float samples of a WAV file, read straight from its data chunk
/// without any decoder: the reference that the decoded clips are held to.
std::vector<float> wav_float_data(const fs::path& path) {
    const std::vector<char> bytes = read_bytes(path);
    const std::string_view text(bytes.data(), bytes.size());
    const std::size_t tag = text.find("data");
    if (tag == std::string_view::npos || tag + 8 > bytes.size()) return {};
    std::uint32_t size = 0;
    std::memcpy(&size, bytes.data() + tag + 4, sizeof size);
    std::vector<float> samples(size / sizeof(float));
    std::memcpy(samples.data(), bytes.data() + tag + 8, samples.size() * sizeof(float));
    return samples;
}

/// The reference chirp as the mono mix of a fixture: the stereo fixtures hold
/// minus half the left channel on the right, so their mix is a quarter of it.
std::vector<float> reference_mix(bool stereo) {
    std::vector<float> samples = wav_float_data(kFixtures / "pcm_f32le_mono.wav");
    if (stereo) {
        for (float& sample : samples) sample *= 0.25f;
    }
    return samples;
}

float max_difference(const std::vector<float>& a, const std::vector<float>& b,
                     std::size_t offset_in_a = 0) {
    float largest = 0.0f;
    for (std::size_t i = 0; i < b.size() && i + offset_in_a < a.size(); ++i) {
        largest = std::fmax(largest, std::fabs(a[i + offset_in_a] - b[i]));
    }
    return largest;
}

template <typename T>
std::vector<std::uint8_t> raw(std::initializer_list<T> values) {
    std::vector<std::uint8_t> bytes(values.size() * sizeof(T));
    if (!bytes.empty()) std::memcpy(bytes.data(), std::data(values), bytes.size());
    return bytes;
}

// ---------------------------------------------------------------------------
// Conversion and down-mix

TEST(SampleMix, ConvertsIntegerSamples) {
    EXPECT_EQ(u8_to_float(0), -1.0f);
    EXPECT_EQ(u8_to_float(128), 0.0f);
    EXPECT_EQ(u8_to_float(255), 0.9921875f);
    EXPECT_EQ(s16_to_float(-32768), -1.0f);
    EXPECT_EQ(s16_to_float(32767), 0.999969482421875f);
    EXPECT_EQ(s32_to_float(std::numeric_limits<std::int32_t>::min()), -1.0f);
    // Converted to float first: 2^31 - 1 rounds up to 2^31.
    EXPECT_EQ(s32_to_float(std::numeric_limits<std::int32_t>::max()), 1.0f);
    EXPECT_EQ(s32_to_float(1 << 30), 0.5f);
    EXPECT_EQ(s64_to_float(std::numeric_limits<std::int64_t>::min()), -1.0f);
    EXPECT_EQ(s64_to_float(std::numeric_limits<std::int64_t>::max()), 1.0f);
    EXPECT_EQ(s64_to_float(std::int64_t{1} << 62), 0.5f);
}

TEST(SampleMix, MixesEveryLayoutToMono) {
    struct Case {
        const char* name;
        SampleEncoding encoding;
        bool planar;
        std::size_t channels;
        std::size_t frames;
        std::vector<std::vector<std::uint8_t>> planes;
        std::vector<float> expected;
    };
    using E = SampleEncoding;
    constexpr std::int32_t s32_min = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t s64_min = std::numeric_limits<std::int64_t>::min();
    // clang-format off
    const Case cases[] = {
        {"u8 mono", E::U8, false, 1, 3, {raw<std::uint8_t>({0, 128, 255})},
         {-1.0f, 0.0f, 0.9921875f}},
        {"u8 planar stereo", E::U8, true, 2, 1,
         {raw<std::uint8_t>({0}), raw<std::uint8_t>({255})}, {-0.00390625f}},
        {"s16 packed stereo", E::S16, false, 2, 2,
         {raw<std::int16_t>({16384, -16384, 32767, 32767})}, {0.0f, 0.999969482421875f}},
        {"s16 planar stereo", E::S16, true, 2, 2,
         {raw<std::int16_t>({16384, 32767}), raw<std::int16_t>({-16384, 32767})},
         {0.0f, 0.999969482421875f}},
        {"s16 naming no channel counts as mono", E::S16, false, 0, 1,
         {raw<std::int16_t>({16384})}, {0.5f}},
        {"s32 packed stereo", E::S32, false, 2, 1, {raw<std::int32_t>({s32_min, 1 << 30})},
         {-0.25f}},
        // 7 times the float nearest 1/3 rounds to 0x1.2aaaacp+1, not to 7/3.
        {"float times the scale", E::Float, false, 3, 1, {raw<float>({1.0f, 2.0f, 4.0f})},
         {0x1.2aaaacp+1f}},
        // Channel order decides: 1 + 1e8 loses the 1, so the sum is 0, not 1.
        {"float planar sums in channel order", E::Float, true, 3, 1,
         {raw<float>({1.0f}), raw<float>({1e8f}), raw<float>({-1e8f})}, {0.0f}},
        {"double packed sums in channel order", E::Double, false, 3, 1,
         {raw<double>({1.0, 1e8, -1e8})}, {0.0f}},
        {"double planar narrowed", E::Double, true, 2, 2,
         {raw<double>({0.1, 1.0}), raw<double>({0.1, -1.0})}, {0.1f, 0.0f}},
        {"s64 planar stereo", E::S64, true, 2, 1,
         {raw<std::int64_t>({s64_min}), raw<std::int64_t>({std::int64_t{1} << 62})}, {-0.25f}},
        {"no frames", E::S16, false, 2, 0, {raw<std::int16_t>({})}, {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<const std::uint8_t*> planes;
        for (const auto& plane : c.planes) planes.push_back(plane.data());
        const SampleBuffer buffer{c.encoding, c.planar, planes.data(), c.channels, c.frames};
        // The mix is appended after what is already there.
        std::vector<float> samples = {7.0f};
        std::vector<float> scratch;
        append_mono_mix(buffer, samples, scratch);
        std::vector<float> expected = {7.0f};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(samples, expected);
    }
}

// ---------------------------------------------------------------------------
// Decoding whole files

TEST(AudioLoader, ReadsEdgeValuesFromFiles) {
    const AudioClip u8 = load_clip(kFixtures / "edges_u8.wav");
    EXPECT_EQ(u8.samples, (std::vector<float>{-1.0f, 0.0f, 0.9921875f}));
    EXPECT_EQ(u8.sample_rate, 8000u);
    // Frames (16384, -16384), (32767, 32767), (-32768, -32768).
    const AudioClip s16 = load_clip(kFixtures / "edges_s16_stereo.wav");
    EXPECT_EQ(s16.samples, (std::vector<float>{0.0f, 0.999969482421875f, -1.0f}));
}

TEST(AudioLoader, DecodesPcmOfEveryWidth) {
    struct Case {
        const char* file;
        bool stereo;
        float tolerance;  // one step of the format's resolution; floats are exact
    };
    // clang-format off
    const Case cases[] = {
        {"pcm_u8_mono.wav", false, 0x1p-7f},      {"pcm_u8_stereo.wav", true, 0x1p-7f},
        {"pcm_s16le_mono.wav", false, 0x1p-15f},  {"pcm_s16le_stereo.wav", true, 0x1p-15f},
        {"pcm_s24le_mono.wav", false, 0x1p-23f},  {"pcm_s24le_stereo.wav", true, 0x1p-23f},
        {"pcm_s32le_mono.wav", false, 0x1p-24f},  {"pcm_s32le_stereo.wav", true, 0x1p-24f},
        {"pcm_f32le_mono.wav", false, 0.0f},      {"pcm_f32le_stereo.wav", true, 0.0f},
        {"pcm_f64le_mono.wav", false, 0.0f},      {"pcm_f64le_stereo.wav", true, 0.0f},
        {"pcm_s16be_mono.aiff", false, 0x1p-15f}, {"pcm_s16le_mono.w64", false, 0x1p-15f},
        {"pcm_s16le_mono.caf", false, 0x1p-15f},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const AudioClip clip = load_clip(kFixtures / c.file);
        const std::vector<float> reference = reference_mix(c.stereo);
        ASSERT_EQ(reference.size(), 2000u);
        EXPECT_EQ(clip.sample_rate, 8000u);
        ASSERT_EQ(clip.samples.size(), reference.size());
        EXPECT_LE(max_difference(clip.samples, reference), c.tolerance);
    }
}

TEST(AudioLoader, LosslessFormatsAndOtherContainersGiveTheSamePcm) {
    // Every one of these holds the samples of the 16-bit WAV.
    const std::vector<float> reference = load_clip(kFixtures / "pcm_s16le_mono.wav").samples;
    ASSERT_EQ(reference.size(), 2000u);
    for (const char* file :
         {"flac_mono.flac", "alac_mono.m4a", "pcm_s16be_mono.aiff", "pcm_s16le_mono.w64",
          "pcm_s16le_mono.caf", "wav_named.mp3", "two_tracks.mka"}) {
        SCOPED_TRACE(file);
        const AudioClip clip = load_clip(kFixtures / file);
        EXPECT_EQ(clip.sample_rate, 8000u);
        EXPECT_EQ(clip.samples, reference);
    }
}

TEST(AudioLoader, DecodesLossyFormatsGaplessWhereDeclared) {
    struct Case {
        const char* file;
        std::size_t leading;  // encoder delay left in the clip
        std::size_t frame;    // samples per codec frame
    };
    const Case cases[] = {
        {"lossy_stereo.mp3", 0, 576},
        {"lossy_stereo.m4a", 0, 1024},
        {"lossy_stereo.ogg", 0, 2048},
        // ADTS declares no encoder delay, so its 1024 priming samples stay.
        {"lossy_stereo.aac", 1024, 1024},
    };
    const std::vector<float> reference = reference_mix(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const AudioClip clip = load_clip(kFixtures / c.file);
        EXPECT_EQ(clip.sample_rate, 8000u);
        const std::size_t expected = reference.size() + c.leading;
        EXPECT_GE(clip.samples.size(), expected);
        EXPECT_LE(clip.samples.size(), expected + c.frame);
        // Aligned with the source (a stray encoder delay would shift the
        // chirp) and mixed from both channels (the reference peaks at 0.125).
        EXPECT_LT(max_difference(clip.samples, reference, c.leading), 0.04f);
    }
}

TEST(AudioLoader, DecodesTheDefaultTrackOnly) {
    // In two_tracks.mka the first of the two tracks is the default one; its
    // samples match the 16-bit WAV (checked above) and the 0.1 s second track
    // adds nothing. Here only the second track is flagged default.
    EXPECT_EQ(load_clip(kFixtures / "two_tracks.mka").samples.size(), 2000u);
    EXPECT_EQ(load_clip(kFixtures / "second_default.mka").samples.size(), 800u);
}

TEST(AudioLoader, SkipsDamagedPackets) {
    // One second of MP3 with noise written over a stretch in the middle.
    const AudioClip clip = load_clip(kFixtures / "damaged.mp3");
    EXPECT_EQ(clip.sample_rate, 8000u);
    EXPECT_LT(clip.samples.size(), 8000u);
    EXPECT_GT(clip.samples.size(), 4000u);
}

TEST(AudioLoader, ReadsFileNamesAsPlainNamesAndContentAsTheFormat) {
    const std::vector<char> wav = read_bytes(kFixtures / "pcm_s16le_mono.wav");
    const std::vector<float> reference = load_clip(kFixtures / "pcm_s16le_mono.wav").samples;
    TempDir dir;
    // None of these names may be taken for a protocol or decide the format.
    std::vector<std::string> names = {".wav", ".opus", "take.", "take", "take.flac"};
    // Windows forbids '|' in names, and a ':' after a name there opens a
    // stream inside that file.
    if (test_support::names_take_any_character) {
        names.insert(names.end(), {"concat:x|y.mp3", "http:z.wav", "file:take.wav"});
    }
    for (const std::string& name : names) {
        SCOPED_TRACE(printable_text(name));
        const fs::path path = dir.path() / path_from_text(name);
        write_bytes(path, wav);
        EXPECT_EQ(load_clip(path).samples, reference);
    }
}

TEST(AudioLoader, ReadsAFileWhoseNameIsNotUtf8) {
    const std::vector<char> wav = read_bytes(kFixtures / "pcm_s16le_mono.wav");
    TempDir dir;
    const std::string name = "take." + ill_formed;  // nor its extension
    if (!test_support::create_named_file(dir.path(), name, std::string(wav.begin(), wav.end()))) {
        GTEST_SKIP() << "this file system refuses names that are not UTF-8";
    }
    EXPECT_EQ(load_clip(dir.path() / path_from_text(name)).samples,
              load_clip(kFixtures / "pcm_s16le_mono.wav").samples);
}

TEST(AudioLoader, FindsMp3BehindALargeTag) {
    // An ID3v2 tag larger than any probe window (think cover art) ahead of
    // the MP3 frames.
    const std::size_t tag_size = (std::size_t{1} << 20) + 123456;
    std::vector<char> bytes = {'I', 'D', '3', 4, 0, 0};
    for (int shift : {21, 14, 7, 0}) bytes.push_back(static_cast<char>((tag_size >> shift) & 0x7F));
    bytes.resize(bytes.size() + tag_size, '\0');
    const std::vector<char> mp3 = read_bytes(kFixtures / "lossy_stereo.mp3");
    bytes.insert(bytes.end(), mp3.begin(), mp3.end());
    TempDir dir;
    write_bytes(dir.path() / "tagged.mp3", bytes);
    EXPECT_EQ(load_clip(dir.path() / "tagged.mp3").samples.size(),
              load_clip(kFixtures / "lossy_stereo.mp3").samples.size());
}

TEST(AudioLoader, ResamplesBuffersAtAnotherRateToTheClipsRate) {
    // Two seconds of four tones at the rate the file declares, then two
    // seconds of four others at another rate. The clip keeps the declared
    // rate; appended unresampled, the second half would come out shorter or
    // longer and off in pitch.
    struct Case {
        const char* file;
        float shortest;  // seconds
        float longest;   // the second part's encoder delay and padding stay
    };
    const Case cases[] = {
        {"rate_change/chained_44100_22050.ogg", 4.0f, 4.05f},
        {"rate_change/joined_44100_48000.mp3", 4.0f, 4.08f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const AudioClip clip = load_clip(kFixtures / c.file);
        EXPECT_EQ(clip.sample_rate, 44100u);
        const float seconds = static_cast<float>(clip.samples.size()) / 44100.0f;
        EXPECT_GE(seconds, c.shortest);
        EXPECT_LE(seconds, c.longest);
        std::vector<int> first_half;
        std::vector<int> second_half;
        for (const Note& note : transcribe(clip.samples, 44100.0f, {}).analysis.notes) {
            (note.start < 1.9f ? first_half : second_half).push_back(note.pitch);
        }
        EXPECT_EQ(first_half, (std::vector<int>{60, 64, 67, 72}));
        EXPECT_EQ(second_half, (std::vector<int>{69, 72, 76, 69}));
    }
    // FFmpeg decodes 88200 samples from the first stream of the chained file
    // and 44672 from the second; each of those becomes exactly two, so a
    // resampler delay that was not flushed, or flushed twice, shows here.
    EXPECT_EQ(load_clip(kFixtures / "rate_change/chained_44100_22050.ogg").samples.size(),
              88200u + 2u * 44672u);
}

// ---------------------------------------------------------------------------
// Failures

TEST(AudioLoader, ReportsEveryFailureWithThePath) {
    const fs::path file = kFixtures / "pcm_u8_mono.wav";
    struct Case {
        fs::path path;
        std::string ending;
    };
    const Case cases[] = {
        {kFixtures / "missing.wav", ": no such file"},
        // The file is opened before its name is looked at.
        {kFixtures / "missing.opus", ": no such file"},
        {kFixtures, ": Is a directory"},
        // Windows finds no such path, without saying that a part is a file.
        {file / "inside", test_support::through_file_ending},
        {kFixtures / "take.opus", kOpusRefused},
        {kFixtures / "song.OPUS", kOpusRefused},
        {kFixtures / "text.flac", kCannotRead},
        {kFixtures / "empty.wav", kCannotRead},
        {kFixtures / "video_only.mkv", ": no audio track"},
        {kFixtures / "opus_in.ogg",
         ": unsupported codec (unsupported feature: core (codec):unsupported codec)"},
        {kFixtures / "no_samples.wav", ": decoded no audio"},
        // A chained stream at a rate too far from the first one's to resample.
        {kFixtures / "broken/ogg_chained_rate1.ogg",
         ": unsupported feature: cannot resample 1 Hz to 44100 Hz"},
        {kFixtures / "broken/ogg_chained_rate2000000000.ogg",
         ": unsupported feature: cannot resample 2000000000 Hz to 44100 Hz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        EXPECT_EQ(load_error(c.path), c.path.string() + c.ending);
    }
}

// The decoding library's codes are negated error numbers or negated
// four-letter tags, but a reader can return any int at all.
constexpr int ffmpeg_tag(unsigned char a, unsigned char b, unsigned char c, unsigned char d) {
    return -static_cast<int>(a | (unsigned{b} << 8) | (unsigned{c} << 16) | (unsigned{d} << 24));
}

TEST(AudioLoader, DescribesEveryErrorCodeInOneReadableLine) {
    constexpr int lowest = std::numeric_limits<int>::min();
    const std::pair<int, std::string> named[] = {
        {ffmpeg_tag('I', 'N', 'D', 'A'),
         "malformed stream: Invalid data found when processing input"},
        {ffmpeg_tag('P', 'A', 'W', 'E'),
         "unsupported feature: Not yet implemented in FFmpeg, patches welcome"},
        {ffmpeg_tag('E', 'O', 'F', ' '), "unexpected end of file"},
        {-ENOMEM, "limit reached: Cannot allocate memory"},
        {-ESPIPE, "seek error: unseekable"},
        {-EACCES, std::strerror(EACCES)},
        // A tag the loader does not sort gets the library's own text.
        {ffmpeg_tag(0xF8, 'P', 'R', 'O'),
         "malformed stream: Protocol not found"},
        // One AIFF file made the reader return the lowest int, whose negation
        // is undefined; others are no code the library knows.
        {lowest, "malformed stream: unknown error"},
        {lowest + 1, "malformed stream: unknown error"},
        {-4096, "malformed stream: unknown error"},
        {-123456789, "malformed stream: unknown error"},
        {ffmpeg_tag('Z', 'Z', 'Z', 'Z'), "malformed stream: unknown error"},
        {0, "malformed stream: unknown error"},
        {1, "malformed stream: unknown error"},
        {std::numeric_limits<int>::max(), "malformed stream: unknown error"},
    };
    for (const auto& [code, text] : named) {
        SCOPED_TRACE(code);
        EXPECT_EQ(describe_decoding_error(code), text);
    }
    // Every code in a sweep of the whole range: one line of text, and never
    // the library's made-up "Error number ... occurred".
    for (std::int64_t code = lowest; code <= std::numeric_limits<int>::max(); code += 65537) {
        for (const int near : {0, 1, -1}) {
            const std::int64_t value = code + near;
            if (value < lowest || value > std::numeric_limits<int>::max()) continue;
            const std::string text = describe_decoding_error(static_cast<int>(value));
            SCOPED_TRACE(value);
            EXPECT_FALSE(text.empty());
            EXPECT_EQ(text.find('\n'), std::string::npos);
            EXPECT_EQ(text.find("Error number"), std::string::npos) << text;
        }
    }
}

TEST(AudioLoader, ReportsALinkToItselfWithThePath) {
    TempDir dir;
    std::error_code error;
    fs::create_symlink("loop", dir.path() / "loop", error);
    // Windows lets only some accounts make links, and Wine's runtime none.
    if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
    EXPECT_EQ(load_error(dir.path() / "loop"),
              path_text(dir.path() / "loop") + ": Too many levels of symbolic links");
}

TEST(AudioLoader, RefusesOpusExtensionsBeforeReading) {
    // Valid WAV content does not help a name ending in .opus; a name whose
    // only dot comes first has no extension at all (".opus" loads, above).
    TempDir dir;
    const std::vector<char> wav = read_bytes(kFixtures / "edges_u8.wav");
    for (const char* name : {"take.opus", "take.Opus", "..opus", "a.b.OPUS"}) {
        SCOPED_TRACE(name);
        write_bytes(dir.path() / name, wav);
        EXPECT_EQ(load_error(dir.path() / name), (dir.path() / name).string() + kOpusRefused);
    }
}

TEST(AudioLoader, ShowsIllFormedPathBytesAsReplacementCharacters) {
    TempDir dir;
    EXPECT_EQ(load_error(dir.path() / path_from_text("take" + ill_formed + ".wav")),
              path_text(dir.path()) + static_cast<char>(fs::path::preferred_separator) + "take" +
                  test_support::ill_formed_shown() + ".wav: no such file");
}

TEST(AudioLoader, SurvivesTruncatedAndRandomFiles) {
    TempDir dir;
    const fs::path path = dir.path() / "broken.wav";
    // Every outcome is either an error naming the file or a clip no longer
    // than the intact one; what matters is that the load returns at all.
    const auto check = [&](std::size_t intact_samples) {
        auto result = load_audio(path);
        if (const auto* error = std::get_if<std::string>(&result)) {
            EXPECT_EQ(error->rfind(path.string() + ": ", 0), 0u) << *error;
        } else {
            const AudioClip& clip = std::get<AudioClip>(result);
            EXPECT_FALSE(clip.samples.empty());
            EXPECT_LE(clip.samples.size(), intact_samples);
        }
    };
    for (const char* file : {"pcm_s24le_stereo.wav", "flac_mono.flac", "alac_mono.m4a",
                             "lossy_stereo.mp3", "lossy_stereo.m4a", "lossy_stereo.aac",
                             "lossy_stereo.ogg", "two_tracks.mka", "pcm_s16le_mono.caf"}) {
        SCOPED_TRACE(file);
        const std::vector<char> bytes = read_bytes(kFixtures / file);
        const std::size_t intact = load_clip(kFixtures / file).samples.size();
        for (std::size_t cut : {std::size_t{1}, std::size_t{12}, std::size_t{44}, bytes.size() / 3,
                                bytes.size() / 2, bytes.size() - 1}) {
            SCOPED_TRACE(cut);
            write_bytes(path, std::vector<char>(bytes.begin(),
                                                bytes.begin() + static_cast<std::ptrdiff_t>(cut)));
            check(intact);
        }
        // The header kept, the rest noise.
        std::mt19937 noise(17);
        std::vector<char> scrambled = bytes;
        for (std::size_t i = scrambled.size() / 8; i < scrambled.size(); ++i) {
            scrambled[i] = static_cast<char>(noise() & 0xFF);
        }
        write_bytes(path, scrambled);
        check(std::numeric_limits<std::size_t>::max());
    }
    std::mt19937 noise(5);
    for (std::size_t size :
         {std::size_t{3}, std::size_t{600}, std::size_t{5000}, std::size_t{300000}}) {
        SCOPED_TRACE(size);
        std::vector<char> bytes(size);
        for (char& byte : bytes) byte = static_cast<char>(noise() & 0xFF);
        write_bytes(path, bytes);
        check(std::numeric_limits<std::size_t>::max());
    }
}

}  // namespace
}  // namespace tonewright
