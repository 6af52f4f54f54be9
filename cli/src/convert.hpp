#pragma once
/// Converting one file to its outputs.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "options.hpp"
#include "output_file.hpp"
#include "tonewright/records.hpp"

namespace tonewright {

/// Converts one input: decode, transcribe, write the MIDI file (and the JSON on
/// request), printing the information and summary lines to `out` unless quiet.
/// Returns the error text (no program name, no line break) on failure.
std::optional<std::string> convert_file(const std::filesystem::path& input,
                                        const CliConfig& config, std::ostream& out);

/// `path` with the extension of its file name replaced by `extension`, or the
/// extension appended when the name has none (a name whose only dot is its
/// first character has none): take.mp3 -> take.mid, notes -> notes.mid,
/// .wav -> .wav.mid.
std::filesystem::path with_extension(const std::filesystem::path& path,
                                     std::string_view extension);

/// A length in seconds as minutes, ":" and the seconds with one decimal padded
/// to four characters: 187.5 -> "3:07.5".
std::string duration_text(float seconds);

/// The line shown before the analysis: name, duration and rate in kHz, with its
/// line break.
std::string information_line(const std::filesystem::path& input, std::size_t sample_count,
                             std::uint32_t sample_rate);

/// The tempo as shown in the summary: "98 bpm", or "118-124 bpm, 3 changes"
/// when the tempo range spans at least 2 bpm.
std::string tempo_text(const Analysis& analysis);

/// The line shown after the outputs are written: MIDI name, note count, key,
/// tempo and the analysis time, with its line break.
std::string summary_line(const std::filesystem::path& midi_path, const Analysis& analysis,
                         float analysis_seconds);

}  // namespace tonewright
