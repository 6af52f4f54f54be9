/*
 * Checks a MusicXML writer by comparing its text output with expected lines, in full for one small
 * score and in excerpts for the others. Each test builds an analysis at 120 bpm, calls the writer
 * and searches or cuts the returned string. Durations count sixteenths, four to a quarter and
 * sixteen to a bar, so a time in seconds times eight gives the expected number. Because a failed
 * search returns npos, the tests that compare positions depend on other checks to show that the
 * text was found.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tonewright/musicxml.hpp"

namespace tonewright {
namespace {

// At 120 bpm a sixteenth lasts 0.125 s and a bar 2 s.
Analysis analysis_at_120(std::vector<Note> notes, std::uint8_t tonic = 0, bool major = true) {
    // The defaults give C major. A test that needs another tempo map changes the returned object
    // before writing.
    Analysis analysis;
    analysis.tempo = {{0.0f, 120.0f}};
    analysis.tonic = tonic;
    analysis.major = major;
    analysis.notes = std::move(notes);
    return analysis;
}

// The lines of the score from the first measure's start to the part's end.
std::string measures_of(const std::string& score) {
    // Without a first measure this is npos, and substr then throws std::out_of_range, which fails
    // the test.
    const std::size_t from = score.find("    <measure number=\"1\">");
    // The closing bracket matters: it keeps the search from stopping at the end of the part list,
    // which comes earlier.
    const std::size_t to = score.find("  </part>");
    return score.substr(from, to - from);
}

// The expected texts keep one line of the score per source line, as the writer
// writes them, even past the column limit.
// clang-format off

TEST(WriteMusicxml, OneNoteGivesACompleteScore) {
    // The note fills 4 of 16 sixteenths. The remaining 12 are written as a quarter rest up to the
    // middle of the bar and then a half rest, not as one dotted half. The MIDI program is 1
    // because MusicXML counts programs from 1, where the MIDI byte is 0.
    const std::string score =
        write_musicxml(analysis_at_120({{0.0f, 0.5f, 60, 80}}), Instrument::Piano, false, "Test");
    EXPECT_EQ(score,
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
              "<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 4.0 Partwise//EN\" "
              "\"http://www.musicxml.org/dtds/partwise.dtd\">\n"
              "<score-partwise version=\"4.0\">\n"
              "  <work>\n"
              "    <work-title>Test</work-title>\n"
              "  </work>\n"
              "  <identification>\n"
              "    <encoding>\n"
              "      <software>Tonewright</software>\n"
              "    </encoding>\n"
              "  </identification>\n"
              "  <part-list>\n"
              "    <score-part id=\"P1\">\n"
              "      <part-name>Piano</part-name>\n"
              "      <part-abbreviation>Pno.</part-abbreviation>\n"
              "      <score-instrument id=\"P1-I1\"><instrument-name>Piano</instrument-name></score-instrument>\n"
              "      <midi-instrument id=\"P1-I1\"><midi-program>1</midi-program></midi-instrument>\n"
              "    </score-part>\n"
              "  </part-list>\n"
              "  <part id=\"P1\">\n"
              "    <measure number=\"1\">\n"
              "      <attributes>\n"
              "        <divisions>4</divisions>\n"
              "        <key><fifths>0</fifths><mode>major</mode></key>\n"
              "        <time><beats>4</beats><beat-type>4</beat-type></time>\n"
              "        <clef><sign>G</sign><line>2</line></clef>\n"
              "      </attributes>\n"
              "      <direction placement=\"below\"><direction-type><dynamics><mf/></dynamics></direction-type>"
              "</direction>\n"
              "      <direction placement=\"above\"><direction-type><metronome><beat-unit>quarter</beat-unit>"
              "<per-minute>120</per-minute></metronome></direction-type><sound tempo=\"120.00\"/></direction>\n"
              "      <note><pitch><step>C</step><octave>4</octave></pitch><duration>4</duration><voice>1</voice>"
              "<type>quarter</type></note>\n"
              "      <note><rest/><duration>4</duration><voice>1</voice><type>quarter</type></note>\n"
              "      <note><rest/><duration>8</duration><voice>1</voice><type>half</type></note>\n"
              "      <barline location=\"right\"><bar-style>light-heavy</bar-style></barline>\n"
              "    </measure>\n"
              "  </part>\n"
              "</score-partwise>\n");
}

// The note runs from sixteenth 12 to sixteenth 20. The bar line at 16 cuts it into two quarters,
// the first with a tie start and the second with a tie stop.
TEST(WriteMusicxml, TiesANoteAcrossTheBarLineAndFillsBothBarsWithRests) {
    // D from beat 4 of bar 1 to beat 2 of bar 2, in D major.
    const std::string score =
        write_musicxml(analysis_at_120({{1.5f, 1.0f, 62, 80}}, 2), Instrument::Piano, false, "");
    const std::string d = "<pitch><step>D</step><octave>4</octave></pitch>";
    // Stepping back six characters takes in the indentation, so the comparison starts at the
    // beginning of the first note's line and leaves out the attributes and directions before it.
    EXPECT_EQ(measures_of(score).substr(measures_of(score).find("<note>") - 6),
              "      <note><rest/><duration>12</duration><voice>1</voice><type>half</type><dot/></note>\n"
              "      <note>" + d + "<duration>4</duration><tie type=\"start\"/><voice>1</voice>"
              "<type>quarter</type><notations><tied type=\"start\"/></notations></note>\n"
              "    </measure>\n"
              "    <measure number=\"2\">\n"
              "      <note>" + d + "<duration>4</duration><tie type=\"stop\"/><voice>1</voice>"
              "<type>quarter</type><notations><tied type=\"stop\"/></notations></note>\n"
              "      <note><rest/><duration>4</duration><voice>1</voice><type>quarter</type></note>\n"
              "      <note><rest/><duration>8</duration><voice>1</voice><type>half</type></note>\n"
              "      <barline location=\"right\"><bar-style>light-heavy</bar-style></barline>\n"
              "    </measure>\n");
    // Tonic 2 in major is D, which has two sharps.
    EXPECT_NE(score.find("<key><fifths>2</fifths><mode>major</mode></key>"), std::string::npos);
    EXPECT_EQ(score.find("<work>"), std::string::npos) << "no title, no work element";
}

TEST(WriteMusicxml, SplitHandsMakeTwoStavesWithTwoVoicesWhereLengthsOverlap) {
    // Bar 1: the right hand holds E5 for a half while G4 and A4 move under it;
    // the left hand plays one C3 for the whole bar. Bar 2 is empty.
    const std::vector<Note> notes = {{0.0f, 1.0f, 76, 80},
                                     {0.0f, 2.0f, 48, 80},
                                     {0.25f, 0.25f, 67, 80},
                                     {0.5f, 0.25f, 69, 80},
                                     {2.5f, 0.5f, 72, 80}};
    // G4 starts at sixteenth 2 and A4 at 4 while E5 sounds until 8. One voice cannot hold notes
    // that overlap with different lengths, so the two lower ones need a second voice on the upper
    // staff.
    const std::string score = write_musicxml(analysis_at_120(notes), Instrument::Piano, true, "");
    // On two staves each clef carries a number, and the staff count comes before the clefs.
    EXPECT_NE(score.find("        <staves>2</staves>\n"
                         "        <clef number=\"1\"><sign>G</sign><line>2</line></clef>\n"
                         "        <clef number=\"2\"><sign>F</sign><line>4</line></clef>\n"),
              std::string::npos);
    const std::string measures = measures_of(score);
    const std::string bar1 = measures.substr(0, measures.find("    <measure number=\"2\">"));
    // Every voice fills its bar, so going back 16 sixteenths returns to the bar's start for the
    // next voice.
    const std::string backup = "      <backup><duration>16</duration></backup>\n";
    // Voice 2 adds up to the bar as 2 + 2 + 2 + 2 + 8. Its rests are hidden with print-object,
    // since the visible rest of voice 1 already shows the silence. The lower staff uses voice 5.
    EXPECT_EQ(bar1.substr(bar1.find("      <note>")),
              "      <note><pitch><step>E</step><octave>5</octave></pitch><duration>8</duration><voice>1</voice>"
              "<type>half</type><staff>1</staff></note>\n"
              "      <note><rest/><duration>8</duration><voice>1</voice><type>half</type><staff>1</staff></note>\n" +
                  backup +
                  "      <note print-object=\"no\"><rest/><duration>2</duration><voice>2</voice><type>eighth</type><staff>1</staff></note>\n"
                  "      <note><pitch><step>G</step><octave>4</octave></pitch><duration>2</duration><voice>2</voice>"
                  "<type>eighth</type><staff>1</staff></note>\n"
                  "      <note><pitch><step>A</step><octave>4</octave></pitch><duration>2</duration><voice>2</voice>"
                  "<type>eighth</type><staff>1</staff></note>\n"
                  "      <note print-object=\"no\"><rest/><duration>2</duration><voice>2</voice><type>eighth</type><staff>1</staff></note>\n"
                  "      <note print-object=\"no\"><rest/><duration>8</duration><voice>2</voice><type>half</type><staff>1</staff></note>\n" +
                  backup +
                  "      <note><pitch><step>C</step><octave>3</octave></pitch><duration>16</duration><voice>5</voice>"
                  "<type>whole</type><staff>2</staff></note>\n"
                  "    </measure>\n");
    // Bar 2: only the first voice of each staff, the lower staff a bar's rest.
    EXPECT_NE(measures.find(backup +
                            "      <note><rest measure=\"yes\"/><duration>16</duration><voice>5</voice>"
                            "<staff>2</staff></note>\n"
                            "      <barline"),
              std::string::npos);
    // The search begins at bar 2, because bar 1 does contain voice 2.
    EXPECT_EQ(measures.find("<voice>2</voice>", measures.find("<measure number=\"2\">")), std::string::npos);
}

TEST(WriteMusicxml, OneStaffTakesTheClefOfItsRange) {
    // Returns the clef's content without its closing tag. The search text has no number attribute,
    // so it matches a score with one staff; for two staves nothing is found and substr throws.
    const auto clef_of = [](std::vector<Note> notes, Instrument instrument, bool split) {
        const std::string score = write_musicxml(analysis_at_120(std::move(notes)), instrument, split, "");
        const std::size_t at = score.find("<clef>");
        return score.substr(at, score.find("</clef>") - at);
    };
    const std::string treble = "<clef><sign>G</sign><line>2</line>";
    const std::string bass = "<clef><sign>F</sign><line>4</line>";
    // With no notes there is no average to go by, and treble is expected.
    EXPECT_EQ(clef_of({}, Instrument::Piano, false), treble);
    const std::string treble_octave_down = "<clef><sign>G</sign><line>2</line><clef-octave-change>-1</clef-octave-change>";
    // By the average pitch: 50 is below E3, 52 is E3, 60 is middle C.
    EXPECT_EQ(clef_of({{0.0f, 0.5f, 40, 80}, {0.5f, 0.5f, 60, 80}}, Instrument::Guitar, false), bass);
    // (44 + 60) / 2 is 52, the lowest average that leaves the bass clef.
    EXPECT_EQ(clef_of({{0.0f, 0.5f, 44, 80}, {0.5f, 0.5f, 60, 80}}, Instrument::Guitar, false), treble_octave_down);
    // The average 59.5 still counts as below middle C, so it must not be rounded up to 60 before
    // the comparison.
    EXPECT_EQ(clef_of({{0.0f, 0.5f, 59, 80}, {0.5f, 0.5f, 60, 80}}, Instrument::Vocals, false), treble_octave_down);
    // Averages exactly 60. Although 40 lies deep in the bass range, the mean decides and not the
    // lowest note.
    EXPECT_EQ(clef_of({{0.0f, 0.5f, 40, 80}, {0.5f, 0.5f, 80, 80}}, Instrument::Guitar, false), treble);
    // The bass never splits its one track, and the score follows the MIDI file.
    EXPECT_EQ(clef_of({{0.0f, 0.5f, 40, 80}}, Instrument::Bass, true), bass);
}

TEST(WriteMusicxml, UnquantisedTimesAreSnappedToTheSixteenthGrid) {
    // 0.51 s is 490 ticks, nearest to the sixteenth at 480; 0.05 s of length
    // is less than half a sixteenth and still lasts one.
    const std::string score =
        write_musicxml(analysis_at_120({{0.51f, 0.05f, 64, 80}}), Instrument::Piano, false, "");
    // The rest of 4 sixteenths places the note at tick 480, since a sixteenth is 120 ticks. The
    // length of 0.05 s is 48 ticks, which would round to no sixteenth at all.
    EXPECT_NE(measures_of(score).find(
                  "      <note><rest/><duration>4</duration><voice>1</voice><type>quarter</type></note>\n"
                  "      <note><pitch><step>E</step><octave>4</octave></pitch><duration>1</duration>"
                  "<voice>1</voice><type>16th</type></note>\n"),
              std::string::npos);
}

TEST(WriteMusicxml, TempoMarksFollowTheMapAndDynamicsChangeOnlyClearly) {
    Analysis analysis = analysis_at_120({{0.0f, 0.5f, 60, 45},    // bar 1: p
                                         {2.0f, 0.5f, 60, 60},    // bar 2: still p (60 - 49 < 24)
                                         {4.0f, 0.5f, 60, 95},    // bar 3: f
                                         {4.5f, 0.5f, 60, 100}});
    // About 60 bpm from 4.25 s: the third sixteenth of bar 3.
    analysis.tempo = {{0.0f, 120.0f}, {4.25f, 59.6f}};
    // Bar 3 begins at 4 s, so the tempo change at 4.25 s falls two sixteenths into it.
    const std::string score = write_musicxml(analysis, Instrument::Piano, false, "");
    const std::string measures = measures_of(score);
    const std::size_t bar2 = measures.find("<measure number=\"2\">");
    const std::size_t bar3 = measures.find("<measure number=\"3\">");
    // Also fails if the mark is missing, because npos is larger than any position.
    EXPECT_LT(measures.find("<dynamics><p/></dynamics>"), bar2);
    // The first dynamics mark of any kind after the start of bar 2 must be the f of bar 3, which
    // shows that bar 2 has none.
    EXPECT_EQ(measures.find("<dynamics>", bar2), measures.find("<dynamics><f/></dynamics>", bar3));
    // Without this check, the comparison above would also hold if both searches found nothing.
    EXPECT_NE(measures.find("<dynamics><f/></dynamics>", bar3), std::string::npos);
    // The printed mark is rounded to 60, while the sound element keeps 59.60 for playback. The
    // offset of 2 places the change inside the bar, counted in sixteenths from the bar's start.
    const std::size_t slower =
        measures.find("<per-minute>60</per-minute></metronome></direction-type><offset sound=\"yes\">2</offset>"
                      "<sound tempo=\"59.60\"/>");
    // Has to stand beside the position check that follows, which npos would pass.
    EXPECT_NE(slower, std::string::npos);
    EXPECT_GT(slower, bar3);
    // The bar holding both notes of bar 3 lies before the slower tempo's bar 4.
    EXPECT_EQ(measures.find("<measure number=\"5\">"), std::string::npos);
}

TEST(WriteMusicxml, StopsAfterTenThousandBars) {
    // At 120 bpm a bar lasts 2 s: bar 10,000 starts at 19,998 s. A note in it
    // is cut at its end; notes, and tempo points, after it are left out.
    Analysis analysis = analysis_at_120({{19998.0f, 50.0f, 60, 80}, {20000.0f, 1.0f, 62, 80}});
    // This point lies 4 s past the end of the last bar, so its mark must not appear anywhere in
    // the score.
    analysis.tempo.push_back({20004.0f, 60.0f});
    const std::string score = write_musicxml(analysis, Instrument::Piano, false, "");
    const std::size_t last = score.find("<measure number=\"10000\">");
    ASSERT_NE(last, std::string::npos);
    EXPECT_EQ(score.find("<measure number=\"10001\">"), std::string::npos);
    // Compares everything from the last bar to the end of the file. The 50 s note is cut to 16
    // sixteenths and has no tie, as there is no bar to continue in, and the closing tags still
    // follow.
    EXPECT_EQ(score.substr(last),
              "<measure number=\"10000\">\n"
              "      <direction placement=\"below\"><direction-type><dynamics><mf/></dynamics></direction-type>"
              "</direction>\n"
              "      <note><pitch><step>C</step><octave>4</octave></pitch><duration>16</duration><voice>1</voice>"
              "<type>whole</type></note>\n"
              "      <barline location=\"right\"><bar-style>light-heavy</bar-style></barline>\n"
              "    </measure>\n"
              "  </part>\n"
              "</score-partwise>\n");
    // The second note starts at 20,000 s, exactly where bar 10,001 would begin, so it is the first
    // moment to be left out.
    EXPECT_EQ(score.find("<step>D</step>"), std::string::npos);
    EXPECT_EQ(score.find("<per-minute>60</per-minute>"), std::string::npos);
}

TEST(WriteMusicxml, TheTitleIsEscapedAndKeptWellFormed) {
    // The title mixes the five characters XML escapes, the control byte 0x01, the byte 0xFF that
    // cannot occur in UTF-8, and a valid two-byte character.
    const std::string score = write_musicxml(analysis_at_120({}), Instrument::Flute, false,
                                             "a&b <c> \"d\" 'e'\x01\xFF\xC3\xA9");
    // 0x01 is not allowed in XML 1.0 even as a character reference, so it is replaced like the
    // invalid byte. Each becomes one U+FFFD, the bytes EF BF BD, and the valid pair C3 A9 passes
    // through unchanged.
    EXPECT_NE(score.find("<work-title>a&amp;b &lt;c&gt; &quot;d&quot; &apos;e&apos;\xEF\xBF\xBD\xEF\xBF\xBD\xC3\xA9"
                         "</work-title>"),
              std::string::npos);
    EXPECT_NE(score.find("<part-name>Flute</part-name>"), std::string::npos);
    // Counted from 1, so this stands for the MIDI program byte 73.
    EXPECT_NE(score.find("<midi-program>74</midi-program>"), std::string::npos);
    // No notes: one bar of rest.
    EXPECT_NE(score.find("<note><rest measure=\"yes\"/><duration>16</duration><voice>1</voice></note>"),
              std::string::npos);
    // An empty analysis still gives one measure, and no more than that.
    EXPECT_EQ(score.find("<measure number=\"2\">"), std::string::npos);
}

// clang-format on

}  // namespace
}  // namespace tonewright
