#include "score_voices.hpp"

#include <algorithm>
#include <array>

namespace tonewright {
namespace {

// A chord that still sounds this long after a new start is taken as played
// legato into it, not as a second voice: it is cut at the start.
constexpr std::uint32_t legato_overlap = 1;  // sixteenths

// A rest this short between two chords of a voice is taken as a note released
// early (a decaying note fades below the detection before its end), not as a
// rest a player would read: the chord is held to the next one.
constexpr std::uint32_t filled_gap = 1;  // sixteenths

void fill_short_gaps(std::vector<Chord>& voice) {
    for (std::size_t i = 0; i + 1 < voice.size(); ++i) {
        const std::uint32_t next = voice[i + 1].start;
        if (next > voice[i].end && next - voice[i].end <= filled_gap) voice[i].end = next;
    }
}

std::uint32_t busy_until(const std::vector<Chord>& voice) {
    return voice.empty() ? 0 : voice.back().end;
}

// The notes of one start, highest first, each pitch once with its latest end.
std::vector<ScoreNote> onset_notes(std::span<const ScoreNote> notes) {
    std::vector<ScoreNote> onset(notes.begin(), notes.end());
    std::stable_sort(onset.begin(), onset.end(), [](const ScoreNote& a, const ScoreNote& b) {
        if (a.pitch != b.pitch) return a.pitch > b.pitch;
        return a.end > b.end;
    });
    onset.erase(
        std::unique(onset.begin(), onset.end(),
                    [](const ScoreNote& a, const ScoreNote& b) { return a.pitch == b.pitch; }),
        onset.end());
    return onset;
}

Chord chord_of(const std::vector<ScoreNote>& notes, std::uint32_t start, std::uint32_t end) {
    Chord chord{start, end, {}};
    for (const ScoreNote& note : notes) chord.pitches.push_back(note.pitch);
    std::sort(chord.pitches.begin(), chord.pitches.end());
    return chord;
}

}  // namespace

StaffVoices assign_voices(std::span<const ScoreNote> notes) {
    StaffVoices staff;
    const std::array<std::vector<Chord>*, 2> voices = {&staff.first, &staff.second};
    std::size_t next = 0;
    while (next < notes.size()) {
        const std::uint32_t start = notes[next].start;
        std::size_t last = next;
        while (last < notes.size() && notes[last].start == start) ++last;
        const std::vector<ScoreNote> onset = onset_notes(notes.subspan(next, last - next));
        next = last;

        for (std::vector<Chord>* voice : voices) {
            if (busy_until(*voice) > start && busy_until(*voice) - start <= legato_overlap) {
                voice->back().end = start;
            }
        }
        if (busy_until(staff.first) > start && busy_until(staff.second) > start) {
            std::vector<Chord>& sooner =
                busy_until(staff.first) < busy_until(staff.second) ? staff.first : staff.second;
            sooner.back().end = start;
        }

        std::vector<Chord>& main_voice =
            busy_until(staff.first) <= start ? staff.first : staff.second;
        std::vector<Chord>& other_voice = &main_voice == &staff.first ? staff.second : staff.first;
        const std::uint32_t main_end = onset.front().end;
        std::vector<ScoreNote> with_highest;
        std::vector<ScoreNote> others;
        for (const ScoreNote& note : onset)
            (note.end == main_end ? with_highest : others).push_back(note);
        if (!others.empty() && busy_until(other_voice) <= start) {
            other_voice.push_back(chord_of(others, start, others.front().end));
        } else {
            // One voice for the whole start: the others take the highest's length.
            with_highest.insert(with_highest.end(), others.begin(), others.end());
        }
        main_voice.push_back(chord_of(with_highest, start, main_end));
    }
    fill_short_gaps(staff.first);
    fill_short_gaps(staff.second);
    return staff;
}

}  // namespace tonewright
