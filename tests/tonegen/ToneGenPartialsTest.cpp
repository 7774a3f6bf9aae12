/*
 * Checks the table of eight partials behind TToneGen and the note names that set frequencies.
 * SetAMParameter and SetAMNote write a row directly, while the AM properties are copies of one
 * row, loaded when AMLevel is assigned and written through to the table when changed. Notes
 * without an octave use the one remembered, by the tone itself or by the level.
 */
#include "ToneGenFixture.h"

namespace {

TEST_F(ToneGenTest, TheAMPropertiesShowTheRowOfTheChosenLevel) {
  TToneGen tone;
  tone.SetAMParameter(tgAMLevel3, 40, 2.5f, tgSquare);
  EXPECT_EQ(tone.AMAmplitude, 0);  // the copies wait for AMLevel
  EXPECT_EQ(tone.AMFrequency, 0.5f);

  tone.AMLevel = tgAMLevel3;
  EXPECT_EQ(tone.AMAmplitude, 40);
  EXPECT_EQ(tone.AMWaveform, tgSquare);
  EXPECT_EQ(tone.AMFrequency, 2.5f);

  tone.AMAmplitude = 70;
  tone.AMWaveform = tgTriangle;
  tone.AMFrequency = 123.25f;
  // Level 3 is row 2, as the rows count from 0.
  EXPECT_EQ(tone.AMTables().Amplitudes[2], 70);
  EXPECT_EQ(tone.AMTables().Waveforms[2], tgTriangle);
  EXPECT_EQ(tone.AMTables().Frequencies[2], 123.25f);
  EXPECT_EQ(tone.AMTables().Amplitudes[0], 0);
}

TEST_F(ToneGenTest, ChoosingALevelClampsItsStoredAmplitude) {
  TToneGen tone;
  tone.SetAMParameter(tgAMLevel2, 150, 1.0f, tgSine);  // no check here
  EXPECT_EQ(tone.AMTables().Amplitudes[1], 150);
  tone.AMLevel = tgAMLevel2;
  EXPECT_EQ(tone.AMAmplitude, 100);
  // The clamp is written back to the table, not just to the copy.
  EXPECT_EQ(tone.AMTables().Amplitudes[1], 100);
}

TEST_F(ToneGenTest, ResetAMLeavesTheLevelTheCopiesAndTheOctaves) {
  TToneGen tone;
  tone.AMLevel = tgAMLevel6;
  tone.AMAmplitude = 20;
  tone.SetAMNote(tgAMLevel6, "<C");
  tone.ResetAM();
  EXPECT_EQ(tone.AMLevel, tgAMLevel6);
  // The copy keeps 20 while its row is back to 0; the two agree again only after a new assignment.
  EXPECT_EQ(tone.AMAmplitude, 20);
  EXPECT_EQ(tone.AMTables().Amplitudes[5], 0);
  EXPECT_EQ(tone.AMTables().Frequencies[5], 3.0f);
  EXPECT_EQ(tone.AMTables().Octaves[5], 3);
}

TEST_F(ToneGenTest, LevelsBeyondTheEighthNameNothing) {
  TToneGen tone;
  const TAMTables before = tone.AMTables();
  // Levels count from 0 in the enumeration, so 8 is the first value past the table.
  const auto ninth = static_cast<TTGAMLevel>(8);
  tone.SetAMParameter(ninth, 50, 2.0f, tgSquare);
  tone.AMLevel = ninth;
  EXPECT_EQ(tone.SetAMNote(ninth, "A"), 0.0f);
  EXPECT_EQ(tone.AMLevel, tgAMLevel1);
  EXPECT_EQ(tone.AMTables().Amplitudes, before.Amplitudes);
  EXPECT_EQ(tone.AMTables().Frequencies, before.Frequencies);
}

TEST_F(ToneGenTest, SetNoteSetsTheFrequencyAndRemembersTheOctave) {
  TToneGen tone;
  // Each < lowers the starting octave 4 by one. Octaves run upward from A: 110 is A of octave 2,
  // and its C lies above it.
  EXPECT_EQ(tone.SetNote("<<A"), 110);
  EXPECT_EQ(tone.Frequency, 110);
  EXPECT_EQ(tone.NoteOctave(), 2);
  EXPECT_EQ(tone.SetNote("C"), 131);  // C of octave 2
  // Spaces and lower case are accepted. The flat falls below A, so the note belongs to octave 1,
  // which is then remembered.
  EXPECT_EQ(tone.SetNote(" a- "), 104);
  EXPECT_EQ(tone.NoteOctave(), 1);

  // Building first makes WaveStale false, so the loop can show that a rejected note changes
  // nothing.
  tone.Prepare();
  for (const char* bad : {"H#", "", "A4", "O9G", "N122"}) {
    EXPECT_EQ(tone.SetNote(bad), 0) << bad;
    EXPECT_EQ(tone.Frequency, 104) << bad;
    EXPECT_EQ(tone.NoteOctave(), 1) << bad;
    EXPECT_FALSE(tone.WaveStale()) << bad;
  }
}

TEST_F(ToneGenTest, SetAMNoteStoresAMultipleOrHertz) {
  TToneGen tone;
  tone.Frequency = 440;
  // 880 / 440 = 2. The octave is stored for this level only.
  EXPECT_EQ(tone.SetAMNote(tgAMLevel2, "O5A"), 2.0f);
  EXPECT_EQ(tone.AMTables().Frequencies[1], 2.0f);
  EXPECT_EQ(tone.AMTables().Octaves[1], 5);
  EXPECT_EQ(tone.AMTables().Octaves[0], 4);

  tone.AMUseMultiplier = false;
  EXPECT_EQ(tone.SetAMNote(tgAMLevel2, "A"), 880.0f);  // octave 5 kept for the level
  EXPECT_EQ(tone.AMTables().Frequencies[1], 880.0f);

  tone.AMLevel = tgAMLevel2;
  EXPECT_EQ(tone.SetAMNote(tgAMLevel2, "E"), 1319.0f);
  EXPECT_EQ(tone.AMFrequency, 880.0f);  // the copy is not refreshed

  EXPECT_EQ(tone.SetAMNote(tgAMLevel2, "B#"), 0.0f);
  EXPECT_EQ(tone.AMTables().Frequencies[1], 1319.0f);
}

TEST_F(ToneGenTest, AMultipleFromANoteFollowsTheMainFrequency) {
  TToneGen tone;
  tone.Frequency = 300;
  // The division is done in long double and then narrowed; the exact comparison depends on this.
  EXPECT_EQ(tone.SetAMNote(tgAMLevel1, "E"), static_cast<float>(659.0L / 300));
}

}  // namespace
