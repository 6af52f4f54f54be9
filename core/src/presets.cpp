/*
 * Looks up an instrument's row in a constant table and settles the caller's options, with the
 * preset supplying polyphony and lowest note where none was given.
 */
#include <array>
#include <cmath>

#include "tonewright/options.hpp"

namespace tonewright {
namespace {

// Row order must match the numeric values of Instrument, which index this table directly.
constexpr std::array<InstrumentPreset, 7> presets = {{
    {21, 108, 8, 0.045f, 0},   // Piano: A0..C8
    {40, 92, 6, 0.040f, 24},   // Guitar: E2..G#6
    {28, 64, 3, 0.055f, 33},   // Bass: E1..E4
    {45, 88, 1, 0.080f, 53},   // Vocals: A2..E6
    {55, 100, 1, 0.070f, 73},  // Flute: G3..E7
    {36, 100, 4, 0.070f, 48},  // Strings: C2..E7
    {24, 108, 12, 0.045f, 0},  // Multi: C1..C8
}};

}  // namespace

InstrumentPreset instrument_preset(Instrument instrument) {
    const auto index = static_cast<std::size_t>(instrument);
    // A value outside the table, such as 7, gets row 0.
    return index < presets.size() ? presets[index] : presets[0];
}

std::uint32_t effective_poly(const TranscribeOptions& options, const InstrumentPreset& preset) {
    if (!options.poly) return preset.default_poly;
    return poly_range.clamped(*options.poly);
}

float effective_min_note(const TranscribeOptions& options, const InstrumentPreset& preset) {
    // Unlike the polyphony, a given lowest note is passed on unclamped.
    return options.min_note ? *options.min_note : preset.default_min_note;
}

float effective_sensitivity(const TranscribeOptions& options) {
    const float clamped = sensitivity_range.clamped(options.sensitivity);
    // A NaN still present after the clamp becomes the lowest sensitivity.
    return std::isnan(clamped) ? sensitivity_range.lowest : clamped;
}

}  // namespace tonewright
