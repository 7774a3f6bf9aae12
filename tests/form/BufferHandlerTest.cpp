#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "MeterRig.h"
#include "form/BufferHandler.h"
#include "tonegen/Synthesis.h"
#include "tonegen/WaveImage.h"

namespace {

constexpr int Frames = 16384;

TBuffer Constant(int left, int right) {
  return StereoBuffer(Frames, [&](int) { return std::pair{left, right}; });
}

class BufferHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(Rig.OpenedOk); }
  TMeterRig Rig;
};

TEST_F(BufferHandlerTest, EveryBufferGoesBackToTheRecorder) {
  const std::size_t before = Rig.HandedBack();
  const TBuffer buffer =
      DividerBuffer(Parallel(CapacitorImpedance(220e-9, 980), 22000.0), 980, 19661.0, 0.0);
  // Skipped and analysed alike, well past the ring's four buffers.
  for (int i = 0; i < 12; ++i) ASSERT_TRUE(Rig.Record(buffer)) << "ring ran dry at buffer " << i;
  EXPECT_EQ(Rig.HandedBack() - before, 12u);
  EXPECT_EQ(Rig.Card->QueuedBuffers(), 3u);
  EXPECT_EQ(Rig.Display.ResultLabel.Caption, "220 nF");
}

// A message that arrives after capture was closed finds no recorder; its
// buffer memory is gone, so nothing may be read or counted.
TEST_F(BufferHandlerTest, WithoutARecorderTheMessageIsIgnored) {
  Rig.WaveIn.reset();
  TMeterRig::Drain();
  Rig.Card->ClearCalls();
  Rig.State->SkipBuffers = 2;
  Rig.State->ProgressCount = 9;
  Rig.State->DiagnosticsOpen = true;
  Rig.Display.ProgressBar.Visible = true;
  const TDisplayModel before = Rig.Display;

  WAVEHDR gone{};  // stands for freed memory: a null data pointer would crash a reader
  ASSERT_TRUE(PostMessage(Rig.Window, MM_WIM_DATA, 0, reinterpret_cast<LPARAM>(&gone)));
  Rig.State->SkipBuffers = 0;
  ASSERT_TRUE(PostMessage(Rig.Window, MM_WIM_DATA, 0, reinterpret_cast<LPARAM>(&gone)));
  TMeterRig::Drain();

  EXPECT_EQ(Rig.State->SkipBuffers, 0);
  EXPECT_EQ(Rig.State->ProgressCount, 9);
  EXPECT_EQ(Rig.Display, before);
  EXPECT_TRUE(Rig.Card->Calls().empty());
}

// A failure in the analysis must not cost the ring its buffer: it is handed
// back, and the failure still reaches the caller.
TEST_F(BufferHandlerTest, FailingAnalysisStillHandsTheBufferBack) {
  Rig.State->SkipBuffers = 0;
  Rig.State->Mode = 'R';
  Rig.State->OpenRp = 1e12;
  Rig.Take = [](const char*, long) -> TMeterStep { throw std::runtime_error("analysis failed"); };
  const TBuffer buffer = DividerBuffer(4700.0, 980, 19661.0, 0.0);
  const std::size_t before = Rig.HandedBack();
  for (int i = 0; i < 8; ++i) EXPECT_THROW(Rig.Record(buffer), std::runtime_error) << i;
  EXPECT_EQ(Rig.HandedBack() - before, 8u);
  EXPECT_EQ(Rig.Card->QueuedBuffers(), 3u);
  EXPECT_TRUE(Rig.WaveIn->IsRecording());

  Rig.Take = nullptr;
  EXPECT_TRUE(Rig.Record(buffer));
  EXPECT_EQ(Rig.Display.ResultLabel.Caption, "4.70 kOhm");
}

