#pragma once
/// The records that leave the analysis core: notes, tempo points, the analysis
/// result and the transcription (MIDI bytes plus analysis).

#include <cstdint>
#include <vector>

namespace tonewright {

/// One note of the transcription.
struct Note {
    float start;            ///< seconds from the start of the clip
    float duration;         ///< seconds
    std::uint8_t pitch;     ///< MIDI note number, 60 = middle C
    std::uint8_t velocity;  ///< MIDI velocity, 1..127

    friend bool operator==(const Note&, const Note&) = default;
};

/// One point of the tempo map: from `time` on, the tempo is `bpm`.
struct TempoPoint {
    float time;  ///< seconds
    float bpm;   ///< beats per minute

    friend bool operator==(const TempoPoint&, const TempoPoint&) = default;
};

/// The result of one analysis. Field names are the JSON member names.
struct Analysis {
    /// Representative tempo: the median of the tempo points by default; with
    /// `precise`, the tempo that holds longest in the tempo map.
    float bpm = 120.0f;
    float bpmMin = 120.0f;            ///< slowest tempo point
    float bpmMax = 120.0f;            ///< fastest tempo point
    float beatPhase = 0.0f;           ///< seconds: first beat, 0 when none or forced
    std::vector<TempoPoint> tempo;    ///< tempo map, first point at time 0
    std::vector<float> beats;         ///< beat times in seconds, increasing
    float bpmConfidence = 0.0f;       ///< 0..1, 1 with a forced tempo
    std::uint8_t tonic = 0;           ///< pitch class of the key, C = 0
    bool major = true;                ///< false = minor
    float duration = 0.0f;            ///< seconds: samples / max(rate, 1)
    std::uint64_t frames = 0;         ///< number of analysis frames
    std::vector<Note> notes;          ///< final notes, sorted by start then pitch
};

/// What `transcribe` returns: a complete Standard MIDI File and its analysis.
struct Transcription {
    std::vector<std::uint8_t> midi;
    Analysis analysis;
};

}  // namespace tonewright
