/*
 * Checks how a file's extension is found and how an output name is made from an input name, with
 * tables of paths that need no files on disk.
 */
#include "file_names.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform_names.hpp"

namespace tonewright {
namespace {

namespace fs = std::filesystem;
using test_support::ill_formed;

TEST(FileExtension, TextAfterTheLastDotOfTheName) {
    struct Case {
        fs::path path;
        std::optional<std::string> extension;
    };
    // A name ending in a dot has an empty extension, which is not the same as having none. "out/"
    // has no file name at all, so it has no extension either.
    const Case cases[] = {
        {"take.mp3", "mp3"},
        {"a.b.WAV", "WAV"},
        {"dir.v2/take", std::nullopt},  // dots in folders do not count
        {"notes", std::nullopt},
        {".wav", std::nullopt},  // its only dot starts the name
        {"..wav", "wav"},
        {"end.", ""},
        {"out/", std::nullopt},
        {path_from_text("raw" + ill_formed + ".mp" + ill_formed), "mp" + ill_formed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(path_bytes(c.path));
        EXPECT_EQ(file_extension(c.path), c.extension);
    }
}

// Only what counts as an extension above is replaced: ".wav" has none and becomes ".wav.mid",
// while "end." loses its empty one and becomes "end.mid".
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
        {path_from_text("raw" + ill_formed + ".mp3"), path_from_text("raw" + ill_formed + ".mid")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(path_bytes(c.input));
        EXPECT_EQ(with_extension(c.input, "mid"), c.expected);
    }
    EXPECT_EQ(with_extension("take.mp3", "json"), fs::path("take.json"));
}

}  // namespace
}  // namespace tonewright
