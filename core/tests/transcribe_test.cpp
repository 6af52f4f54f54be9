#include "tonewright/transcribe.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "tonewright/analysis_json.hpp"

namespace tonewright {
namespace {

constexpr float rate_44k = 44100.0f;

/// A chord (A3, C#4, E4) with a short gap every half second, so there are
/// onsets and a pulse to track.
std::vector<float> chord_samples(std::size_t count) {
    std::vector<float> samples(count);
    const float two_pi = 6.2831855f;
    const float freqs[] = {220.0f, 277.18262f, 329.62756f};
    for (std::size_t i = 0; i < count; ++i) {
        const float t = static_cast<float>(i) / rate_44k;
        const float beat_pos = std::fmod(t, 0.5f);
        const float envelope = beat_pos < 0.4f ? std::exp(-3.0f * beat_pos) : 0.0f;
        float value = 0.0f;
        for (float f : freqs) value += 0.2f * std::sin(two_pi * f * t);
        samples[i] = value * envelope;
    }
    return samples;
}

/// A few seconds of the chord.
std::vector<float> chord_clip(float seconds) {
    return chord_samples(static_cast<std::size_t>(seconds * rate_44k));
}

void expect_default_rhythm_and_key(const Analysis& analysis) {
    EXPECT_EQ(analysis.bpm, 120.0f);
    EXPECT_EQ(analysis.bpmMin, 120.0f);
    EXPECT_EQ(analysis.bpmMax, 120.0f);
    EXPECT_EQ(analysis.bpmConfidence, 0.0f);
    EXPECT_EQ(analysis.beatPhase, 0.0f);
    ASSERT_EQ(analysis.tempo.size(), 1u);
    EXPECT_EQ(analysis.tempo[0], (TempoPoint{0.0f, 120.0f}));
    EXPECT_TRUE(analysis.beats.empty());
    EXPECT_EQ(analysis.tonic, 0);
    EXPECT_TRUE(analysis.major);
}

TEST(Transcribe, ZeroSamplesGiveACompleteFileAndDefaults) {
    const Transcription result = transcribe({}, rate_44k, TranscribeOptions{});
    EXPECT_EQ(result.analysis.frames, 0u);
    EXPECT_EQ(result.analysis.duration, 0.0f);
    EXPECT_TRUE(result.analysis.notes.empty());
    expect_default_rhythm_and_key(result.analysis);
    // Header plus conductor, "Left Hand" and "Right Hand" tracks.
    ASSERT_GE(result.midi.size(), 14u);
    EXPECT_EQ(result.midi[11], 3);
}

TEST(Transcribe, SilenceHasFramesButNoNotes) {
    const std::vector<float> silence(2 * 44100, 0.0f);
    const Transcription result = transcribe(silence, rate_44k, TranscribeOptions{});
    EXPECT_EQ(result.analysis.frames, (2 * 44100 - 4096) / 511 + 1);
    EXPECT_EQ(result.analysis.duration, 2.0f);
    EXPECT_TRUE(result.analysis.notes.empty());
    expect_default_rhythm_and_key(result.analysis);
}

TEST(Transcribe, SameClipTwiceGivesIdenticalBytes) {
    const std::vector<float> clip = chord_clip(4.0f);
    const Transcription first = transcribe(clip, rate_44k, TranscribeOptions{});
    const Transcription second = transcribe(clip, rate_44k, TranscribeOptions{});
    EXPECT_FALSE(first.analysis.notes.empty());
    EXPECT_EQ(first.midi, second.midi);
    EXPECT_EQ(write_analysis_json(first.analysis), write_analysis_json(second.analysis));
}

TEST(Transcribe, SineAt440GivesOnlyA4) {
    std::vector<float> samples(3 * 44100);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = 0.5f * std::sin(6.2831855f * 440.0f * static_cast<float>(i) / rate_44k);
    }
    const Analysis analysis = transcribe(samples, rate_44k, TranscribeOptions{}).analysis;
    ASSERT_FALSE(analysis.notes.empty());
    for (const Note& note : analysis.notes) EXPECT_EQ(note.pitch, 69);
}

TEST(Transcribe, ChordGivesItsPitches) {
    TranscribeOptions options;
    options.quantize = false;
    const Transcription result = transcribe(chord_clip(4.0f), rate_44k, options);
    std::vector<int> seen(128, 0);
    for (const Note& note : result.analysis.notes) ++seen[note.pitch];
    EXPECT_GT(seen[57], 0);
    EXPECT_GT(seen[61], 0);
    EXPECT_GT(seen[64], 0);
    for (const Note& note : result.analysis.notes) {
        EXPECT_TRUE(note.pitch == 57 || note.pitch == 61 || note.pitch == 64)
            << "unexpected pitch " << int(note.pitch);
    }
}

TEST(Transcribe, ForcedTempoWinsWhateverTheAudio) {
    TranscribeOptions options;
    options.bpm = 90.0f;
    const Transcription result = transcribe(chord_clip(4.0f), rate_44k, options);
    EXPECT_EQ(result.analysis.bpm, 90.0f);
    EXPECT_EQ(result.analysis.bpmMin, 90.0f);
    EXPECT_EQ(result.analysis.bpmMax, 90.0f);
    EXPECT_EQ(result.analysis.bpmConfidence, 1.0f);
    ASSERT_EQ(result.analysis.tempo.size(), 1u);
    EXPECT_EQ(result.analysis.tempo[0], (TempoPoint{0.0f, 90.0f}));
}

TEST(Transcribe, TransposeShiftsNotesButNotTheKey) {
    TranscribeOptions plain;
    plain.quantize = false;
    TranscribeOptions shifted = plain;
    shifted.transpose = 2;
    const std::vector<float> clip = chord_clip(4.0f);
    const Analysis a = transcribe(clip, rate_44k, plain).analysis;
    const Analysis b = transcribe(clip, rate_44k, shifted).analysis;
    EXPECT_EQ(a.tonic, b.tonic);
    EXPECT_EQ(a.major, b.major);
    ASSERT_EQ(a.notes.size(), b.notes.size());
    for (std::size_t i = 0; i < a.notes.size(); ++i) {
        EXPECT_EQ(a.notes[i].pitch + 2, b.notes[i].pitch);
    }
}

// Worker threads share the frames, each a contiguous range; the bytes must be
// those of one thread whatever the count: frame counts that 2, 3 and 7 do not
// divide, down to fewer frames than threads.
TEST(Transcribe, SameBytesForEveryThreadCount) {
    TranscribeOptions multi;
    multi.instrument = Instrument::Multi;
    multi.quantize = false;
    TranscribeOptions precise;
    precise.precise = true;
    TranscribeOptions precise_multi = multi;
    precise_multi.precise = true;
    for (std::size_t frames : {std::size_t{1}, std::size_t{2}, std::size_t{5}, std::size_t{6},
                               std::size_t{211}, std::size_t{640}}) {
        // 4096 samples per frame and 511 between frames at 44.1 kHz, and part
        // of another hop that makes no frame.
        const std::vector<float> clip = chord_samples(4096 + (frames - 1) * 511 + 300);
        for (const TranscribeOptions& options :
             {TranscribeOptions{}, multi, precise, precise_multi}) {
            SCOPED_TRACE(testing::Message() << frames << " frames, instrument "
                                            << static_cast<int>(options.instrument)
                                            << (options.precise ? ", precise" : ""));
            const Transcription one = transcribe(clip, rate_44k, options, 1);
            ASSERT_EQ(one.analysis.frames, frames);
            if (frames > 100) {
                EXPECT_FALSE(one.analysis.notes.empty());
            }
            const std::string one_json = write_analysis_json(one.analysis);
            for (std::uint32_t threads : {2u, 3u, 7u}) {
                SCOPED_TRACE(testing::Message() << threads << " threads");
                const Transcription many = transcribe(clip, rate_44k, options, threads);
                EXPECT_TRUE(many.midi == one.midi);
                EXPECT_EQ(write_analysis_json(many.analysis), one_json);
            }
        }
    }
}

// Samples handed over in pieces of every size, as a decoder delivers them:
// the bytes are those of the whole clip at once, for every thread count,
// from no samples at all to several chunks of frames and a partial one.
TEST(Transcriber, SameBytesAsTheWholeClip) {
    std::mt19937 generator(3);
    std::uniform_int_distribution<std::size_t> piece(1, 40000);
    TranscribeOptions precise;
    precise.precise = true;
    for (std::size_t count : {std::size_t{0}, std::size_t{3000}, std::size_t{4096 + 30 * 511},
                              std::size_t{4096 + 900 * 511 + 17}}) {
      for (const TranscribeOptions& options : {TranscribeOptions{}, precise}) {
        const std::vector<float> clip = chord_samples(count);
        const Transcription whole = transcribe(clip, rate_44k, options, 1);
        const std::string whole_json = write_analysis_json(whole.analysis);
        for (std::uint32_t threads : {1u, 2u, 3u, 7u}) {
            SCOPED_TRACE(testing::Message() << count << " samples, " << threads << " threads"
                                            << (options.precise ? ", precise" : ""));
            Transcriber transcriber(rate_44k, options, threads);
            for (std::size_t at = 0; at < clip.size();) {
                const std::size_t size = std::min(piece(generator), clip.size() - at);
                transcriber.add_samples(std::span(clip).subspan(at, size));
                at += size;
            }
            EXPECT_EQ(transcriber.sample_count(), count);
            const Transcription streamed = transcriber.finish();
            EXPECT_TRUE(streamed.midi == whole.midi);
            EXPECT_EQ(write_analysis_json(streamed.analysis), whole_json);
        }
      }
    }
}

// Rates a damaged file may claim: the streamed transcription must neither
// fail nor reserve memory in proportion to the rate, and agrees with the
// whole clip at once.
TEST(Transcriber, AnyRateGivesTheBytesOfTheWholeClip) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> clip = chord_samples(20000);
    TranscribeOptions precise;
    precise.precise = true;
    for (float rate : {0.0f, 1.0f, 8000.0f, 384000.0f, 2.0e9f, 1.0e30f, inf, -inf, nan, 1.0e-40f,
                       -44100.0f}) {
      for (const TranscribeOptions& options : {TranscribeOptions{}, precise}) {
        SCOPED_TRACE(testing::Message() << "rate " << rate << (options.precise ? ", precise" : ""));
        const Transcription whole = transcribe(clip, rate, options, 1);
        Transcriber transcriber(rate, options, 2);
        for (std::size_t at = 0; at < clip.size(); at += 4096) {
            transcriber.add_samples(std::span(clip).subspan(at, std::min<std::size_t>(4096, clip.size() - at)));
        }
        const Transcription streamed = transcriber.finish();
        EXPECT_TRUE(streamed.midi == whole.midi);
        EXPECT_EQ(write_analysis_json(streamed.analysis), write_analysis_json(whole.analysis));
      }
    }
}

