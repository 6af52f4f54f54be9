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

/// Every setting the core reads. The front end fills it once per run; the core
/// never writes it and accepts every value (it re-clamps what it must).
struct TranscribeOptions {
    std::optional<std::uint32_t> poly;  ///< pitches per frame, 1..16 when present
    std::optional<float> bpm;           ///< forced tempo in beats per minute, 20..400
    std::optional<float> min_note;      ///< shortest note kept, seconds (>= 0.01)
    float sensitivity = 0.5f;           ///< onset sensitivity, 0..1
    std::int32_t transpose = 0;         ///< semitones, -24..24
    bool quantize = true;               ///< snap starts and durations to a 1/16 grid
    bool split = true;                  ///< left-hand and right-hand tracks
    bool snap_to_key = false;           ///< move out-of-key notes onto the scale
    bool precise = false;               ///< the slower, more accurate transcription
    Instrument instrument = Instrument::Piano;
};

/// Fixed constants of one instrument.
struct InstrumentPreset {
    std::uint8_t min_pitch;    ///< lowest candidate MIDI pitch (inclusive)
    std::uint8_t max_pitch;    ///< highest candidate MIDI pitch (inclusive)
    std::uint8_t default_poly; ///< pitches per frame when `poly` is absent
    float default_min_note;    ///< seconds, when `min_note` is absent
    std::uint8_t program;      ///< General MIDI program, 0-based
};

/// The preset row of an instrument; a value outside 0..6 reads as Piano.
InstrumentPreset instrument_preset(Instrument instrument);

/// Pitches searched per frame: `poly` clamped to 1..16, else the preset default.
std::uint32_t effective_poly(const TranscribeOptions& options, const InstrumentPreset& preset);

/// Shortest note kept, seconds: `min_note` when given (even if shorter), else the preset default.
float effective_min_note(const TranscribeOptions& options, const InstrumentPreset& preset);

/// `sensitivity` clamped to 0..1 (NaN reads as 0).
float effective_sensitivity(const TranscribeOptions& options);

}  // namespace tonewright