// The level search's volume reaches the device at once through PresetVolume.
TEST_F(BufferHandlerTest, LevelSearchSetsTheDeviceVolume) {
  Rig.State->SkipBuffers = 0;
  Rig.ToneGen->LeftVolume = 30;
  Rig.ToneGen->Play();
  Rig.Card->ClearCalls();
  ASSERT_TRUE(Rig.Record(Constant(0, 2000)));  // far too low: the search starts
  EXPECT_EQ(Rig.ToneGen->LeftVolume(), 64);
  const auto volumes = Rig.Card->CallsNamed("waveOutSetVolume");
  ASSERT_EQ(volumes.size(), 1u);
  EXPECT_EQ(volumes[0].Arguments[1], 64u * 65535 / 100);
  EXPECT_EQ(Rig.Card->CallsNamed("PlaySoundA").size(), 0u);

  // Low all the way: 127 in the end, handed to the tone as 100.
  for (int i = 0; i < 13; ++i) ASSERT_TRUE(Rig.Record(Constant(0, 2000)));
  EXPECT_FALSE(Rig.State->AutoLevelActive);
  EXPECT_EQ(Rig.State->LevelVolume, 127);
  EXPECT_EQ(Rig.ToneGen->LeftVolume(), 100);
  EXPECT_TRUE(Rig.Card->SoundLooping());
  // At 100 % the trigger stays quiet, and the low level is shown as a warning.
  for (int i = 0; i < 16; ++i) ASSERT_TRUE(Rig.Record(Constant(0, 2000)));
  EXPECT_FALSE(Rig.State->AutoLevelActive);
  EXPECT_TRUE(Rig.State->LevelLow);
}

TEST_F(BufferHandlerTest, DiagnosticsShowTheTonesVolumeAndTheLevels) {
  Rig.State->SkipBuffers = 0;
  Rig.State->DiagnosticsOpen = true;
  ASSERT_TRUE(Rig.Record(Constant(-3277, 19661)));
  EXPECT_EQ(Rig.Display.SpeakerLabel.Caption, "64 %");
  EXPECT_EQ(Rig.Display.LineLeftLabel.Caption, "10.0 %");
  EXPECT_EQ(Rig.Display.LineRightLabel.Caption, "60.0 %");
}

// The evaluation takes the frequency the tone plays, not the mode's.
TEST_F(BufferHandlerTest, EvaluationUsesTheFrequencyThatPlays) {
  Rig.State->SkipBuffers = 0;
  Rig.ToneGen->Stop();
  Rig.ToneGen->Frequency = 11025;
  Rig.ToneGen->Play();
  ASSERT_TRUE(Rig.Record(
      DividerBuffer(Parallel(CapacitorImpedance(47e-9, 11025), 1e6), 11025, 19661.0, 1.0)));
  EXPECT_EQ(Rig.Display.ResultLabel.Caption, "47.0 nF");
}

TEST_F(BufferHandlerTest, ProgressBarFollowsTheCountAfterTheHandBack) {
  Rig.State->ProgressScale = 100.0 / 24;
  Rig.Display.ProgressBar.Visible = true;
  const TBuffer silence = Constant(0, 0);
  for (int i = 1; i <= 5; ++i) {
    ASSERT_TRUE(Rig.Record(silence));
    EXPECT_EQ(Rig.State->ProgressCount, i);
  }
  EXPECT_EQ(Rig.Display.ProgressBar.Position, 21);  // 5 x 100/24 = 20.83
  Rig.Display.ProgressBar.Visible = false;
  Rig.State->SkipBuffers = 1;
  ASSERT_TRUE(Rig.Record(silence));
  EXPECT_EQ(Rig.State->ProgressCount, 6);
  EXPECT_EQ(Rig.Display.ProgressBar.Position, 21);
}

}  // namespace

