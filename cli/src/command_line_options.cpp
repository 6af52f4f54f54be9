#include "command_line_options.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>
#include <utility>

#include "ascii.hpp"
#include "file_access.hpp"
#include "file_names.hpp"
#include "path_text.hpp"
#include "program.hpp"

namespace tonewright {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

/// Number of ASCII digits at the start of `text`.
std::size_t count_digits(std::string_view text) {
    std::size_t n = 0;
    while (n < text.size() && is_digit(text[n])) ++n;
    return n;
}

/// An optional "+" then one or more digits, fitting in 32 bits.
std::optional<std::uint32_t> parse_unsigned(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || count_digits(text) != text.size()) return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

/// An optional "+" or "-" then one or more digits, fitting in a signed 32-bit integer.
std::optional<std::int32_t> parse_signed(std::string_view text) {
    // from_chars takes a minus sign but not a plus sign.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return std::nullopt;
    }
    const std::string_view digits = (!text.empty() && text.front() == '-') ? text.substr(1) : text;
    if (digits.empty() || count_digits(digits) != digits.size()) return std::nullopt;
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

/// A decimal number: an optional sign, then digits with an optional point and
/// fraction (at least one digit in all) and an optional exponent, or one of the
/// words inf, infinity, nan in any letter case. Converted to the nearest float;
/// values too large for a float become infinite, values too small become zero.
std::optional<float> parse_decimal(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (equals_ignoring_ascii_case(text, "inf") || equals_ignoring_ascii_case(text, "infinity")) {
        return negative ? -std::numeric_limits<float>::infinity()
                        : std::numeric_limits<float>::infinity();
    }
    if (equals_ignoring_ascii_case(text, "nan")) return std::numeric_limits<float>::quiet_NaN();

    std::string_view rest = text;
    const std::string_view integer_part = rest.substr(0, count_digits(rest));
    rest.remove_prefix(integer_part.size());
    std::string_view fraction_part;
    if (!rest.empty() && rest.front() == '.') {
        rest.remove_prefix(1);
        fraction_part = rest.substr(0, count_digits(rest));
        rest.remove_prefix(fraction_part.size());
    }
    if (integer_part.empty() && fraction_part.empty()) return std::nullopt;
    std::string_view exponent_part;  // sign and digits, without the letter
    if (!rest.empty() && (rest.front() == 'e' || rest.front() == 'E')) {
        rest.remove_prefix(1);
        const std::size_t sign = (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) ? 1 : 0;
        const std::size_t digits = count_digits(rest.substr(sign));
        if (digits == 0) return std::nullopt;
        exponent_part = rest.substr(0, sign + digits);
        rest.remove_prefix(sign + digits);
    }
    if (!rest.empty()) return std::nullopt;

    // The grammar is checked; from_chars only converts. It takes no plus sign,
    // so the text is rebuilt without one.
    std::string canonical;
    if (negative) canonical += '-';
    canonical += text;
    float value = 0.0f;
    const auto [end, error] =
        std::from_chars(canonical.data(), canonical.data() + canonical.size(), value);
    if (end != canonical.data() + canonical.size()) return std::nullopt;
    if (error == std::errc::result_out_of_range) {
        // The value is not zero and rounds to infinity or to zero: tell which by
        // the decimal position of its first significant digit.
        std::int64_t position = 0;
        const std::size_t first_significant = integer_part.find_first_not_of('0');
        if (first_significant != std::string_view::npos) {
            position = static_cast<std::int64_t>(integer_part.size() - first_significant) - 1;
        } else {
            const std::size_t first = fraction_part.find_first_not_of('0');
            position = -static_cast<std::int64_t>(first == std::string_view::npos ? 0 : first) - 1;
        }
        std::int64_t exponent = 0;
        const bool exponent_negative = !exponent_part.empty() && exponent_part.front() == '-';
        for (char c : exponent_part) {
            if (!is_digit(c)) continue;
            // Saturate far beyond any float exponent; only the side of 1 matters.
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (c - '0');
        }
        if (exponent_negative) exponent = -exponent;
        const float magnitude =
            position + exponent >= 0 ? std::numeric_limits<float>::infinity() : 0.0f;
        return negative ? -magnitude : magnitude;
    }
    if (error != std::errc()) return std::nullopt;
    return value;
}

/// A decimal number clamped to `range`. NaN would pass through the clamp, so
/// it is refused like any text that is not a number.
std::optional<float> parse_clamped_decimal(std::string_view text, OptionRange<float> range) {
    const std::optional<float> number = parse_decimal(text);
    if (!number || std::isnan(*number)) return std::nullopt;
    return range.clamped(*number);
}

struct InstrumentName {
    std::string_view name;
    Instrument instrument;
};

constexpr std::array<InstrumentName, 13> instrument_names = {{
    {"guitar", Instrument::Guitar},
    {"bass", Instrument::Bass},
    {"bass guitar", Instrument::Bass},
    {"vocals", Instrument::Vocals},
    {"vocal", Instrument::Vocals},
    {"voice", Instrument::Vocals},
    {"flute", Instrument::Flute},
    {"woodwind", Instrument::Flute},
    {"strings", Instrument::Strings},
    {"violin", Instrument::Strings},
    {"multi", Instrument::Multi},
    {"band", Instrument::Multi},
    {"mix", Instrument::Multi},
}};

/// The options that take the next argument as their value.
enum class ValueOption { out, instrument, bpm, poly, sensitivity, transpose, min_note };

struct ValueOptionName {
    std::string_view short_name;  // empty when there is none
    std::string_view long_name;
    ValueOption option;
};

constexpr std::array<ValueOptionName, 7> value_options = {{
    {"-o", "--out", ValueOption::out},
    {"-i", "--instrument", ValueOption::instrument},
    {"-b", "--bpm", ValueOption::bpm},
    {"-p", "--poly", ValueOption::poly},
    {"-s", "--sensitivity", ValueOption::sensitivity},
    {"", "--transpose", ValueOption::transpose},
    {"", "--min-note", ValueOption::min_note},
}};

/// Stores one option value; returns the usage message when it is not accepted.
std::optional<std::string> apply_value(ValueOption option, const std::string& value,
                                       RunSettings& settings) {
    TranscribeOptions& options = settings.options;
    switch (option) {
        case ValueOption::out:
            settings.out = path_from_text(value);
            return std::nullopt;
        case ValueOption::instrument:
            options.instrument = parse_instrument(value);
            return std::nullopt;
        case ValueOption::bpm: {
            const std::optional<float> bpm = parse_clamped_decimal(value, bpm_range);
            if (!bpm) return "bpm must be a number";
            options.bpm = *bpm;
            return std::nullopt;
        }
        case ValueOption::poly: {
            const std::optional<std::uint32_t> poly = parse_unsigned(value);
            if (!poly) return "poly must be a number";
            options.poly = poly_range.clamped(*poly);
            return std::nullopt;
        }
        case ValueOption::sensitivity: {
            const std::optional<float> sensitivity = parse_clamped_decimal(value, sensitivity_range);
            if (!sensitivity) return "sensitivity must be a number";
            options.sensitivity = *sensitivity;
            return std::nullopt;
        }
        case ValueOption::transpose: {
            const std::optional<std::int32_t> transpose = parse_signed(value);
            if (!transpose) return "transpose must be a number";
            options.transpose = transpose_range.clamped(*transpose);
            return std::nullopt;
        }
        case ValueOption::min_note: {
            const std::optional<float> milliseconds = parse_decimal(value);
            if (!milliseconds) return "min-note must be milliseconds";
            // fmax gives the other operand for NaN: a NaN quotient yields the floor.
            options.min_note = std::fmax(*milliseconds / 1000.0f, shortest_min_note);
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// A score path that would overwrite another file of the run. An audio
// file's name after --musicxml is most likely an input typed after the option
// (which takes it as its path), and the score would replace the recording.
std::optional<std::string> musicxml_path_problem(const RunSettings& settings) {
    if (!settings.musicxml) return std::nullopt;
    const std::filesystem::path& score = *settings.musicxml;
    if (const std::optional<std::string> extension = file_extension(score)) {
        if (is_supported_extension(*extension)) {
            return "--musicxml would write over the audio file " + path_text(score);
        }
    }
    if (settings.out) {
        const std::filesystem::path beside_midi = with_extension(*settings.out, "musicxml");
        if ((score.empty() ? beside_midi : score).lexically_normal() == settings.out->lexically_normal()) {
            return "--musicxml and --out name the same file";
        }
    }
    return std::nullopt;
}

/// True when the settings name one output file for every input: fine for one
/// input, but each answer of the interactive mode would overwrite it.
bool names_one_output_file(const RunSettings& settings) {
    return settings.out || (settings.json && !settings.json->empty()) ||
           (settings.musicxml && !settings.musicxml->empty());
}

/// The settings of a run whose arguments named no input file.
ParseResult without_input_files(RunSettings settings, bool interactive_asked,
                                WithoutInputs without_inputs) {
    if (interactive_asked) {
        if (settings.out) return UsageError{"--out only works with a single input"};
        if (settings.json && !settings.json->empty()) {
            return UsageError{"--json with a file name does not work with --interactive"};
        }
        if (settings.musicxml && !settings.musicxml->empty()) {
            return UsageError{"--musicxml with a file name does not work with --interactive"};
        }
        return InteractiveRun{std::move(settings)};
    }
    // A shortcut to the program with options, started with nothing dropped on
    // it, asks for paths with those settings. A file name after --json or -o
    // was most likely a file dropped on such a shortcut, not a wish to send
    // every answer's output to it: that stays a usage error.
    if (without_inputs == WithoutInputs::ask_for_paths && !names_one_output_file(settings)) {
        return InteractiveRun{std::move(settings)};
    }
    return UsageError{"no input files"};
}

}  // namespace

ParseResult parse_args(const std::vector<std::string>& args, WithoutInputs without_inputs) {
    RunSettings settings;
    bool interactive_asked = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "-h" || arg == "--help") return ShowHelp{};
        if (arg == "-V" || arg == "--version") return ShowVersion{};
        if (arg == "-q" || arg == "--quiet") {
            settings.quiet = true;
            continue;
        }
        if (arg == "--no-quantize") {
            settings.options.quantize = false;
            continue;
        }
        if (arg == "--no-split") {
            settings.options.split = false;
            continue;
        }
        if (arg == "--snap-to-key") {
            settings.options.snap_to_key = true;
            continue;
        }
        if (arg == "--precise") {
            settings.options.precise = true;
            continue;
        }
        if (arg == "--interactive") {
            interactive_asked = true;
            continue;
        }
        if (arg == "--json" || arg == "--musicxml") {
            // The next argument is the file's path unless it looks like an
            // option; an empty path means "beside the input".
            std::filesystem::path path;
            if (i + 1 < args.size() && !args[i + 1].starts_with('-')) {
                path = path_from_text(args[++i]);
            }
            (arg == "--json" ? settings.json : settings.musicxml) = std::move(path);
            continue;
        }
        const ValueOptionName* value_option = nullptr;
        for (const ValueOptionName& candidate : value_options) {
            if (arg == candidate.long_name || (!candidate.short_name.empty() && arg == candidate.short_name)) {
                value_option = &candidate;
            }
        }
        if (value_option != nullptr) {
            if (i + 1 >= args.size()) {
                return UsageError{std::string(value_option->long_name) + " needs a value"};
            }
            if (auto message = apply_value(value_option->option, args[++i], settings)) {
                return UsageError{std::move(*message)};
            }
            continue;
        }
        if (arg.size() >= 2 && arg.front() == '-') {
            // A file or folder that happens to start with a dash is still an input.
            if (query_path(path_from_text(arg)) == PathKind::missing) {
                return UsageError{"unknown option " + printable_text(arg)};
            }
        }
        settings.inputs.push_back(path_from_text(arg));
    }
    if (interactive_asked && !settings.inputs.empty()) {
        return UsageError{"--interactive takes no input files"};
    }
    if (settings.inputs.empty()) {
        return without_input_files(std::move(settings), interactive_asked, without_inputs);
    }
    if (!out_fits(settings, settings.inputs.size())) {
        return UsageError{"--out only works with a single input"};
    }
    if (!musicxml_fits(settings, settings.inputs.size())) {
        return UsageError{"--musicxml with a file name only works with a single input"};
    }
    if (auto message = musicxml_path_problem(settings)) return UsageError{std::move(*message)};
    return settings;
}

Instrument parse_instrument(std::string_view name) {
    const std::string key = ascii_lowered(trim_white_space(name));
    for (const InstrumentName& entry : instrument_names) {
        if (entry.name == key) return entry.instrument;
    }
    return Instrument::Piano;
}

std::string help_text() {
    std::string text = program_title();
    text += " - audio to MIDI, offline, no model, no tokens.\n";
    text +=
        "\n"
        "USAGE\n"
        "Tonewright.exe <audio | folder> [more ...] [options]\n"
        "\n"
        "Reads .mp3 .wav .flac .m4a .aac .ogg and writes a .mid beside each one.\n"
        "Drop files or a folder on the exe in Explorer and it does the same thing.\n"
        "Double-click it with nothing attached and it waits for a path instead of\n"
        "closing.\n"
        "\n"
        "OPTIONS\n"
        "-o, --out <file>       output path; only valid with a single input\n"
        "-i, --instrument <n>   piano (default), guitar, bass, vocals, flute, strings, multi\n"
        "-b, --bpm <n>          force the tempo instead of tracking it\n"
        "-p, --poly <n>         max simultaneous notes (1-16)\n"
        "-s, --sensitivity <n>  0..1, higher means fewer but stronger notes (0.5)\n"
        "--transpose <n>    semitones, -24..24\n"
        "--min-note <ms>    shortest note to keep (instrument dependent)\n"
        "--no-quantize      keep the raw timings\n"
        "--no-split         one track instead of left/right hand\n"
        "--snap-to-key      pull out-of-key notes onto the detected scale\n"
        "--precise          slower, more accurate notes\n"
        "--json [file]      also write the analysis as JSON\n"
        "--musicxml [file]  also write the notes as sheet music (MusicXML)\n"
        "--interactive      keep asking for files until an empty line\n"
        "-q, --quiet            only errors\n"
        "-h, --help             this text\n"
        "-V, --version          version\n"
        "\n"
        "EXAMPLES\n"
        "Tonewright.exe take.mp3\n"
        "Tonewright.exe demo.mp3 strings.flac --instrument guitar --json\n"
        "Tonewright.exe D:\\albums\\rough-mixes\\\n"
        "\n";
    return text;
}

std::string version_line() { return program_title() + "\n"; }

}  // namespace tonewright