// The hiss of a coarse sample format must give no notes: a tone of A4 with
// its partials, then silence, stored as 8-bit linear and 8-bit mu-law.
TEST(Transcribe, PreciseFindsNoNotesInTheHissOfCoarseFormats) {
    const auto tone_then_silence = [](auto quantise) {
        std::vector<float> samples(static_cast<std::size_t>(4.0f * rate_44k));
        for (std::size_t i = 0; i < samples.size() / 2; ++i) {
            const double t = static_cast<double>(i) / 44100.0;
            double value = 0.0;
            for (int h = 1; h <= 6; ++h) value += 0.25 / h * std::sin(2.0 * std::numbers::pi * 440.0 * h * t);
            samples[i] = static_cast<float>(value * std::exp(-t));
        }
        std::mt19937 generator(5);
        std::uniform_real_distribution<float> dither(-0.5f, 0.5f);
        for (float& sample : samples) sample = quantise(sample, dither(generator));
        return samples;
    };
    const auto linear_8bit = [](float x, float d) { return std::round(x * 128.0f + d) / 128.0f; };
    const auto mu_law_8bit = [](float x, float d) {
        const float mu = 255.0f;
        const float y = std::copysign(std::log1p(mu * std::fabs(x)) / std::log1p(mu), x);
        const float q = std::round(y * 127.0f + d) / 127.0f;
        return std::copysign(std::expm1(std::fabs(q) * std::log1p(mu)) / mu, q);
    };
    TranscribeOptions precise;
    precise.precise = true;
    precise.quantize = false;
    for (const std::vector<float>& clip : {tone_then_silence(linear_8bit), tone_then_silence(mu_law_8bit)}) {
        const std::vector<Note> notes = transcribe(clip, rate_44k, precise).analysis.notes;
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0].pitch, 69);
        EXPECT_LT(notes[0].start + notes[0].duration, 2.1f);
    }
}