namespace {

// A change of frequency stops the player before anything else reaches the
// card (the image is rebuilt) and plays again last; a change of level alone
// never interrupts the tone.
TEST_F(BufferHandlerTest, EachToneChangeReachesTheCard) {
  struct Case {
    const char* Name;
    TToneChange Change;
    bool Restarts;
    int Frequency, LeftVolume;
  } cases[] = {
      {"None", {}, false, 980, 30},
      {"Level", TToneChange::Level(50), false, 980, 50},
      {"Frequency", TToneChange::Frequency(11025), true, 11025, 30},
      {"FrequencyAtLevel", TToneChange::FrequencyAtLevel(11025, 80), true, 11025, 80},
  };
  for (const Case& c : cases) {
    Rig.ToneGen->Stop();
    Rig.ToneGen->Frequency = 980;
    Rig.ToneGen->LeftVolume = 30;
    Rig.ToneGen->Play();
    Rig.Card->ClearCalls();
    ApplyToneChange(*Rig.ToneGen, c.Change);
    const std::vector<std::string> calls = Rig.Card->CallNames();
    const auto plays = std::ranges::count(calls, std::string("PlaySoundA"));
    if (c.Restarts) {
      ASSERT_FALSE(calls.empty()) << c.Name;
      EXPECT_EQ(calls.front(), "PlaySoundA") << c.Name;
      EXPECT_EQ(calls.back(), "PlaySoundA") << c.Name;
    } else {
      EXPECT_EQ(plays, 0) << c.Name;
    }
    EXPECT_EQ(Rig.ToneGen->Frequency(), c.Frequency) << c.Name;
    EXPECT_EQ(Rig.ToneGen->LeftVolume(), c.LeftVolume) << c.Name;
    EXPECT_EQ(Rig.Card->OutputVolume & 0xFFFF, c.LeftVolume * 65535u / 100) << c.Name;
    EXPECT_TRUE(Rig.Card->SoundLooping()) << c.Name;
  }
}

// The meter's tone at each mode's own frequency is the layered sine it always
// was; at any other it is a sine of exact phase, whole periods in its second.
TEST_F(BufferHandlerTest, TheToneIsExactAtEveryFrequencyButEachModesOwn) {
  Rig.ToneGen->Duration = 1000;  // as the window's stored settings have it
  for (const int hertz : {980, 11025, 1000, 120, 10000, 2500, 20000, 21}) {
    ApplyToneChange(*Rig.ToneGen, TToneChange::Start(hertz, 64));
    const std::uint8_t* image = Rig.ToneGen->GetDataBuffer();
    ASSERT_NE(image, nullptr) << hertz;
    const TWaveFormat format = WaveFormatOf(tg16Bit, tgHiQ, false);
    const auto rate = static_cast<std::int64_t>(format.SampleRate());
    const std::int64_t frames = (GetLE32(image + 40)) / 2;
    ASSERT_EQ(frames, rate) << "one second";
    const auto sample = [&](std::int64_t i) {
      return static_cast<std::int16_t>(GetLE16(image + WaveHeaderSize + 2 * i));
    };
    if (hertz == 980 || hertz == 11025) {
      EXPECT_FALSE(Rig.ToneGen->ExactPhase()) << hertz;
      std::vector<std::uint8_t> layered(static_cast<std::size_t>(2 * frames), 0);
      TNoiseGenerator noise;
      SynthesiseLayer(layered.data(), frames, format, {100, hertz, tgSine}, noise);
      EXPECT_EQ(std::memcmp(layered.data(), image + WaveHeaderSize, layered.size()), 0) << hertz;
      continue;
    }
    EXPECT_TRUE(Rig.ToneGen->ExactPhase()) << hertz;
    int worst = 0;
    for (std::int64_t i = 0; i < frames; ++i) {
      const double turn = static_cast<double>((hertz * i) % rate) / static_cast<double>(rate);
      const double exact = std::sin(2.0 * std::numbers::pi * turn) / 2.0 * 65534.0;
      worst = std::max(worst, std::abs(sample(i) - static_cast<int>(std::trunc(exact))));
    }
    EXPECT_LE(worst, 1) << hertz;
  }
}

// Between whole hertz (a sweep's low points) the image is the loop that holds
// the frequency, and the reading is taken at the frequency it plays.
TEST_F(BufferHandlerTest, AFractionOfAHertzPlaysInALoopOfItsOwn) {
  for (const double hertz : {21.45, 24.49, 407.33}) {
    ApplyToneChange(*Rig.ToneGen, TToneChange::ExactFrequency(hertz));
    EXPECT_TRUE(Rig.ToneGen->ExactPhase()) << hertz;
    EXPECT_EQ(Rig.ToneGen->Frequency(), static_cast<int>(std::lround(hertz))) << hertz;
    EXPECT_NEAR(Rig.ToneGen->PlayedHertz() / hertz, 1.0, 1e-7) << hertz;
    const std::uint8_t* image = Rig.ToneGen->GetDataBuffer();
    ASSERT_NE(image, nullptr) << hertz;
    const std::int64_t frames = GetLE32(image + 40) / 2;
    const TExactLoop loop = ExactLoopFor(hertz, 96000, TToneGen::LongestExactLoop);
    EXPECT_EQ(frames, loop.Frames) << hertz;
  }
  ApplyToneChange(*Rig.ToneGen, TToneChange::ExactFrequency(980.0));
  EXPECT_FALSE(Rig.ToneGen->ExactPhase()) << "each mode's own tone as it was";
  EXPECT_EQ(Rig.ToneGen->PlayedHertz(), 980.0);
}

// A sweep's wave of many tones plays as the whole loop at the level that
// plays; its buffers are left in the state for the sweep, with no reading
// and no level search however far the level strays; a sine of the meter's
// own, of any kind, ends it.
TEST_F(BufferHandlerTest, AWaveOfManyTonesPlaysUntilASineOfTheMetersOwn) {
  const int rate = PlaybackRate(*Rig.ToneGen);
  std::vector<double> samples(static_cast<std::size_t>(rate));
  for (std::size_t n = 0; n < samples.size(); ++n)
    samples[n] = (std::sin(2.0 * std::numbers::pi * 100.0 * n / rate) +
                  std::sin(2.0 * std::numbers::pi * 1500.0 * n / rate)) /
                 2.0;
  const auto wave = std::make_shared<const std::vector<double>>(samples);
  const std::vector<TToneChange> sines = {TToneChange::Frequency(1000),
                                          TToneChange::FrequencyAtLevel(1000, 40),
                                          TToneChange::Start(980, 64)};
  for (const TToneChange& sine : sines) {
    Rig.ToneGen->LeftVolume = 30;
    Rig.State->SkipBuffers = 0;
    ApplyToneChange(*Rig.ToneGen, TToneChange::Loop(wave));
    EXPECT_TRUE(Rig.ToneGen->PlaysLoopWave());
    EXPECT_TRUE(ReadTone(*Rig.ToneGen).Wave);
    EXPECT_EQ(Rig.ToneGen->LeftVolume(), 30);
    EXPECT_TRUE(Rig.Card->SoundLooping());
    const std::uint8_t* image = Rig.ToneGen->GetDataBuffer();
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(GetLE32(image + 40) / 2, static_cast<std::uint32_t>(rate)) << "the wave's length";
    std::vector<std::uint8_t> expected(2 * samples.size(), 0);
    SynthesiseWave(expected.data(), rate, WaveFormatOf(tg16Bit, tgHiQ, false), {100, 1000, tgSine},
                   samples);
    EXPECT_EQ(std::memcmp(expected.data(), image + WaveHeaderSize, expected.size()), 0);

    ASSERT_TRUE(Rig.Record(Constant(-7, 2000)));  // a sine's level would be searched
    EXPECT_TRUE(Rig.LastStep.SamplesForOthers);
    EXPECT_FALSE(Rig.LastStep.HasReading());
    EXPECT_FALSE(Rig.State->AutoLevelActive);
    EXPECT_EQ(Rig.ToneGen->LeftVolume(), 30);
    EXPECT_EQ(Rig.State->LeftSamples[Frames - 1], -7);
    EXPECT_EQ(Rig.State->DiffSamples[Frames - 1], 2007);

    ApplyToneChange(*Rig.ToneGen, sine);
    EXPECT_FALSE(Rig.ToneGen->PlaysLoopWave()) << sine.Kind;
    EXPECT_FALSE(ReadTone(*Rig.ToneGen).Wave) << sine.Kind;
    EXPECT_EQ(Rig.ToneGen->Frequency(), sine.Value) << sine.Kind;
  }
}

TEST_F(BufferHandlerTest, TheStartPlaysOnTheLeftOnly) {
  Rig.ToneGen->Stop();
  Rig.ToneGen->RightVolume = 100;
  Rig.Card->ClearCalls();
  ApplyToneChange(*Rig.ToneGen, TToneChange::Start(980, 64));
  EXPECT_EQ(Rig.ToneGen->Frequency(), 980);
  EXPECT_EQ(Rig.ToneGen->LeftVolume(), 64);
  EXPECT_EQ(Rig.ToneGen->RightVolume(), 0);
  EXPECT_EQ(Rig.Card->OutputVolume & 0xFFFF, 64u * 65535 / 100);
  EXPECT_EQ(Rig.Card->OutputVolume >> 16, 0u) << "nothing on the right";
  EXPECT_TRUE(Rig.Card->SoundLooping());
}

}  // namespace
