#pragma once
/// Converting one file to its outputs.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <variant>

#include "run_settings.hpp"
#include "tonewright/options.hpp"
#include "tonewright/records.hpp"

namespace tonewright {

/// A file decoded and transcribed.
struct FileTranscription {
    Transcription transcription;
    std::uint64_t sample_count = 0;
    std::uint32_t sample_rate = 0;
    float analysis_seconds = 0.0f;  ///< what the transcription took of the calling thread
};

/// Called once the whole file is decoded, with its sample count and rate,
/// before the rest of the analysis (which may take seconds).
using DecodedCallback = std::function<void(std::uint64_t sample_count, std::uint32_t sample_rate)>;

/// Decodes the file and transcribes it while it is decoded: a Transcriber on
/// `threads` threads takes each packet's samples. Returns the transcription,
/// or the loader's error text (the path, then the reason). A file that fails
/// halfway abandons its transcription, whose workers have ended on return.
std::variant<FileTranscription, std::string> transcribe_file(const std::filesystem::path& input,
                                                             const TranscribeOptions& options,
                                                             std::uint32_t threads,
                                                             const DecodedCallback& decoded = {});

/// Converts one input: decode, transcribe, write the MIDI file (and on request
/// the JSON, then the MusicXML score), printing the information and summary
/// lines to `out` unless quiet.
/// Returns the error text (no program name, no line break) on failure.
std::optional<std::string> convert_file(const std::filesystem::path& input,
                                        const RunSettings& settings, std::ostream& out);

/// Converts one file, printing its lines to the stream; returns an error text on
/// failure. The seam through which the batch and the interactive mode convert
/// (`convert_file` in the program, a fake in tests).
using FileConverter = std::function<std::optional<std::string>(
    const std::filesystem::path&, const RunSettings&, std::ostream&)>;

}  // namespace tonewright
