#pragma once
/// What the end-to-end tests share: a working folder for each test, a small
/// WAV writer and a file reader.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "run_program.hpp"
#include "temp_folder.hpp"

namespace tonewright::test {

/// A fresh empty working folder for the program, removed afterwards.
class EndToEnd : public ::testing::Test {
protected:
    ProgramResult run(std::vector<std::string> args) {
        return run_program({.args = std::move(args), .working_folder = folder_});
    }

    test_support::TempFolder temp_;
    std::filesystem::path folder_ = temp_.path();
};

/// Writes a 16-bit mono WAV file of `samples` silent samples at `rate` Hz.
inline void write_silent_wav(const std::filesystem::path& path, std::uint32_t rate,
                             std::uint32_t samples) {
    const auto u32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                           static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
    };
    const auto u16 = [](std::uint16_t v) {
        return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
    };
    const std::uint32_t data_bytes = samples * 2;
    std::string bytes = "RIFF" + u32(36 + data_bytes) + "WAVEfmt " + u32(16) + u16(1) + u16(1) +
                        u32(rate) + u32(rate * 2) + u16(2) + u16(16) + "data" + u32(data_bytes);
    bytes.append(data_bytes, '\0');
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

/// The whole content of a file, or an empty text when it cannot be read.
inline std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace tonewright::test
