// A plain melody through a lossy codec keeps exactly its notes: the codec's
// artefacts beside each tone are no notes of their own, in either method.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <variant>
#include <vector>

#include "audio_loader.hpp"
#include "tonewright/transcribe.hpp"

namespace tonewright {
namespace {

TEST(LossyMelody, VorbisTonesGiveTheirPitchesAndNoOthers) {
    const auto clip = load_audio(std::filesystem::path(TONEWRIGHT_FIXTURES) / "melody_vorbis.ogg");
    ASSERT_TRUE(std::holds_alternative<AudioClip>(clip));
    const AudioClip& audio = std::get<AudioClip>(clip);
    for (const bool precise : {false, true}) {
        SCOPED_TRACE(precise ? "precise" : "default");
        TranscribeOptions options;
        options.precise = precise;
        options.quantize = false;
        const Transcription result =
            transcribe(audio.samples, static_cast<float>(audio.sample_rate), options);
        std::vector<std::uint8_t> pitches;
        for (const Note& note : result.analysis.notes) pitches.push_back(note.pitch);
        EXPECT_EQ(pitches, (std::vector<std::uint8_t>{69, 72, 76, 69}));
    }
}

}  // namespace
}  // namespace tonewright
