/*
 * Checks how a TToneGen clamps its properties, handles the sound device's volume and tracks which
 * built data is out of date. The fixture supplies two records: Boxes collects the message boxes,
 * and Card plays the sound device, keeping the volume words written to it and counting volume
 * reads. A test sets properties or calls methods, then compares getters and records. The instance
 * count and the saved volume are static, so tests about them depend on the order in which tones
 * are created and destroyed.
 */
#include <functional>
#include <optional>

#include "ToneGenFixture.h"
#include "tonegen/ToneGen.h"

namespace {

// One assignment with its expected outcome: Set stores Value, Get must then return Result. The
// run-time and the designer test walk the same table, so a new row is checked in both.
struct TClampCase {
  const char* Property;
  std::function<void(TToneGen&, int)> Set;
  std::function<int(const TToneGen&)> Get;
  int Value;
  int Result;
  // Empty when Value is already in range; then no message may appear.
  std::optional<std::pair<int, int>> Bounds;  // of the message in a designer
};

// Fills the first three members of a TClampCase. The setter narrows to 16 bits, so a row's value
// must lie within -32768 to 32767; Duration's upper bound is itself 32767, so no row can go above
// it.
#define PROPERTY(name) \
#name, [](TToneGen& t, int v) { t.name = static_cast<std::int16_t>(v); },         \
      [](const TToneGen& t) { return static_cast<int>(t.name); }

const TClampCase ClampCases[] = {
    {PROPERTY(Frequency), 10, 20, std::pair{20, 20000}},
    {PROPERTY(Frequency), 25000, 20000, std::pair{20, 20000}},
    {PROPERTY(Frequency), 20, 20, std::nullopt},
    {PROPERTY(Frequency), 19999, 19999, std::nullopt},
    {PROPERTY(Duration), 5, 10, std::pair{10, 32767}},
    {PROPERTY(Duration), -3, 10, std::pair{10, 32767}},
    {PROPERTY(Duration), 32767, 32767, std::nullopt},
    {PROPERTY(Attack), 101, 100, std::pair{0, 100}},
    {PROPERTY(Hold), -1, 0, std::pair{0, 100}},
    {PROPERTY(Decay), 250, 100, std::pair{0, 100}},
    {PROPERTY(Sustain), -40, 0, std::pair{0, 100}},
    {PROPERTY(Release), 0, 0, std::nullopt},
    {PROPERTY(LeftVolume), 120, 100, std::pair{0, 100}},
    {PROPERTY(LeftVolume), -5, 0, std::pair{0, 100}},
    {PROPERTY(RightVolume), 101, 100, std::pair{0, 100}},
    {PROPERTY(AMAmplitude), 150, 100, std::pair{0, 100}},
    {PROPERTY(AMAmplitude), -1, 0, std::pair{0, 100}},
};

TEST_F(ToneGenTest, OutOfRangeValuesAreClampedSilentlyAtRunTime) {
  for (const TClampCase& c : ClampCases) {
    TToneGen tone;
    c.Set(tone, c.Value);
    EXPECT_EQ(c.Get(tone), c.Result) << c.Property << " = " << c.Value;
  }
  // Boxes is not cleared between rows, so this one check after the loop covers the whole table.
  EXPECT_TRUE(Boxes.empty());
}

TEST_F(ToneGenTest, ADesignerIsToldTheRangeAndTheValueIsClampedAllTheSame) {
  for (const TClampCase& c : ClampCases) {
    TDesigner form;
    // Being owned by a TDesigner is what puts the tone in design mode; the run-time test creates
    // it without an owner.
    TToneGen tone(&form);
    // Drops the previous row's message, as the checks below expect at most one per row.
    Boxes.clear();
    c.Set(tone, c.Value);
    EXPECT_EQ(c.Get(tone), c.Result) << c.Property << " = " << c.Value;
    if (!c.Bounds) {
      EXPECT_TRUE(Boxes.empty()) << c.Property << " = " << c.Value;
      continue;
    }
    // Asserted, not just expected, because the lines below index Boxes[0].
    ASSERT_EQ(Boxes.size(), 1u) << c.Property << " = " << c.Value;
    EXPECT_EQ(Boxes[0].Text, "Value must be between " + std::to_string(c.Bounds->first) + " and " +
                                 std::to_string(c.Bounds->second));
    EXPECT_EQ(Boxes[0].Caption, "Error");
    // Only the icon bits are compared; other flags in Type do not matter here.
    EXPECT_EQ(Boxes[0].Type & MB_ICONERROR, MB_ICONERROR);
  }
}

TEST_F(ToneGenTest, DefaultsAreThoseOfAPlainShortSine) {
  TToneGen tone;
  EXPECT_EQ(tone.Frequency, 440);
  EXPECT_EQ(tone.Duration, 100);
  EXPECT_EQ(tone.Waveform, tgSine);
  EXPECT_EQ(tone.Attack, 10);
  EXPECT_EQ(tone.Hold, 5);
  EXPECT_EQ(tone.Decay, 20);
  EXPECT_EQ(tone.Sustain, 50);
  EXPECT_EQ(tone.Release, 30);
  EXPECT_TRUE(tone.Async);
  EXPECT_FALSE(tone.Loop);
  EXPECT_EQ(tone.Resolution, tg16Bit);
  EXPECT_EQ(tone.Quality, tgHiQ);
  EXPECT_EQ(tone.LeftVolume, 100);
  EXPECT_EQ(tone.RightVolume, 100);
  EXPECT_FALSE(tone.Stereo);
  EXPECT_EQ(tone.AMLevel, tgAMLevel1);
  EXPECT_EQ(tone.AMAmplitude, 0);
  EXPECT_EQ(tone.AMWaveform, tgSine);
  EXPECT_EQ(tone.AMFrequency, 0.5f);
  EXPECT_TRUE(tone.AMUseMultiplier);
  // Before any build everything counts as stale, and there is no buffer and no image size.
  EXPECT_TRUE(tone.WaveStale());
  EXPECT_TRUE(tone.EnvelopeStale());
  EXPECT_TRUE(tone.PlainStale());
  EXPECT_TRUE(tone.Idle());
  EXPECT_EQ(tone.GetDataBuffer(), nullptr);
  EXPECT_EQ(tone.ImageSize(), 0);
  EXPECT_EQ(tone.DeviceId(), 0u);
  EXPECT_EQ(tone.NoteOctave(), 4);
  for (int i = 0; i < AMLevelCount; ++i) EXPECT_EQ(tone.AMTables().Octaves[i], 4);
}

// A channel's 16 bits are its percentage of 65535, rounded down: 64 gives 41942 (41942.4) and 50
// gives 32767 (32767.5). Left fills the low word and right, times 65536, the high word.
TEST_F(ToneGenTest, TheVolumeWordCarriesLeftLowAndRightHigh) {
  const struct {
    int Left, Right;
    DWORD Word;
  } cases[] = {{100, 100, 0xFFFFFFFFu},
               {64, 0, 41942u},
               {80, 50, 52428u + 32767u * 65536u},
               {0, 100, 0xFFFF0000u},
               {0, 0, 0u}};
  for (const auto& c : cases) {
    TToneGen tone;
    tone.LeftVolume = static_cast<std::int16_t>(c.Left);
    tone.RightVolume = static_cast<std::int16_t>(c.Right);
    tone.PresetVolume();
    EXPECT_EQ(Card->VolumeWords.back(), c.Word) << c.Left << "/" << c.Right;
  }
}

TEST_F(ToneGenTest, TheFirstInstanceSavesTheVolumeAndTheLastPutsItBack) {
  Card->Volume = 0x12345678;
  {
    auto first = std::make_unique<TToneGen>();
    EXPECT_EQ(TToneGen::InstanceCount(), 1);
    EXPECT_EQ(TToneGen::SavedDeviceVolume(), 0x12345678u);
    // Creating the first instance also sets the device to full volume, the default 100/100.
    EXPECT_EQ(Card->VolumeWords, std::vector<DWORD>{0xFFFFFFFFu});

    // A different device volume now shows whether the second instance reads it again: the read
    // count stays at 1 and the saved value stays the first one.
    Card->Volume = 0x0BADF00D;
    auto second = std::make_unique<TToneGen>();
    EXPECT_EQ(TToneGen::InstanceCount(), 2);
    EXPECT_EQ(Card->VolumeReads, 1);
    EXPECT_EQ(TToneGen::SavedDeviceVolume(), 0x12345678u);

    first.reset();
    EXPECT_EQ(TToneGen::InstanceCount(), 1);
    // Still the single write from the first creation: neither the second instance nor the end of a
    // non-last one touches the device.
    EXPECT_EQ(Card->VolumeWords.size(), 1u);
  }
  EXPECT_EQ(TToneGen::InstanceCount(), 0);
  EXPECT_EQ(Card->VolumeWords.back(), 0x12345678u);
}

TEST_F(ToneGenTest, AOneVolumeDeviceIsSavedForBothChannels) {
  // Such a device reports its one volume in the low word. It is copied to the high word, so 0x1234
  // is put back as 0x12341234.
  Card->SeparateLeftRight = false;
  Card->Volume = 0x1234;
  { TToneGen tone; }
  EXPECT_EQ(Card->VolumeWords.back(), 0x12341234u);
}

TEST_F(ToneGenTest, AVolumeThatCouldNotBeReadIsNotPutBack) {
  Card->VolumeReadable = false;
  { TToneGen tone; }
  EXPECT_EQ(TToneGen::SavedDeviceVolume(), 0u);
  // Only the full volume of the creation; no "restored" silence.
  EXPECT_EQ(Card->VolumeWords, std::vector<DWORD>{0xFFFFFFFFu});
}

TEST_F(ToneGenTest, ADesignedInstanceLeavesTheDeviceAlone) {
  {
    TDesigner form;
    TToneGen tone(&form);
    // A designed instance is counted like any other, yet it neither reads, sets nor restores the
    // volume.
    EXPECT_EQ(TToneGen::InstanceCount(), 1);
  }
  EXPECT_EQ(TToneGen::InstanceCount(), 0);
  EXPECT_EQ(Card->VolumeReads, 0);
  EXPECT_TRUE(Card->VolumeWords.empty());
}

TEST_F(ToneGenTest, WhilePlayingAsynchronouslyTheVolumeWaitsForPresetVolume) {
  TToneGen tone;
  // Looping keeps the tone playing, so it cannot run out before the checks below.
  tone.Loop = true;
  tone.Duration = 10;
  tone.Play();
  EXPECT_FALSE(tone.Idle());
  const std::size_t words = Card->VolumeWords.size();

  tone.LeftVolume = 50;
  // The property takes the new value at once, but nothing is written to the device until
  // PresetVolume.
  EXPECT_EQ(Card->VolumeWords.size(), words);
  EXPECT_EQ(tone.LeftVolume, 50);
  tone.PresetVolume();
  EXPECT_EQ(Card->VolumeWords.back(), 32767u + 65535u * 65536u);

  tone.Stop();
  // Once stopped, assigning the property writes the volume straight away, without PresetVolume.
  tone.LeftVolume = 64;
  EXPECT_EQ(Card->VolumeWords.back(), 41942u + 65535u * 65536u);
}

TEST_F(ToneGenTest, PrepareAndPlayApplyTheVolume) {
  TToneGen tone;
  tone.Loop = true;
  tone.Duration = 10;
  tone.Play();
  // Assigned during playback, so the device does not get it yet; the Prepare below must send it,
  // leaving only the left word set.
  tone.RightVolume = 0;
  tone.Prepare();
  EXPECT_EQ(Card->VolumeWords.back(), 0xFFFFu);
  tone.RightVolume = 100;
  tone.Play();
  EXPECT_EQ(Card->VolumeWords.back(), 0xFFFFFFFFu);
}

// A change and the two flags expected after it, starting from a tone where both are clear.
struct TStaleCase {
  const char* What;
  std::function<void(TToneGen&)> Change;
  bool WaveStale, EnvelopeStale;
};

// Assigning marks data stale even if the value stays the same: Frequency = 440 and Attack = 10 are
// the defaults. Signal properties affect only the wave flag and envelope properties only the
// envelope flag; a note name that is refused affects neither. Async, Loop and the volumes concern
// playback, so they leave both alone.
TEST_F(ToneGenTest, EachChangeMarksWhatItMakesStale) {
  const TStaleCase cases[] = {
      {"Frequency", [](TToneGen& t) { t.Frequency = 441; }, true, false},
      {"Frequency unchanged", [](TToneGen& t) { t.Frequency = 440; }, true, false},
      {"Duration", [](TToneGen& t) { t.Duration = 20; }, true, false},
      {"Waveform", [](TToneGen& t) { t.Waveform = tgSquare; }, true, false},
      {"Resolution", [](TToneGen& t) { t.Resolution = tg8Bit; }, true, false},
      {"Quality", [](TToneGen& t) { t.Quality = tgLoQ; }, true, false},
      {"Stereo", [](TToneGen& t) { t.Stereo = true; }, true, false},
      {"AMLevel", [](TToneGen& t) { t.AMLevel = tgAMLevel2; }, true, false},
      {"AMAmplitude", [](TToneGen& t) { t.AMAmplitude = 10; }, true, false},
      {"AMWaveform", [](TToneGen& t) { t.AMWaveform = tgNoise; }, true, false},
      {"AMFrequency", [](TToneGen& t) { t.AMFrequency = 3.0f; }, true, false},
      {"AMUseMultiplier", [](TToneGen& t) { t.AMUseMultiplier = false; }, true, false},
      {"ResetAM", [](TToneGen& t) { t.ResetAM(); }, true, false},
      {"SetAMParameter", [](TToneGen& t) { t.SetAMParameter(tgAMLevel5, 0, 1, tgSine); }, true,
       false},
      {"SetNote", [](TToneGen& t) { t.SetNote("C"); }, true, false},
      {"SetNote without a note", [](TToneGen& t) { t.SetNote("H"); }, false, false},
      {"SetAMNote", [](TToneGen& t) { t.SetAMNote(tgAMLevel3, "C"); }, true, false},
      {"SetAMNote without a note", [](TToneGen& t) { t.SetAMNote(tgAMLevel3, "X"); }, false, false},
      {"Attack", [](TToneGen& t) { t.Attack = 10; }, false, true},
      {"Hold", [](TToneGen& t) { t.Hold = 1; }, false, true},
      {"Decay", [](TToneGen& t) { t.Decay = 1; }, false, true},
      {"Sustain", [](TToneGen& t) { t.Sustain = 1; }, false, true},
      {"Release", [](TToneGen& t) { t.Release = 1; }, false, true},
      {"Async", [](TToneGen& t) { t.Async = false; }, false, false},
      {"Loop", [](TToneGen& t) { t.Loop = true; }, false, false},
      {"LeftVolume", [](TToneGen& t) { t.LeftVolume = 3; }, false, false},
      {"PresetVolume", [](TToneGen& t) { t.PresetVolume(); }, false, false},
  };
  for (const TStaleCase& c : cases) {
    TToneGen tone;
    tone.Duration = 10;
    // Clears both flags, so a flag found set after the change was set by it. This must come after
    // Duration, which marks the wave stale itself.
    ASSERT_TRUE(tone.PrepareADSR());
    ASSERT_FALSE(tone.WaveStale() || tone.EnvelopeStale());
    c.Change(tone);
    EXPECT_EQ(tone.WaveStale(), c.WaveStale) << c.What;
    EXPECT_EQ(tone.EnvelopeStale(), c.EnvelopeStale) << c.What;
    // True throughout, because only the build with an envelope was made; no change may clear it.
    EXPECT_TRUE(tone.PlainStale()) << c.What;
  }
}

// The last build decides which kind is current. Prepare clears the wave and plain flags and leaves
// the envelope stale; PrepareADSR clears the wave and envelope flags and makes the plain one stale
// again.
TEST_F(ToneGenTest, BuildsSetTheFlagsOfTheirKind) {
  TToneGen tone;
  tone.Duration = 10;
  tone.Prepare();
  EXPECT_FALSE(tone.WaveStale());
  EXPECT_TRUE(tone.EnvelopeStale());
  EXPECT_FALSE(tone.PlainStale());
  tone.PrepareADSR();
  EXPECT_FALSE(tone.WaveStale());
  EXPECT_FALSE(tone.EnvelopeStale());
  EXPECT_TRUE(tone.PlainStale());
}

}  // namespace
