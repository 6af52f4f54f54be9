#pragma once
/// Audio decoding: one file to one mono clip of 32-bit floats.

#include <cstdint>
#include <filesystem>
#include <span>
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

/// The loader's description of an error code of the decoding library, the
/// part after the path: "malformed stream: ...", "unsupported feature: ...",
/// an operating-system error text and the like. Every int has one, a single
/// line a user can read, including codes the library never documents.
std::string describe_decoding_error(int error);

/// Receives a clip's mono samples piece by piece while its file is decoded.
class SampleSink {
  public:
    virtual ~SampleSink() = default;
    /// Called once, before any samples, with the clip's rate in Hz.
    virtual void start(std::uint32_t sample_rate) = 0;
    /// The next samples of the clip.
    virtual void append(std::span<const float> samples) = 0;
};

/// Decodes the file and mixes it down to mono like `load_audio`, handing the
/// samples to `sink` as they are decoded instead of keeping them. Returns the
/// number of samples (never 0), or the error text `load_audio` would give; the
/// sink may have received samples before a failure.
std::variant<std::uint64_t, std::string> decode_audio(const std::filesystem::path& path,
                                                      SampleSink& sink);

}  // namespace tonewright
