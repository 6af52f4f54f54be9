#pragma once
/// Pitch detection in one whitened spectrum: harmonic salience with iterative
/// cancellation, over tables built once per analysis.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tonewright {

/// One pitch found in an analysis frame.
struct FramePitch {
    std::uint8_t pitch;  ///< MIDI note number, never 0
    /// The pitch's salience, on the scale of the search that found it: the
    /// default search gives it relative to the frame's strongest pitch
    /// (0..1); the precise search gives it in compressed amplitude units,
    /// comparable across the frames of one clip (each note stage reads the
    /// scale of its own method).
    float strength;
};

inline constexpr std::size_t max_harmonics = 12;

// One pitch of the search with everything that depends only on the rate, the
// FFT size and the pitch: the bins its harmonics fall on, the weight sum and
// the bins its cancellation attenuates. The bins come from the very float
// expressions the search would evaluate, so using them is exact.
struct PitchCandidate {
    std::uint8_t pitch = 0;
    std::uint8_t harmonics = 0;  ///< H: harmonics summed, 0 when not a candidate
    float weight_sum = 0.0f;     ///< sequential sum of the weights of harmonics 1..H
    /// Kernel-sum slot of harmonic h + 1: its bin, or the zero slot when the
    /// harmonic lies below 1.5 bins or beyond bin M.
    std::array<std::uint32_t, max_harmonics> slot{};
    std::uint32_t third_slot = 0;  ///< slot of 3f for the octave check, also when H < 3
    std::uint8_t cancelled = 0;    ///< harmonics attenuated before one falls beyond bin M
    std::array<std::uint32_t, max_harmonics> cancel_bin{};
};

// Four candidates laid out lane by lane. Lane t of `slot[h]` is the kernel-sum
// slot of harmonic h + 1 of candidate t, or the zero slot from harmonic H + 1
// on: such a harmonic adds weight * 0 = +0 to a weighted sum that starts at +0
// and so can never be -0, which leaves every value, infinities and NaN
// included, as the candidate's own H terms made it.
struct CandidateGroup {
    std::array<std::array<std::uint32_t, 4>, max_harmonics> slot{};
    std::array<std::uint32_t, 4> fundamental{};  ///< slot of f
    std::array<std::uint32_t, 4> second{};       ///< slot of 2f
    std::array<std::uint32_t, 4> third{};        ///< slot of 3f
    std::array<float, 4> weight_sum{};           ///< 1 for a lane that never scores
};

/// The tables of the pitch search for one sample rate, FFT size and pitch
/// range, and the work buffers of one frame's search. Built once per analysis;
/// each worker thread searches with a copy of its own.
struct PitchSearch {
    std::size_t top = 0;  ///< M, the last bin
    std::vector<PitchCandidate> candidates;  ///< pitches tried, ascending, below 0.95 Y
    std::array<float, max_harmonics> cancel_factor{};
    /// Kernel sum K at every bin 0..M of the current spectrum, plus the zero
    /// slot M + 1 that stands for K = 0.
    std::vector<float> kernel_sums;

    /// For every bin k, the candidates whose salience reads K at k:
    /// users[users_begin[k]] up to users[users_begin[k + 1]].
    std::vector<std::uint32_t> users_begin;
    std::vector<std::uint16_t> users;

    /// The candidates again, four to a group, for scoring side by side; the
    /// last group is padded with candidates that always score 0.
    std::vector<CandidateGroup> groups;

    /// Salience of every candidate after the octave check, for the current
    /// spectrum (a value that is not above 0 is never chosen), and whether it
    /// must be recomputed because a kernel sum it reads has changed. Both are
    /// padded to whole groups.
    std::vector<float> score;
    std::vector<std::uint8_t> stale;
};

/// The search for spectra of bins 0..`top` (M) with `bin_width` = rate / N and
/// `nyquist` = rate / 2 (a rate above 0), trying `min_pitch`..`max_pitch`.
PitchSearch make_pitch_search(std::size_t top, float bin_width, float nyquist,
                              std::uint8_t min_pitch, std::uint8_t max_pitch);

/// Finds up to `max_pitches` pitches in one whitened spectrum (bins 0..M of
/// the search), strongest first. Attenuates `whitened` in place around the
/// harmonics of the pitches found; its content afterwards is not meant for
/// further use.
std::vector<FramePitch> detect_pitches(PitchSearch& search, std::span<float> whitened,
                                       std::uint32_t max_pitches);

}  // namespace tonewright
