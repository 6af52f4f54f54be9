/*
 * Tests the two steps that turn a run's arguments into a list of files: walk_folder lists one
 * folder tree, and collect_inputs expands the arguments into files or ends the run with an exit
 * status. Each test builds its own tree in a TempFolder and states the expected files in order, so
 * a change in sorting fails as surely as a missing file. The helpers walk and collect reduce the
 * results to relative names and to a plain struct, which lets expectations be written as literals.
 */
#include "inputs.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform_names.hpp"
#include "temp_folder.hpp"

namespace tonewright {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAreArray;
using tonewright::test_support::ill_formed;
using tonewright::test_support::ill_formed_shown;
using tonewright::test_support::TempFolder;

/// The walked files as paths relative to `root`, as bytes with '/' between parts.
std::vector<std::string> walk(const fs::path& root) {
    std::vector<fs::path> files;
    walk_folder(root, 0, files);
    std::vector<std::string> relative;
    for (const fs::path& file : files) {
        // lexically_relative works on the path text alone and resolves nothing on disk, so the
        // names compared are the ones the walk produced.
        relative.push_back(test_support::generic_bytes(file.lexically_relative(root)));
    }
    return relative;
}

TEST(WalkFolder, KeepsAudioExtensionsInByteOrderOfNames) {
    TempFolder temp;
    // No two names differ in letter case alone, which a Windows folder cannot hold.
    for (const std::string& name : std::vector<std::string>{
             "b.wav", "B.mp3", "a.mp3", "notes.txt", "TRACK.WAV", "x.Flac", "song 2.mp3",
             "song.mp3", "10.mp3", "2.mp3", ".hidden.ogg", "take.WaVe", "y.alac", "z.oga",
             "m.m4a", "v.mp4", "r.aac",
             ".mp3",          // its only dot starts the name: no extension
             "noext", "end.", // no extension, empty extension
             "long.flacc", "short.mp", "mp3", "a.mp3.bak",
             "\xC3\xA9t\xC3\xA9.ogg",  // non-ASCII name, ASCII extension
             "e.\xC3\x89mp3",          // non-ASCII extension: not one of ours
         }) {
        temp.write(path_from_text(name));
    }
    temp.folder("folder.mp3");  // a folder is never taken as a file
    // In byte order '.' sorts before digits, digits before capitals, capitals before small
    // letters, and non-ASCII bytes last. So "10.mp3" precedes "2.mp3" because '1' is below '2',
    // and "song 2.mp3" precedes "song.mp3" because a space (0x20) is below '.' (0x2E). Extensions
    // match in any letter case.
    EXPECT_THAT(walk(temp.path()),
                ElementsAreArray<std::string>({
                    ".hidden.ogg", "10.mp3", "2.mp3", "B.mp3", "TRACK.WAV", "a.mp3", "b.wav",
                    "m.m4a", "r.aac", "song 2.mp3", "song.mp3", "take.WaVe",
                    "v.mp4", "x.Flac", "y.alac", "z.oga", "\xC3\xA9t\xC3\xA9.ogg",
                }));
}

TEST(WalkFolder, KeepsNamesThatAreNotUtf8InByteOrder) {
    TempFolder temp;
    const std::string raw = "raw" + ill_formed + ".mp3";  // extension fine
    // Without the file on disk there is nothing to walk, so a refusal skips the test instead of
    // failing it.
    if (!test_support::create_named_file(temp.path(), raw)) {
        GTEST_SKIP() << "this file system refuses names that are not UTF-8";
    }
    // These two names enclose the raw one whatever bytes ill_formed holds: "r.aac" comes before
    // "raw" because '.' is below 'a', and "song.mp3" comes after because 's' is above 'r'.
    temp.write("r.aac");
    temp.write("song.mp3");
    temp.write("notes.txt");
    EXPECT_THAT(walk(temp.path()), ElementsAreArray<std::string>({"r.aac", raw, "song.mp3"}));
}

TEST(WalkFolder, OwnFilesBeforeSubfoldersDepthFirst) {
    TempFolder temp;
    temp.write("b/2.mp3");
    temp.write("b/a/1.mp3");
    temp.write("a/z/deep.mp3");
    temp.write("a/top.mp3");
    temp.write("zz.mp3");
    // Byte order puts it first; an order that ignored case would put it last.
    temp.write("C/upper.mp3");
    // zz.mp3 leads although its name sorts last, because a folder's own files come before its
    // subfolders. The tree under a is finished, a/z/deep.mp3 included, before b begins.
    EXPECT_THAT(walk(temp.path()),
                ElementsAreArray<std::string>({"zz.mp3", "C/upper.mp3", "a/top.mp3",
                                               "a/z/deep.mp3", "b/2.mp3", "b/a/1.mp3"}));
}

TEST(WalkFolder, StopsBelowTwelveLevels) {
    TempFolder temp;
    fs::path relative;
    std::vector<std::string> expected;
    // The file for depth n lies n folders down, so depth 2 is d/d/level2.wav. Fourteen files are
    // written and thirteen expected: level12.wav is still listed, level13.wav is not.
    for (int depth = 0; depth <= 13; ++depth) {
        const fs::path file = relative / ("level" + std::to_string(depth) + ".wav");
        temp.write(file);
        if (depth <= 12) expected.push_back(test_support::generic_bytes(file));
        relative /= "d";
    }
    EXPECT_THAT(walk(temp.path()), ElementsAreArray(expected));

    // Starting deeper leaves fewer levels to list.
    std::vector<fs::path> files;
    // The second argument is the depth given to the starting folder. At 12 its own files are still
    // listed but its subfolder d would be level 13; at 13 not even the starting folder is listed.
    walk_folder(temp.path(), 12, files);
    EXPECT_THAT(files, ElementsAreArray({temp.path() / "level0.wav"}));
    files.clear();
    walk_folder(temp.path(), 13, files);
    EXPECT_TRUE(files.empty());
}

TEST(WalkFolder, FollowsLinksAndTheDepthLimitEndsCycles) {
    TempFolder temp;
    temp.write("music/one.mp3");
    temp.write("elsewhere/two.mp3");
    std::error_code error;
    // The error_code overload reports a refusal without throwing, so the test can skip. The links
    // made after it use the throwing overloads, since by then links are known to work.
    fs::create_directory_symlink(temp.path() / "elsewhere", temp.path() / "music/linked", error);
    // Windows lets only some accounts make links, and Wine's runtime none.
    if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
    fs::create_symlink(temp.path() / "elsewhere/two.mp3", temp.path() / "music/alias.wav");
    // The target is never created, yet the link is expected in the list under its own name.
    fs::create_symlink(temp.path() / "missing.flac", temp.path() / "music/dangling.flac");
    // This link points back to the folder that holds it, so the tree has no natural end and only
    // the depth limit stops the walk.
    fs::create_directory_symlink(temp.path() / "music", temp.path() / "music/loop");

    std::vector<fs::path> files;
    walk_folder(temp.path() / "music", 0, files);
    // Each of the 13 listed levels of the loop holds the same three files; the
    // link to the other folder sits one level deeper, so 12 of its copies are
    // within the limit.
    ASSERT_EQ(files.size(), 13u * 3u + 12u);
    // The folder's own three entries come first in byte order, links and regular files alike. Then
    // linked is walked before loop, because 'i' is below 'o', and the first pass through the loop
    // starts again with alias.wav.
    EXPECT_EQ(files[0], temp.path() / "music/alias.wav");
    EXPECT_EQ(files[1], temp.path() / "music/dangling.flac");
    EXPECT_EQ(files[2], temp.path() / "music/one.mp3");
    EXPECT_EQ(files[3], temp.path() / "music/linked/two.mp3");
    EXPECT_EQ(files[4], temp.path() / "music/loop/alias.wav");
}

// Flattens the two possible results of collect_inputs, together with the text it wrote, so that a
// test can check every part whichever result came back.
struct CollectResult {
    std::vector<fs::path> files;
    int status = -1;  // -1 when the run goes on
    std::string err;
    std::string out;
};

// Runs collect_inputs on string streams. The input holds a single line break, which answers the
// "Press Enter to close." prompt that own_console can bring up.
CollectResult collect(const RunSettings& settings, bool own_console = false) {
    std::ostringstream err;
    std::ostringstream out;
    std::istringstream in("\n");
    CollectResult result;
    auto collected = collect_inputs(settings, err, out, in, own_console);
    // get_if gives null when the variant holds the exit status, so the std::get in the other
    // branch cannot throw.
    if (auto* files = std::get_if<std::vector<fs::path>>(&collected)) {
        result.files = *files;
    } else {
        result.status = static_cast<int>(std::get<ExitStatus>(collected));
    }
    result.err = err.str();
    result.out = out.str();
    return result;
}

TEST(CollectInputs, ExpandsPathsInArgumentOrder) {
    TempFolder temp;
    const fs::path named = temp.write("notes.txt");  // named directly: no extension check
    const fs::path dotted = temp.write(".mp3");
    temp.write("album/b.flac");
    temp.write("album/a.mp3");
    temp.folder("empty");
    const fs::path& t = temp.path();

    RunSettings settings;
    // The album is expanded in place, between the arguments around it. Repeats are kept: notes.txt
    // is named twice and appears twice, and album/a.mp3 appears once through its folder and once
    // by name.
    settings.inputs = {t / "missing.wav", named, t / "album", t / "empty", dotted, named,
                     t / "album/a.mp3", path_from_text("bad" + ill_formed + "name.wav")};
    const CollectResult result = collect(settings);
    // Missing files and the empty folder are only reported; the run goes on because other
    // arguments gave files.
    EXPECT_EQ(result.status, -1);
    EXPECT_THAT(result.files, ElementsAreArray({named, t / "album/a.mp3", t / "album/b.flac",
                                                dotted, named, t / "album/a.mp3"}));
    // The messages follow argument order as well. The name that is not UTF-8 appears in its
    // displayable form, not as raw bytes.
    EXPECT_EQ(result.err, "Tonewright: " + (t / "missing.wav").string() + ": no such file\n" +
                              "Tonewright: no audio files in " + (t / "empty").string() + "\n" +
                              "Tonewright: bad" + ill_formed_shown() + "name.wav: no such file\n");
    EXPECT_EQ(result.out, "");
}

TEST(CollectInputs, PathsKeepTheFormOfTheArgument) {
    TempFolder temp;
    temp.folder("sub/empty");
    RunSettings settings;
    // Neither input gives a file, so both paths are repeated in messages, where any tidying of
    // "..", "." or the trailing '/' would show.
    settings.inputs = {temp.path() / "sub/../sub/empty/", temp.path() / "sub/./nothing"};
    const CollectResult result = collect(settings);
    // Shown as given: the platform's separator where the test joined the
    // parts, '/' inside them, nothing resolved.
    const std::string folder =
        path_bytes(temp.path()) + static_cast<char>(fs::path::preferred_separator);
    EXPECT_EQ(result.err, "Tonewright: no audio files in " + folder + "sub/../sub/empty/\n" +
                              "Tonewright: " + folder + "sub/./nothing: no such file\n");
}

TEST(CollectInputs, EndsTheRunWhenNothingOrTooMuchIsFound) {
    TempFolder temp;
    const fs::path one = temp.write("one/take.mp3");
    temp.write("two/a.mp3");
    temp.write("two/b.mp3");
    const fs::path file = temp.write("file.wav");

    // One run and all it should leave behind; a status of -1 means that files were returned.
    struct Case {
        const char* name;
        std::vector<fs::path> inputs;
        bool with_out;
        bool own_console;
        int status;
        std::vector<fs::path> files;
        std::string err;
        std::string out;
    };
    // The --out limit counts the files found, not the arguments: a folder holding one file passes,
    // while the same file named twice is refused. The closing prompt appears only when nothing was
    // found and the console is the program's own; the --out refusal with own_console set prints
    // none.
    const Case cases[] = {
        {"nothing found", {temp.path() / "none.mp3"}, false, false, 1, {},
         "Tonewright: " + (temp.path() / "none.mp3").string() + ": no such file\n", ""},
        {"nothing found, own console holds the window", {temp.path() / "none.mp3"}, false, true,
         1, {}, "Tonewright: " + (temp.path() / "none.mp3").string() + ": no such file\n",
         "\nPress Enter to close."},
        {"--out with a folder of one file", {temp.path() / "one"}, true, false, -1, {one}, "", ""},
        {"--out with a folder of two files", {temp.path() / "two"}, true, true, 2, {},
         "Tonewright: --out only works with a single file\n", ""},
        {"--out with one file named twice", {file, file}, true, false, 2, {},
         "Tonewright: --out only works with a single file\n", ""},
        {"several files without --out", {temp.path() / "two"}, false, true, -1,
         {temp.path() / "two/a.mp3", temp.path() / "two/b.mp3"}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunSettings settings;
        settings.inputs = c.inputs;
        if (c.with_out) settings.out = temp.path() / "out.mid";
        const CollectResult result = collect(settings, c.own_console);
        EXPECT_EQ(result.status, c.status);
        EXPECT_THAT(result.files, ElementsAreArray(c.files));
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.out, c.out);
    }
}

}  // namespace
}  // namespace tonewright
