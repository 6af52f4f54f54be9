#pragma once
/// Pitch detection for the precise mode: the partials of a frame are matched
/// against every candidate pitch, and the best candidate takes its partials
/// one at a time, each only as far as a smooth spectral envelope predicts.
/// A partial shared with a higher note therefore keeps what exceeds the
/// lower note's envelope, and a candidate an octave or a twelfth above a
/// sounding note is found only when its own partials are really there. A
/// candidate with a partial of its own that no found note explains also reads
/// a share of the partials it shares with them, and one with a clear
/// fundamental of its own a share of their fundamentals.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "pitch_search.hpp"
#include "precise/spectral_peaks.hpp"

namespace tonewright {

inline constexpr std::size_t precise_harmonics = 16;

/// One candidate pitch with its harmonic frequencies and weights.
struct PreciseCandidate {
    std::uint8_t pitch = 0;
    std::uint8_t harmonics = 0;                        ///< partials below the top of the search
    std::array<float, precise_harmonics> frequency{};  ///< Hz of partial h + 1
    std::array<float, precise_harmonics> weight{};
};

/// The tables and work buffers of the precise search, built once per
/// analysis; each worker thread searches with a copy of its own.
struct PrecisePitchSearch {
    PeakPicker picker;
    std::vector<PreciseCandidate> candidates;  ///< ascending pitch
    // Per frame: the peaks, what is left of their amplitudes,
    // and for each candidate and partial the peak it matches (-1: none).
    std::vector<SpectralPeak> peaks;
    std::vector<float> residual;      ///< what the found notes' envelopes leave
    std::vector<float> shared;        ///< the same, each note taking at most a share of a partial
    std::vector<float> shared_below;  ///< the same, of its fundamental too
    std::vector<std::int32_t> match;
    std::vector<float> closeness;  ///< of each match: 1 on the harmonic, 0 at the tolerance
    std::vector<std::uint32_t> first_peak;     ///< per bin: the first peak at or above it
    std::vector<std::uint32_t> readers_begin;  ///< per peak: where its readers start
    std::vector<std::uint32_t> readers;        ///< candidates, grouped by the peak they read
    std::vector<std::uint32_t> readers_fill;   ///< work buffer while the readers are grouped
    std::vector<float> score;                  ///< each candidate's salience, while not stale
    std::vector<std::uint8_t> lone;            ///< its evidence is a single partial
    std::vector<std::uint8_t> stale;           ///< the salience must be computed again
    std::vector<std::uint8_t> taken;           ///< candidates already found in this frame
    std::vector<std::uint8_t> touched;         ///< per peak: a found note has taken from it
    std::vector<std::uint8_t> untouched;       ///< per candidate: its partials on no such peak
    /// Per candidate: its fundamental is a clear peak of its own.
    std::vector<std::uint8_t> clear_fundamental;
};

/// The search for spectra of bins 0..`top` at `bin_width` Hz per bin, up to
/// `nyquist`, over the pitches `min_pitch`..`max_pitch`.
PrecisePitchSearch make_precise_pitch_search(std::size_t top, float bin_width, float nyquist,
                                             std::uint8_t min_pitch, std::uint8_t max_pitch);

/// Up to `max_pitches` pitches of one magnitude spectrum (bins 0..M), in the
/// order found. `strength` is the pitch's salience in compressed amplitude
/// units, comparable across the frames of one clip (not relative to the
/// frame's first pitch).
std::vector<FramePitch> detect_pitches_precise(PrecisePitchSearch& search,
                                               std::span<const float> magnitudes,
                                               std::uint32_t max_pitches);

}  // namespace tonewright
