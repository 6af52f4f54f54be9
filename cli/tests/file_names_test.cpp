#include "file_names.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tonewright {
namespace {

namespace fs = std::filesystem;

TEST(FileExtension, TextAfterTheLastDotOfTheName) {
    struct Case {
        fs::path path;
        std::optional<std::string> extension;
    };
    const Case cases[] = {
        {"take.mp3", "mp3"},
        {"a.b.WAV", "WAV"},
        {"dir.v2/take", std::nullopt},  // dots in folders do not count
        {"notes", std::nullopt},
        {".wav", std::nullopt},  // its only dot starts the name
        {"..wav", "wav"},
        {"end.", ""},
        {"out/", std::nullopt},
        {"raw\xFF.mp\xFF", "mp\xFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        EXPECT_EQ(file_extension(c.path), c.extension);
    }
}

TEST(WithExtension, ReplacesOrAppends) {
    struct Case {
        fs::path input;
        fs::path expected;
    };
    const Case cases[] = {
        {"take.mp3", "take.mid"},
        {"a.b.wav", "a.b.mid"},
        {"notes", "notes.mid"},
        {".wav", ".wav.mid"},
        {"..wav", "..mid"},
        {"end.", "end.mid"},
        {"dir.v2/take", "dir.v2/take.mid"},
        {"/music/Take.FLAC", "/music/Take.mid"},
        {"raw\xFF.mp3", "raw\xFF.mid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.string());
        EXPECT_EQ(with_extension(c.input, "mid"), c.expected);
    }
    EXPECT_EQ(with_extension("take.mp3", "json"), fs::path("take.json"));
}

}  // namespace
}  // namespace tonewright
