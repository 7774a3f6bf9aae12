/*
 * Checks the settings stored for the window's tone generator and the way a TToneGen reads and
 * writes settings. ReadSettings applies a list of named values in order and WriteSettings produces
 * one; its last entry is AMArrayData, a binary block with the partials of the levels. The tests
 * compare properties, tables, stale flags and volume writes after reading, and the error when the
 * block is cut short.
 */
#include "ToneGenFixture.h"
#include "tonegen/WindowToneGen.h"

namespace {

TEST_F(ToneGenTest, TheWindowsSettingsMakeALoopingSecondOfSine) {
  TToneGen tone;
  tone.Name = WindowToneGenName;
  ASSERT_TRUE(tone.ReadSettings(WindowToneGenSettings()));
  EXPECT_EQ(tone.Frequency, 500);
  EXPECT_EQ(tone.Duration, 1000);
  EXPECT_EQ(tone.Waveform, tgSine);
  EXPECT_EQ(tone.Attack, 0);
  EXPECT_EQ(tone.Hold, 100);
  EXPECT_EQ(tone.Decay, 0);
  EXPECT_EQ(tone.Sustain, 50);
  EXPECT_EQ(tone.Release, 0);
  EXPECT_TRUE(tone.Async);
  EXPECT_TRUE(tone.Loop);
  EXPECT_EQ(tone.Resolution, tg16Bit);
  EXPECT_EQ(tone.Quality, tgHiQ);
  EXPECT_EQ(tone.LeftVolume, 100);
  EXPECT_EQ(tone.RightVolume, 50);
  EXPECT_FALSE(tone.Stereo);
  EXPECT_EQ(tone.AMAmplitude, 0);
  EXPECT_EQ(tone.AMFrequency, 0.5f);
  EXPECT_TRUE(tone.AMUseMultiplier);
  // Full volume at creation, then the stored right volume at once.
  EXPECT_EQ(Card->VolumeWords, (std::vector<DWORD>{0xFFFFFFFFu, 0xFFFFu + 32767u * 65536u}));
}

// Reading and writing again must reproduce the list exactly, order included, so an entry the
// component would not store itself fails here.
TEST_F(ToneGenTest, TheWindowsSettingsAreWhatTheComponentWouldStore) {
  TToneGen tone;
  ASSERT_TRUE(tone.ReadSettings(WindowToneGenSettings()));
  EXPECT_EQ(tone.WriteSettings(), WindowToneGenSettings());

  TToneGen fresh;
  const TStoredSettings written = fresh.WriteSettings();
  ASSERT_FALSE(written.empty());
  EXPECT_EQ(written.back(), WindowToneGenSettings().back());  // the reset AMArrayData
  EXPECT_EQ(std::get<TBinaryData>(written.back().Value).size(), AMArrayDataSize);
}

// The amplitude of 40 belongs to level 3, so AMLevel has to be applied before it. Level 5 is not
// the selected level and can only arrive through the block.
TEST_F(ToneGenTest, StoredPartialsGoToTheStoredLevelAndTheBlockComesLast) {
  TToneGen source;
  source.SetAMParameter(tgAMLevel5, 25, 1.5f, tgSawtooth);
  source.AMLevel = tgAMLevel3;
  source.AMAmplitude = 40;

  TToneGen tone;
  ASSERT_TRUE(tone.ReadSettings(source.WriteSettings()));
  EXPECT_EQ(tone.AMLevel, tgAMLevel3);
  EXPECT_EQ(tone.AMAmplitude, 40);
  EXPECT_EQ(tone.AMTables().Amplitudes, source.AMTables().Amplitudes);
  EXPECT_EQ(tone.AMTables().Waveforms, source.AMTables().Waveforms);
  EXPECT_EQ(tone.AMTables().Frequencies, source.AMTables().Frequencies);
}

// The block goes straight into the tables: entry 0 becomes 30, while the AMAmplitude property
// keeps its 0 and the built wave is not marked stale.
TEST_F(ToneGenTest, ReadingTheBlockRaisesNothing) {
  TToneGen tone;
  tone.Duration = 10;
  tone.Prepare();
  // One record of four 4-byte values, 16 bytes. A block holding just this one is accepted.
  TBinaryWriter writer;
  writer.WriteInt32(0);
  writer.WriteInt32(30);
  writer.WriteUInt32(tgSine);
  writer.WriteFloat(2.0f);
  ASSERT_TRUE(tone.ReadSettings({{"AMArrayData", writer.Data()}}));
  EXPECT_EQ(tone.AMTables().Amplitudes[0], 30);
  EXPECT_EQ(tone.AMAmplitude, 0);
  EXPECT_FALSE(tone.WaveStale());
}

TEST_F(ToneGenTest, ABlockThatEndsEarlyIsAReadError) {
  TToneGen tone;
  tone.Name = WindowToneGenName;
  TStoredSettings settings = WindowToneGenSettings();
  // 60 is not a multiple of 16, so the data ends inside a record.
  std::get<TBinaryData>(settings.back().Value).resize(60);
  const TLoadResult result = tone.ReadSettings(settings);
  EXPECT_FALSE(result);
  // The message starts with the component's name and the property that failed.
  EXPECT_EQ(result.Error.rfind("ToneGen.AMArrayData: ", 0), 0u) << result.Error;
  EXPECT_EQ(tone.AMTables().Frequencies[7], 4.0f);
  EXPECT_EQ(tone.Frequency, 500);  // what came before the block is read
}

}  // namespace
