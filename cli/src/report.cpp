#include "report.hpp"

#include <cmath>

#include "path_text.hpp"
#include "tonewright/fixed_text.hpp"
#include "tonewright/key_names.hpp"

namespace tonewright {
namespace {

/// Below this confidence the tracked tempo is marked as a guess.
constexpr float guess_confidence = 0.15f;

/// A tempo range at least this wide (in bpm) is shown as a range.
constexpr float tempo_range_span = 2.0f;

}  // namespace

std::string duration_text(float seconds) {
    // The minutes stay a whole float and are printed with no decimals, so no
    // conversion to an integer is needed. Negative or NaN lengths count as
    // zero minutes.
    float minutes = std::floor(seconds / 60.0f);
    if (!(minutes > 0.0f)) minutes = 0.0f;
    const float rest = seconds - minutes * 60.0f;
    std::string rest_text = format_fixed(rest, 1);
    // Seconds just below a whole minute round up to "60.0"; carry them into the
    // minutes so that 59.96 s reads 1:00.0, not 0:60.0.
    if (rest_text == "60.0") {
        minutes += 1.0f;
        rest_text = "00.0";
    }
    if (rest_text.size() < 4) rest_text.insert(0, 4 - rest_text.size(), '0');
    return format_fixed(minutes, 0) + ":" + rest_text;
}

std::string information_line(const std::filesystem::path& input, std::size_t sample_count,
                             std::uint32_t sample_rate) {
    const float duration = static_cast<float>(sample_count) / static_cast<float>(sample_rate);
    const float kilohertz = static_cast<float>(sample_rate) / 1000.0f;
    return "  " + display_name(input).value_or("input") + "  " + duration_text(duration) + "  " +
           format_fixed(kilohertz, 1) + " kHz\n";
}

std::string tempo_text(const Analysis& analysis) {
    // A NaN difference fails the comparison and falls back to the single value.
    if (analysis.bpmMax - analysis.bpmMin >= tempo_range_span) {
        const std::size_t changes = analysis.tempo.empty() ? 0 : analysis.tempo.size() - 1;
        return format_fixed(analysis.bpmMin, 0) + "-" + format_fixed(analysis.bpmMax, 0) +
               " bpm, " + std::to_string(changes) + (changes == 1 ? " change" : " changes");
    }
    return format_fixed(analysis.bpm, 0) + " bpm";
}

std::string summary_line(const std::filesystem::path& midi_path, const Analysis& analysis,
                         float analysis_seconds) {
    // NaN is not below the threshold, so it is never marked.
    const bool guessed = analysis.bpmConfidence < guess_confidence;
    return "  -> " + display_name(midi_path).value_or("output.mid") + "  " +
           std::to_string(analysis.notes.size()) + " notes, " +
           key_text(analysis.tonic, analysis.major) + ", " + tempo_text(analysis) +
           (guessed ? ", guessed" : "") + "  (" + format_fixed(analysis_seconds, 2) + "s)\n";
}

}  // namespace tonewright
