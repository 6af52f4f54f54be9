/*
 * Builds the JSON by appending to one string from left to right, so the order of the statements is
 * the member order. Numbers pass through three helpers, for integers, fixed decimals and whole
 * milliseconds. The key text is the only string value, and it is written without escaping.
 */
#include "tonewright/analysis_json.hpp"

#include <charconv>
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>

#include "numeric.hpp"
#include "tonewright/key_names.hpp"

namespace tonewright {
namespace {

template <std::integral T>
void append_integer(std::string& out, T value) {
    char buffer[24];  // enough for any 64-bit value with its sign
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars writes no terminating zero; result.ptr marks the end of the digits.
    out.append(buffer, result.ptr);
}

// Two or three decimals, ties to even, from the float's exact value.
void append_fixed(std::string& out, float value, int decimals) {
    out += format_fixed(value, decimals);
}

// Seconds as whole milliseconds: the product is taken in float, then rounded
// halves away from zero.
void append_milliseconds(std::string& out, float seconds) {
    // For example, 0.0625 s is exactly 62.5 and becomes 63, where ties to even would give 62.
    append_integer(out, round_saturating<std::int64_t>(seconds * 1000.0f));
}

}  // namespace

std::string write_analysis_json(const Analysis& analysis) {
    std::string out;
    // A size estimate only; the string still grows when long tempo or beat lists need more.
    out.reserve(26 * analysis.notes.size() + 256);

    out += "{\"bpm\":";
    append_fixed(out, analysis.bpm, 2);
    out += ",\"bpmMin\":";
    append_fixed(out, analysis.bpmMin, 2);
    out += ",\"bpmMax\":";
    append_fixed(out, analysis.bpmMax, 2);
    out += ",\"beatPhase\":";
    append_fixed(out, analysis.beatPhase, 3);

    out += ",\"tempo\":[";
    for (std::size_t i = 0; i < analysis.tempo.size(); ++i) {
        // The comma goes before every element but the first, so an empty list stays a valid [].
        if (i > 0) out += ',';
        out += '[';
        // Times inside the arrays are whole milliseconds, while beatPhase and duration are seconds
        // with three decimals.
        append_milliseconds(out, analysis.tempo[i].time);
        out += ',';
        append_fixed(out, analysis.tempo[i].bpm, 2);
        out += ']';
    }
    out += ']';

    out += ",\"beats\":[";
    for (std::size_t i = 0; i < analysis.beats.size(); ++i) {
        if (i > 0) out += ',';
        append_milliseconds(out, analysis.beats[i]);
    }
    out += ']';

    out += ",\"bpmConfidence\":";
    append_fixed(out, analysis.bpmConfidence, 3);
    out += ",\"key\":\"";
    out += key_text(analysis.tonic, analysis.major);
    out += '"';
    out += ",\"tonic\":";
    // tonic is an 8-bit integer: appended directly with += it would become a raw character instead
    // of digits.
    append_integer(out, analysis.tonic);
    out += ",\"major\":";
    out += analysis.major ? "true" : "false";
    out += ",\"duration\":";
    append_fixed(out, analysis.duration, 3);
    out += ",\"frames\":";
    append_integer(out, analysis.frames);

    // Each note: pitch, start and duration in milliseconds, velocity.
    out += ",\"notes\":[";
    for (std::size_t i = 0; i < analysis.notes.size(); ++i) {
        // Pitch 60 at 1.5 s for 0.25 s with velocity 90 becomes [60,1500,250,90].
        const Note& note = analysis.notes[i];
        if (i > 0) out += ',';
        out += '[';
        append_integer(out, note.pitch);
        out += ',';
        append_milliseconds(out, note.start);
        out += ',';
        append_milliseconds(out, note.duration);
        out += ',';
        append_integer(out, note.velocity);
        out += ']';
    }
    out += "]}";
    return out;
}

}  // namespace tonewright
