/*
 * Checks that note text becomes a frequency in whole hertz, and which octave holds afterwards.
 * Each case gives the text and the current octave to the parser and compares the result, with a
 * frequency of 0 standing for text that is no note. The three groups cover letters with
 * accidentals, octave prefixes and notes by number, and they share one test body. The last test
 * checks the step from note number to hertz by itself.
 */
#include <gtest/gtest.h>

#include <string>

#include "tonegen/Notes.h"

namespace {

struct TNoteCase {
  std::string Text;
  std::int32_t Octave;     // before
  std::int32_t Frequency;  // 0: no note
  std::int32_t After;      // octave after a valid note
};

class NoteNames : public testing::TestWithParam<TNoteCase> {};

TEST_P(NoteNames, ParseToEqualTemperedHertz) {
  const TNoteCase& c = GetParam();
  const TParsedNote parsed = ParseNote(c.Text, c.Octave);
  EXPECT_EQ(parsed.Frequency, c.Frequency) << '"' << c.Text << '"';
  // The octave is compared only after a valid note; for a refused one this test demands nothing of
  // it.
  if (c.Frequency != 0) {
    EXPECT_EQ(parsed.Octave, c.After) << '"' << c.Text << '"';
  }
}

// Octaves run from A to G sharp, so C in octave 4 is 523 Hz, above A at 440. A flat therefore
// belongs to the octave below and returns 3, and in octave 0 it has nowhere to go. Sharps and
// flats are refused where no black key lies, as with B sharp or F flat.
INSTANTIATE_TEST_SUITE_P(Letters, NoteNames,
                         testing::Values(TNoteCase{"A", 4, 440, 4}, TNoteCase{" a ", 4, 440, 4},
                                         TNoteCase{"\tA\r\n", 4, 440, 4}, TNoteCase{"C", 4, 523, 4},
                                         TNoteCase{"G", 4, 784, 4}, TNoteCase{"C#", 4, 554, 4},
                                         TNoteCase{"D-", 4, 554, 4}, TNoteCase{"G+", 4, 831, 4},
                                         TNoteCase{"A-", 4, 415, 3}, TNoteCase{"A-", 0, 0, 0},
                                         TNoteCase{"B#", 4, 0, 0}, TNoteCase{"E+", 4, 0, 0},
                                         TNoteCase{"C-", 4, 0, 0}, TNoteCase{"F-", 4, 0, 0},
                                         TNoteCase{"H", 4, 0, 0}, TNoteCase{"H#", 4, 0, 0},
                                         TNoteCase{"", 4, 0, 0}, TNoteCase{"#", 4, 0, 0},
                                         TNoteCase{"A B", 4, 0, 0}, TNoteCase{"A##", 4, 0, 0}));

// Steps past either end stay at octave 0 or 9 instead of failing. The highest note is D sharp in
// octave 9, number 9 x 12 + 6 = 114; E would already be above 20 kHz.
INSTANTIATE_TEST_SUITE_P(Octaves, NoteNames,
                         testing::Values(TNoteCase{"<<A", 4, 110, 2},
                                         TNoteCase{">>>>>>>>A", 4, 14080, 9},
                                         TNoteCase{"<A", 0, 28, 0}, TNoteCase{"><A", 4, 440, 4},
                                         TNoteCase{"O0A", 4, 28, 0}, TNoteCase{"O4A", 7, 440, 4},
                                         TNoteCase{"o5a", 4, 880, 5}, TNoteCase{"O9G", 4, 0, 0},
                                         TNoteCase{"O9D#", 4, 19912, 9},
                                         TNoteCase{"O9D", 4, 18795, 9}, TNoteCase{"O9E", 4, 0, 0},
                                         TNoteCase{"A4", 4, 0, 0}, TNoteCase{"O", 4, 0, 0},
                                         TNoteCase{"OXA", 4, 0, 0}, TNoteCase{"O<A", 4, 0, 0},
                                         TNoteCase{"<O3A", 4, 0, 0}));

// Numbers count semitones from the lowest A, so 48 is four octaves up: 27.5 x 16 = 440. They
// ignore the current octave and leave it unchanged. Hexadecimal 30 is the same 48.
INSTANTIATE_TEST_SUITE_P(Numbers, NoteNames,
                         testing::Values(TNoteCase{"N48", 7, 440, 7}, TNoteCase{"n48 ", 4, 440, 4},
                                         TNoteCase{"N 48", 4, 440, 4}, TNoteCase{"N+48", 4, 440, 4},
                                         TNoteCase{"N$30", 4, 440, 4},
                                         TNoteCase{"N0x30", 4, 440, 4},
                                         TNoteCase{"N114", 4, 19912, 4}, TNoteCase{"N0", 4, 28, 4},
                                         TNoteCase{"N115", 4, 0, 0}, TNoteCase{"N121", 4, 0, 0},
                                         TNoteCase{"N122", 4, 0, 0}, TNoteCase{"N-3", 4, 0, 0},
                                         TNoteCase{"N", 4, 0, 0}, TNoteCase{"N48A", 4, 0, 0},
                                         TNoteCase{"N4 8", 4, 0, 0}, TNoteCase{"N$", 4, 0, 0},
                                         TNoteCase{"N99999999999", 4, 0, 0}));

TEST(NoteFrequency, IsRoundedHalfUp) {
  EXPECT_EQ(NoteFrequency(0), 28);  // 27.5
  EXPECT_EQ(NoteFrequency(48), 440);
  EXPECT_EQ(NoteFrequency(51), 523);
  EXPECT_EQ(NoteFrequency(114), 19912);
}

}  // namespace
