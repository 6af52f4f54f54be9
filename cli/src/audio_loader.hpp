#pragma once
/// Audio decoding: one file to one mono clip of 32-bit floats.

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace tonewright {

/// A whole recording as mono samples.
struct AudioClip {
    std::vector<float> samples;  ///< mono, nominally -1..1; never empty after a successful load
    std::uint32_t sample_rate;   ///< Hz
};

/// Decodes the file and mixes it down to mono. On failure returns the error
/// text: the path, then the reason (no line break, no program name).
std::variant<AudioClip, std::string> load_audio(const std::filesystem::path& path);

}  // namespace tonewright