// Once the clip has ended, more samples are ignored and every finish returns
// the transcription of the clip as it ended, on one thread and on several.
TEST(Transcriber, AfterFinishSamplesAreIgnoredAndFinishRepeatsItsResult) {
    const std::vector<float> clip = chord_clip(4.0f);
    const Transcription whole = transcribe(clip, rate_44k, TranscribeOptions{}, 1);
    const std::string whole_json = write_analysis_json(whole.analysis);
    for (std::uint32_t threads : {1u, 3u}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        Transcriber transcriber(rate_44k, TranscribeOptions{}, threads);
        transcriber.add_samples(clip);
        const Transcription first = transcriber.finish();
        transcriber.add_samples(clip);
        EXPECT_EQ(transcriber.sample_count(), clip.size());
        for (const Transcription& result : {first, transcriber.finish(), transcriber.finish()}) {
            EXPECT_TRUE(result.midi == whole.midi);
            EXPECT_EQ(write_analysis_json(result.analysis), whole_json);
        }
    }
}

// One thread at a time, but not always the same one: a decoder may hand the
// transcriber on. ThreadSanitizer checks that the workers' view of the
// samples follows the caller from thread to thread.
TEST(Transcriber, MayPassFromThreadToThreadBetweenCalls) {
    const std::vector<float> clip = chord_clip(9.0f);
    const Transcription whole = transcribe(clip, rate_44k, TranscribeOptions{}, 1);
    Transcriber transcriber(rate_44k, TranscribeOptions{}, 3);
    const std::span<const float> all(clip);
    const std::size_t half = clip.size() / 2;
    std::thread([&] { transcriber.add_samples(all.first(half)); }).join();
    std::thread([&] { transcriber.add_samples(all.subspan(half)); }).join();
    Transcription streamed;
    std::thread([&] { streamed = transcriber.finish(); }).join();
    EXPECT_TRUE(streamed.midi == whole.midi);
    EXPECT_EQ(write_analysis_json(streamed.analysis), write_analysis_json(whole.analysis));
}

// A file that fails part-way drops its transcriber without finish, while
// workers wait for samples or analyse chunks: the object must end without
// hanging, leaking (AddressSanitizer) or racing (ThreadSanitizer).
TEST(Transcriber, DestroyedBeforeFinishStopsItsWorkers) {
    const std::vector<float> clip = chord_clip(9.0f);
    for (std::size_t count : {std::size_t{0}, std::size_t{5000}, clip.size()}) {
        SCOPED_TRACE(testing::Message() << count << " samples");
        Transcriber transcriber(rate_44k, TranscribeOptions{}, 4);
        for (std::size_t at = 0; at < count; at += 30000) {
            transcriber.add_samples(std::span(clip).subspan(at, std::min<std::size_t>(30000, count - at)));
        }
        EXPECT_EQ(transcriber.sample_count(), count);
    }
}

TEST(Transcribe, RateBelowOneCountsAsOneForTheDuration) {
    const std::vector<float> samples(10, 0.0f);
    EXPECT_EQ(transcribe(samples, 0.5f, TranscribeOptions{}).analysis.duration, 10.0f);
}

}  // namespace
}  // namespace tonewright
