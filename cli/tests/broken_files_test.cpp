// Runs the program over a folder of broken audio files (made from the fixtures
// by tests/fixtures/make_broken.sh): truncated, bit-flipped, zeroed and with
// absurd sizes in their headers, in every container. Each file must end in
// exactly one error line or a normal conversion, and the batch must reach the
// end without a crash, a hang or a runaway allocation.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "run_program.hpp"
#include "temp_folder.hpp"

namespace tonewright {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::TempFolder;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

bool starts_with(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

TEST(BrokenFiles, EveryFileGetsOneErrorLineOrAConversionAndTheBatchGoesOn) {
    TempFolder temp;
    const fs::path folder = temp.path() / "broken";
    fs::copy(fs::path(TONEWRIGHT_FIXTURES) / "broken", folder);
    std::vector<fs::path> inputs;
    for (const auto& entry : fs::directory_iterator(folder)) inputs.push_back(entry.path());
    std::sort(inputs.begin(), inputs.end());
    ASSERT_GT(inputs.size(), 100u);

    // The limit is generous: the whole folder takes about a second normally,
    // and some more under the sanitizers.
    const test::ProgramResult result = test::run_program(
        {.args = {folder.string(), "--json"}, .time_limit = std::chrono::seconds(600)});
    ASSERT_EQ(result.signal, 0) << "the program was ended by a signal";
    EXPECT_EQ(result.status, 1);

    // Standard error holds error lines only, one per failed file.
    const std::vector<std::string> errors = lines_of(result.err);
    // Each in words a user can read: never the decoding library's made-up
    // "Error number ... occurred" for a code it cannot name.
    for (const std::string& line : errors) {
        EXPECT_TRUE(starts_with(line, "Tonewright: " + (folder / "").string())) << line;
        EXPECT_EQ(line.find("Error number"), std::string::npos) << line;
    }
    const std::string out = result.out;
    std::size_t failed = 0;
    std::set<std::string> converted;
    for (const fs::path& input : inputs) {
        SCOPED_TRACE(input.filename().string());
        const std::string prefix = "Tonewright: " + input.string() + ": ";
        const auto count = std::count_if(errors.begin(), errors.end(), [&](const auto& line) {
            return starts_with(line, prefix);
        });
        fs::path midi = input;
        midi.replace_extension("mid");
        fs::path json = input;
        json.replace_extension("json");
        if (count == 1) {
            ++failed;
            EXPECT_FALSE(fs::exists(midi));
            EXPECT_FALSE(fs::exists(json));
            continue;
        }
        EXPECT_EQ(count, 0);
        // A conversion: its summary line, a MIDI file and a JSON document with
        // a number wherever a number belongs.
        converted.insert(input.filename().string());
        EXPECT_NE(out.find("  -> " + midi.filename().string() + "  "), std::string::npos);
        EXPECT_TRUE(starts_with(read_file(midi), "MThd"));
        const std::string document = read_file(json);
        EXPECT_TRUE(starts_with(document, "{\"bpm\":")) << document;
        EXPECT_EQ(document.find("nan"), std::string::npos) << document;
        EXPECT_EQ(document.find("inf"), std::string::npos) << document;
    }
    EXPECT_EQ(failed, errors.size());
    EXPECT_NE(out.find(std::to_string(inputs.size() - failed) + " of " +
                       std::to_string(inputs.size()) + " converted in "),
              std::string::npos)
        << out;

    // Valid files whose samples are not numbers, infinite or huge still convert.
    for (const char* name : {"float_all_nan.wav", "float_burst_inf.wav", "float_burst_neginf.wav",
                             "float_all_huge.wav", "float_all_denormal.wav"}) {
        EXPECT_EQ(converted.count(name), 1u) << name;
    }
}

}  // namespace
}  // namespace tonewright
