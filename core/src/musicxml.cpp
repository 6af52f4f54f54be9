#include "tonewright/musicxml.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "key_signature.hpp"
#include "midi.hpp"
#include "note_values.hpp"
#include "numeric.hpp"
#include "pitch_spelling.hpp"
#include "score_dynamics.hpp"
#include "score_voices.hpp"
#include "tonewright/fixed_text.hpp"
#include "xml_text.hpp"

namespace tonewright {
namespace {

constexpr std::uint32_t ticks_per_sixteenth = ticks_per_quarter / sixteenths_per_quarter;  // 120

// The longest score written: over five hours at 120 bpm, over an hour and a
// half at the fastest tempo tracked (400 bpm). A score grows with its bars
// times the pitches sounding in each (a tied note is written again in every
// bar), so a note list reaching the MIDI file's limit of some 23 hours could
// otherwise give a score of gigabytes. Notes from here on are left out, and
// notes reaching past it end here.
constexpr std::uint32_t max_bars = 10000;
constexpr std::uint32_t score_end = max_bars * sixteenths_per_bar;

// Voice numbers: 1 and 2 on the upper staff, 5 and 6 on the lower, as
// notation programs number the voices of a two-staff part.
constexpr std::array<std::array<int, 2>, 2> voice_numbers = {{{1, 2}, {5, 6}}};

struct PartName {
    std::string_view name;
    std::string_view abbreviation;
};

// Indexed by the Instrument's value.
constexpr std::array<PartName, 7> part_names = {{
    {"Piano", "Pno."},
    {"Guitar", "Gtr."},
    {"Bass", "Bs."},
    {"Voice", "V."},
    {"Flute", "Fl."},
    {"Strings", "Str."},
    {"Ensemble", "Ens."},
}};

// The treble clef an octave down reads as the treble clef and sounds an
// octave lower: the clef of the guitar and of tenor voices.
enum class Clef { treble, treble_octave_down, bass };

// The lowest average pitch each single-staff clef is chosen for.
constexpr std::uint8_t lowest_treble_average = 60;              // middle C
constexpr std::uint8_t lowest_treble_octave_down_average = 52;  // E3

struct Staff {
    std::vector<ScoreNote> notes;
    Clef clef;
    StaffVoices voices;
};

struct TempoMark {
    std::uint32_t position;  // sixteenths
    float bpm;
};

std::uint32_t sixteenth_of_tick(std::uint32_t tick) {
    return static_cast<std::uint32_t>((std::uint64_t{tick} + ticks_per_sixteenth / 2) /
                                      ticks_per_sixteenth);
}

// The notes where the MIDI file plays them, snapped to the nearest sixteenth,
// in time order, within the longest score. A note shorter than half a
// sixteenth still lasts one.
std::vector<ScoreNote> score_notes(std::span<const Note> notes, std::span<const TempoPoint> tempo) {
    std::vector<ScoreNote> result;
    result.reserve(notes.size());
    for (const Note& note : notes) {
        const NoteTicks ticks = note_ticks(note, tempo);
        const std::uint32_t start = sixteenth_of_tick(ticks.on);
        if (start >= score_end) continue;
        const std::uint32_t end =
            std::min(std::max(sixteenth_of_tick(ticks.off), start + 1), score_end);
        result.push_back({start, end, note.pitch, note.velocity});
    }
    // Sorted already when they come from a transcription; a caller's own list
    // may not be, and the voices are built in time order.
    std::stable_sort(result.begin(), result.end(), [](const ScoreNote& a, const ScoreNote& b) {
        return a.start != b.start ? a.start < b.start : a.pitch < b.pitch;
    });
    return result;
}

// The clef a single staff is read in most easily, from the notes' average
// pitch: treble from middle C up, treble an octave down from E3 (where the
// guitar's and the tenor's music lies), bass below.
Clef clef_for_range(std::span<const ScoreNote> notes) {
    std::uint64_t sum = 0;
    for (const ScoreNote& note : notes) sum += note.pitch;
    const auto average_at_least = [&](std::uint8_t pitch) {
        return sum >= std::uint64_t{pitch} * notes.size();
    };
    if (average_at_least(lowest_treble_average)) return Clef::treble;
    if (average_at_least(lowest_treble_octave_down_average)) return Clef::treble_octave_down;
    return Clef::bass;
}

std::vector<Staff> arrange_staves(std::span<const ScoreNote> notes, Instrument instrument,
                                  bool split) {
    std::vector<Staff> staves;
    if (splits_hands(instrument, split)) {
        Staff right{{}, Clef::treble, {}};
        Staff left{{}, Clef::bass, {}};
        for (const ScoreNote& note : notes) {
            (note.pitch < lowest_right_hand_pitch ? left : right).notes.push_back(note);
        }
        staves.push_back(std::move(right));
        staves.push_back(std::move(left));
    } else {
        staves.push_back({{notes.begin(), notes.end()}, clef_for_range(notes), {}});
    }
    for (Staff& staff : staves) staff.voices = assign_voices(staff.notes);
    return staves;
}

// A mark at each point of the tempo map; of several points on one sixteenth
// only the first is written, as the MIDI file keeps the first of one tick.
std::vector<TempoMark> tempo_marks(std::span<const TempoPoint> tempo) {
    std::vector<TempoMark> marks;
    for (const TempoPoint& point : tempo) {
        const std::uint32_t tick = std::min(seconds_to_ticks(point.time, tempo), max_event_tick);
        const std::uint32_t position = sixteenth_of_tick(tick);
        if (position >= score_end || (!marks.empty() && marks.back().position == position))
            continue;
        marks.push_back({position, std::min(max_nan_other(point.bpm, 1.0f), 1000.0f)});
    }
    return marks;
}

template <typename T>
void append_number(std::string& out, T value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void append_pitch(std::string& out, const SpelledPitch& pitch) {
    out += "<pitch><step>";
    out += pitch.step;
    out += "</step>";
    if (pitch.alter != 0) {
        out += "<alter>";
        append_number(out, int{pitch.alter});
        out += "</alter>";
    }
    out += "<octave>";
    append_number(out, int{pitch.octave});
    out += "</octave></pitch>";
}

// Writes the measures of one part, voice by voice.
class MeasureWriter {
  public:
    MeasureWriter(std::string& out, const std::vector<Staff>& staves, const KeySpelling& key)
        : out_(out), staves_(staves), key_(key), cursors_(staves.size()) {}

    // The notes and rests of bar `bar` in every voice that has something in
    // it, a backup to the bar's start between voices. The first voice of each
    // staff is always written, so rests fill every bar.
    void append_bar_contents(std::uint32_t bar) {
        bool first = true;
        for (std::size_t s = 0; s < staves_.size(); ++s) {
            const std::array<const std::vector<Chord>*, 2> voices = {&staves_[s].voices.first,
                                                                     &staves_[s].voices.second};
            for (std::size_t v = 0; v < 2; ++v) {
                if (v == 1 && !has_chord_in_bar(*voices[v], cursors_[s][v], bar)) continue;
                if (!first) out_ += "      <backup><duration>16</duration></backup>\n";
                first = false;
                append_voice(*voices[v], cursors_[s][v], bar, voice_numbers[s][v], staff_number(s));
            }
        }
    }

  private:
    // 0 when the part has one staff: the element is then left out.
    int staff_number(std::size_t s) const {
        return staves_.size() > 1 ? static_cast<int>(s) + 1 : 0;
    }

    static bool has_chord_in_bar(const std::vector<Chord>& chords, std::size_t cursor,
                                 std::uint32_t bar) {
        return cursor < chords.size() && chords[cursor].start < (bar + 1) * sixteenths_per_bar;
    }

    void append_voice(const std::vector<Chord>& chords, std::size_t& cursor, std::uint32_t bar,
                      int voice, int staff) {
        const std::uint32_t bar_start = bar * sixteenths_per_bar;
        const std::uint32_t bar_end = bar_start + sixteenths_per_bar;
        if (!has_chord_in_bar(chords, cursor, bar)) {
            append_note_start(nullptr, false);
            out_ += "<rest measure=\"yes\"/><duration>16</duration>";
            append_voice_and_staff(voice, staff);
            out_ += "</note>\n";
            return;
        }
        std::uint32_t position = bar_start;
        while (has_chord_in_bar(chords, cursor, bar)) {
            const Chord& chord = chords[cursor];
            const std::uint32_t from = std::max(chord.start, bar_start);
            const std::uint32_t to = std::min(chord.end, bar_end);
            append_rests(position - bar_start, from - bar_start, voice, staff);
            for (const NoteValue& value : bar_note_values(from - bar_start, to - bar_start)) {
                const bool tied_from_before = bar_start + value.start > chord.start;
                const bool tied_to_next = bar_start + value.start + value.length < chord.end;
                for (std::size_t p = 0; p < chord.pitches.size(); ++p) {
                    append_chord_note(chord.pitches[p], p > 0, value, voice, staff,
                                      tied_from_before, tied_to_next);
                }
            }
            position = to;
            if (chord.end > bar_end) break;  // it goes on in the next bar
            ++cursor;
        }
        append_rests(position - bar_start, sixteenths_per_bar, voice, staff);
    }

    // Rests of the first voice are shown; the second voice's are only there
    // to fill its time and are hidden, as engravers leave them out.
    void append_rests(std::uint32_t from, std::uint32_t to, int voice, int staff) {
        if (from >= to) return;
        const bool shown = voice == voice_numbers[0][0] || voice == voice_numbers[1][0];
        for (const NoteValue& value : bar_note_values(from, to)) {
            out_ += shown ? "      <note><rest/>" : "      <note print-object=\"no\"><rest/>";
            append_duration_and_value(value, voice, staff, false, false);
        }
    }

    void append_chord_note(std::uint8_t pitch, bool in_chord, const NoteValue& value, int voice,
                           int staff, bool tie_stop, bool tie_start) {
        const SpelledPitch spelled = spell_pitch(pitch, key_);
        append_note_start(&spelled, in_chord);
        append_duration_and_value(value, voice, staff, tie_stop, tie_start);
    }

    void append_note_start(const SpelledPitch* pitch, bool in_chord) {
        out_ += "      <note>";
        if (in_chord) out_ += "<chord/>";
        if (pitch != nullptr) append_pitch(out_, *pitch);
    }

    // Element order within a note is fixed by the format: duration, ties,
    // voice, type, dot, staff, notations.
    void append_duration_and_value(const NoteValue& value, int voice, int staff, bool tie_stop,
                                   bool tie_start) {
        out_ += "<duration>";
        append_number(out_, value.length);
        out_ += "</duration>";
        if (tie_stop) out_ += "<tie type=\"stop\"/>";
        if (tie_start) out_ += "<tie type=\"start\"/>";
        out_ += "<voice>";
        append_number(out_, voice);
        out_ += "</voice><type>";
        out_ += value.type;
        out_ += "</type>";
        if (value.dotted) out_ += "<dot/>";
        append_staff(staff);
        if (tie_stop || tie_start) {
            out_ += "<notations>";
            if (tie_stop) out_ += "<tied type=\"stop\"/>";
            if (tie_start) out_ += "<tied type=\"start\"/>";
            out_ += "</notations>";
        }
        out_ += "</note>\n";
    }

    void append_voice_and_staff(int voice, int staff) {
        out_ += "<voice>";
        append_number(out_, voice);
        out_ += "</voice>";
        append_staff(staff);
    }

    void append_staff(int staff) {
        if (staff == 0) return;
        out_ += "<staff>";
        append_number(out_, staff);
        out_ += "</staff>";
    }

    std::string& out_;
    const std::vector<Staff>& staves_;
    const KeySpelling& key_;
    std::vector<std::array<std::size_t, 2>> cursors_;  // the next chord of each voice
};

void append_header(std::string& out, std::string_view title) {
    out +=
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
        "<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 4.0 Partwise//EN\" "
        "\"http://www.musicxml.org/dtds/partwise.dtd\">\n"
        "<score-partwise version=\"4.0\">\n";
    if (!title.empty()) {
        out += "  <work>\n    <work-title>";
        append_xml_text(out, title);
        out += "</work-title>\n  </work>\n";
    }
    out +=
        "  <identification>\n"
        "    <encoding>\n"
        "      <software>Tonewright</software>\n"
        "    </encoding>\n"
        "  </identification>\n";
}

void append_part_list(std::string& out, Instrument instrument) {
    const auto index = static_cast<std::size_t>(instrument);
    const PartName& name = part_names[index < part_names.size() ? index : 0];
    out += "  <part-list>\n    <score-part id=\"P1\">\n      <part-name>";
    out += name.name;
    out += "</part-name>\n      <part-abbreviation>";
    out += name.abbreviation;
    out += "</part-abbreviation>\n      <score-instrument id=\"P1-I1\"><instrument-name>";
    out += name.name;
    out += "</instrument-name></score-instrument>\n";
    // General MIDI programs count from 1 here, from 0 in the MIDI file.
    out += "      <midi-instrument id=\"P1-I1\"><midi-program>";
    append_number(out, instrument_preset(instrument).program + 1);
    out += "</midi-program></midi-instrument>\n    </score-part>\n  </part-list>\n";
}

void append_attributes(std::string& out, const std::vector<Staff>& staves, std::uint8_t tonic,
                       bool major) {
    out += "      <attributes>\n        <divisions>";
    append_number(out, sixteenths_per_quarter);
    out += "</divisions>\n        <key><fifths>";
    append_number(out, int{key_signature_fifths(tonic, major)});
    out += "</fifths><mode>";
    out += major ? "major" : "minor";
    out += "</mode></key>\n        <time><beats>4</beats><beat-type>4</beat-type></time>\n";
    if (staves.size() > 1) out += "        <staves>2</staves>\n";
    for (std::size_t s = 0; s < staves.size(); ++s) {
        out += "        <clef";
        if (staves.size() > 1) {
            out += " number=\"";
            append_number(out, s + 1);
            out += '"';
        }
        switch (staves[s].clef) {
            case Clef::treble:
                out += "><sign>G</sign><line>2</line></clef>\n";
                break;
            case Clef::treble_octave_down:
                out +=
                    "><sign>G</sign><line>2</line><clef-octave-change>-1</clef-octave-change></"
                    "clef>\n";
                break;
            case Clef::bass:
                out += "><sign>F</sign><line>4</line></clef>\n";
                break;
        }
    }
    out += "      </attributes>\n";
}

void append_staff_of_direction(std::string& out, const std::vector<Staff>& staves) {
    if (staves.size() > 1) out += "<staff>1</staff>";
}

void append_dynamic(std::string& out, const DynamicMark& mark, const std::vector<Staff>& staves) {
    out += "      <direction placement=\"below\"><direction-type><dynamics><";
    out += mark.name;
    out += "/></dynamics></direction-type>";
    append_staff_of_direction(out, staves);
    out += "</direction>\n";
}

// A metronome mark with the tempo rounded to a whole number, and the exact
// tempo for playback. `offset` places it inside the bar.
void append_tempo(std::string& out, const TempoMark& mark, std::uint32_t offset,
                  const std::vector<Staff>& staves) {
    out +=
        "      <direction "
        "placement=\"above\"><direction-type><metronome><beat-unit>quarter</beat-unit>"
        "<per-minute>";
    out += format_fixed(mark.bpm, 0);
    out += "</per-minute></metronome></direction-type>";
    if (offset != 0) {
        out += "<offset sound=\"yes\">";
        append_number(out, offset);
        out += "</offset>";
    }
    append_staff_of_direction(out, staves);
    out += "<sound tempo=\"";
    out += format_fixed(mark.bpm, 2);
    out += "\"/></direction>\n";
}

std::uint32_t bars_needed(std::span<const ScoreNote> notes, std::span<const TempoMark> tempo) {
    std::uint32_t end = 1;
    for (const ScoreNote& note : notes) end = std::max(end, note.end);
    for (const TempoMark& mark : tempo) end = std::max(end, mark.position + 1);
    return (end + sixteenths_per_bar - 1) / sixteenths_per_bar;
}

}  // namespace

std::string write_musicxml(const Analysis& analysis, Instrument instrument, bool split,
                           std::string_view title) {
    const std::vector<ScoreNote> notes = score_notes(analysis.notes, analysis.tempo);
    const std::vector<Staff> staves = arrange_staves(notes, instrument, split);
    const std::vector<TempoMark> tempo = tempo_marks(analysis.tempo);
    const std::vector<DynamicMark> dynamics = dynamic_marks(notes);
    const KeySpelling key = key_spelling(analysis.tonic, analysis.major);
    const std::uint32_t bars = bars_needed(notes, tempo);

    std::string out;
    out.reserve(160 * notes.size() + 100 * bars + 1024);
    append_header(out, title);
    append_part_list(out, instrument);
    out += "  <part id=\"P1\">\n";
    MeasureWriter measures(out, staves, key);
    std::size_t next_tempo = 0;
    std::size_t next_dynamic = 0;
    for (std::uint32_t bar = 0; bar < bars; ++bar) {
        out += "    <measure number=\"";
        append_number(out, bar + 1);
        out += "\">\n";
        if (bar == 0) append_attributes(out, staves, analysis.tonic, analysis.major);
        for (; next_dynamic < dynamics.size() && dynamics[next_dynamic].bar == bar;
             ++next_dynamic) {
            append_dynamic(out, dynamics[next_dynamic], staves);
        }
        for (; next_tempo < tempo.size() && tempo[next_tempo].position / sixteenths_per_bar == bar;
             ++next_tempo) {
            append_tempo(out, tempo[next_tempo], tempo[next_tempo].position % sixteenths_per_bar,
                         staves);
        }
        measures.append_bar_contents(bar);
        if (bar + 1 == bars) {
            out +=
                "      <barline location=\"right\"><bar-style>light-heavy</bar-style></barline>\n";
        }
        out += "    </measure>\n";
    }
    out += "  </part>\n</score-partwise>\n";
    return out;
}

}  // namespace tonewright
