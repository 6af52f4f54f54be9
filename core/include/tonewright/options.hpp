#pragma once
/// The settings of one transcription and the per-instrument constants they select.

#include <cstdint>
#include <optional>

namespace tonewright {

/// The instrument being transcribed; stored in 8 bits, values 0 to 6.
enum class Instrument : std::uint8_t {
    Piano = 0,
    Guitar = 1,
    Bass = 2,
    Vocals = 3,
    Flute = 4,
    Strings = 5,
    Multi = 6,
};

/// The values a setting may take, both ends included.
template <typename T>
struct OptionRange {
    T lowest;
    T highest;

    /// False for a value outside the range, and for a float that is not a number.
    constexpr bool contains(T value) const { return value >= lowest && value <= highest; }

    /// A value below the range raised to its lowest, one above lowered to its
    /// highest; a float that is not a number stays one.
    constexpr T clamped(T value) const {
        if (value < lowest) return lowest;
        if (value > highest) return highest;
        return value;
    }
};

/// Forced tempo in beats per minute; every tempo point the core reports lies in it too.
inline constexpr OptionRange<float> bpm_range{20.0f, 400.0f};
/// Pitches searched per frame.
inline constexpr OptionRange<std::uint32_t> poly_range{1, 16};
/// Onset sensitivity.
inline constexpr OptionRange<float> sensitivity_range{0.0f, 1.0f};
/// Transposition in semitones: two octaves either way.
inline constexpr OptionRange<std::int32_t> transpose_range{-24, 24};
/// The shortest note a user may ask to keep, seconds: about one analysis hop
/// (11.6 ms at 44.1 kHz), and no shorter note can show in the frames.
inline constexpr float shortest_min_note = 0.01f;
/// Threads of one analysis at most. A thread holds some 300 KB of tables and
/// buffers; a count beyond this (a typing slip in a setting) would only spend
/// memory and thread starts.
inline constexpr std::uint32_t max_threads = 256;

/// Every setting the core reads. The front end fills it once per run; the core
/// never writes it and accepts every value (it re-clamps what it must).
struct TranscribeOptions {
    std::optional<std::uint32_t> poly;  ///< pitches per frame, in poly_range when present
    std::optional<float> bpm;           ///< forced tempo in beats per minute, in bpm_range
    std::optional<float> min_note;      ///< shortest note kept, seconds (>= shortest_min_note)
    float sensitivity = 0.5f;           ///< onset sensitivity, in sensitivity_range
    std::int32_t transpose = 0;         ///< semitones, in transpose_range
    bool quantize = true;               ///< snap starts and durations to a 1/16 grid
    bool split = true;                  ///< left-hand and right-hand tracks
    bool snap_to_key = false;           ///< move out-of-key notes onto the scale
    bool precise = false;               ///< the slower, more accurate transcription
    Instrument instrument = Instrument::Piano;

    friend bool operator==(const TranscribeOptions&, const TranscribeOptions&) = default;
};

/// Fixed constants of one instrument.
struct InstrumentPreset {
    std::uint8_t min_pitch;    ///< lowest candidate MIDI pitch (inclusive)
    std::uint8_t max_pitch;    ///< highest candidate MIDI pitch (inclusive)
    std::uint8_t default_poly; ///< pitches per frame when `poly` is absent
    float default_min_note;    ///< seconds, when `min_note` is absent
    std::uint8_t program;      ///< General MIDI program, 0-based

    friend bool operator==(const InstrumentPreset&, const InstrumentPreset&) = default;
};

/// The preset row of an instrument; a value outside 0..6 reads as Piano.
InstrumentPreset instrument_preset(Instrument instrument);

/// Pitches searched per frame: `poly` clamped to poly_range, else the preset default.
std::uint32_t effective_poly(const TranscribeOptions& options, const InstrumentPreset& preset);

/// Shortest note kept, seconds: `min_note` when given (even if shorter), else the preset default.
float effective_min_note(const TranscribeOptions& options, const InstrumentPreset& preset);

/// `sensitivity` clamped to sensitivity_range (NaN reads as 0).
float effective_sensitivity(const TranscribeOptions& options);

}  // namespace tonewright
