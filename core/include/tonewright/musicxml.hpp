#pragma once
/// The transcription as sheet music: a MusicXML score that notation programs
/// open and engrave.

#include <string>
#include <string_view>

#include "tonewright/options.hpp"
#include "tonewright/records.hpp"

namespace tonewright {

/// The analysis as an uncompressed MusicXML 4.0 score (score-partwise, UTF-8
/// text). One part: a piano part with a treble and a bass staff when the MIDI
/// file splits the hands (`split` on, instrument not Bass), otherwise one staff
/// whose clef suits the notes' range. It holds the key signature of the
/// detected key, 4/4 time, a tempo mark at each point of the tempo map and a
/// dynamic mark where the loudness changes clearly. Note times come from the
/// MIDI file's ticks snapped to the sixteenth grid, so the score has a grid
/// even for notes that were not quantised. `title` (UTF-8) names the work;
/// characters XML cannot carry are replaced.
///
/// A score holds at most 10,000 bars (over five hours at 120 bpm): notes
/// beyond are left out, and notes reaching past the end are cut there.
///
/// Pure: no I/O, nothing kept between calls, never fails. Identical inputs
/// give identical bytes on every platform. No notes give one bar of rest.
std::string write_musicxml(const Analysis& analysis, Instrument instrument, bool split,
                           std::string_view title);

}  // namespace tonewright
