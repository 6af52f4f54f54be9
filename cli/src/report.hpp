#pragma once
/// The console wording of a conversion: the line shown before the analysis
/// and the summary shown after the outputs are written.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "tonewright/records.hpp"

namespace tonewright {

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
