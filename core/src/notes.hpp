#pragma once
/// Note detection: frame pitch lists to notes with onsets, durations and velocities.

#include <cstdint>
#include <span>
#include <vector>

#include "spectral_frames.hpp"
#include "tonewright/records.hpp"

namespace tonewright {

/// The notes of a clip, sorted by start then pitch. `min_note_seconds` is the
/// effective minimum note length; `sensitivity` is the onset sensitivity (0..1).
/// Never fails; no frames give no notes. Reads the frames and changes nothing.
std::vector<Note> build_notes(const SpectralFrames& frames, float min_note_seconds,
                              float sensitivity);

// The steps of build_notes, in the order it runs them. They are declared here so
// that each can be checked on its own; nothing outside this stage calls them.

/// Shortest note in frames: the length in seconds over the hop, rounded halves
/// away from zero (saturating), and at least 2, so a pitch seen in a single frame
/// never becomes a note.
std::uint32_t min_frames(float min_note_seconds, float hop_seconds);

/// One flag per frame (1 = onset) where the normalised flux peaks clearly above
/// the mean of the 16 frames before it. `sensitivity` is clamped to 0..1 (NaN reads
/// as 0); a higher value admits more onsets. Onsets are at least 3 frames apart and
/// never on the first two or the last two frames; fewer than 5 frames give none.
std::vector<std::uint8_t> detect_onsets(std::span<const FrameLevels> frames, float sensitivity);

/// Links the pitch lists of the frames into notes, splitting a held pitch at a
/// strong re-attack on an onset frame. Notes shorter than `min_length_frames` are
/// dropped. The notes come in the order they end (or are split), with start and
/// duration on the frame grid and a provisional velocity from their peak strength.
/// `onsets` holds one flag per frame as made by detect_onsets.
std::vector<Note> track_notes(const SpectralFrames& frames, std::span<const std::uint8_t> onsets,
                              std::uint32_t min_length_frames);

/// Moves every note start onto the nearest onset time no more than 4 hops away
/// (of equally near onsets the later one); the duration changes by the same signed
/// amount, but stays at least 0.02 s. Only the timing fields of `frames` are read.
void snap_to_onsets(std::vector<Note>& notes, std::span<const std::uint8_t> onsets,
                    const SpectralFrames& frames);

/// Velocities 42..127 from the loudness of the frame where each note starts,
/// relative to the quietest and loudest 5 % of the non-silent frames. Without any
/// frame of positive loudness the provisional velocities stay.
void assign_velocities(std::vector<Note>& notes, const SpectralFrames& frames);

/// Sorts the notes stably by start, then pitch, and folds each note into the
/// first earlier-kept note of the same pitch that starts less than 1.5 hops away:
/// that note keeps its start and takes the longer duration and the larger velocity.
/// The result is sorted by start, then pitch. Near-linear in the number of notes.
std::vector<Note> merge_duplicates(std::vector<Note> notes, float hop_seconds);

/// Drops every note that lies within another note a semitone away (20 ms of slack
/// at both ends), is at most 0.6 of its length and is no louder. A note counts as
/// the longer one even if it is dropped itself. The notes kept stay in their order;
/// any input order is accepted. Near-linear for notes of one pitch that overlap
/// little, as tracked notes do.
std::vector<Note> drop_semitone_ghosts(std::span<const Note> notes);

}  // namespace tonewright
