/*
 * Feeds synthetic stereo buffers to the intake and checks the meter state, the display model and
 * the tone change that comes back. A buffer is first counted against the start-up skips, then
 * split into left, right and difference samples and measured for its peaks. The right peak then
 * decides whether the level search starts or a reading is evaluated and shown. State and display
 * live in the fixture and carry over from one buffer to the next within a test, so tests that need
 * a buffer analysed at once first set SkipBuffers to 0.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "EngineTestSupport.h"
#include "engine/BufferIntake.h"

namespace {

// One whole pass: SplitChannels fills this many entries, and a buffer one frame shorter is
// refused.
constexpr int Frames = 16384;
const TToneReading Tone{980, 64};

TBuffer Constant(int left, int right) {
  return StereoBuffer(Frames, [&](int) { return std::pair{left, right}; });
}

// One frame of interest among zeros.
TBuffer OneFrame(int at, int left, int right) {
  // The cases place the frame at 0, 9000 and 16383, so a peak scan that missed either end of the
  // pass would fail.
  return StereoBuffer(Frames, [&](int i) {
    return i == at ? std::pair{left, right} : std::pair{0, 0};
  });
}

class BufferIntakeTest : public ::testing::Test {
 protected:
  // The length passed is that of the whole buffer, 65536 for 16384 frames of two 16-bit samples.
  TToneChange Take(const TBuffer& buffer, TToneReading tone = Tone) {
    return TakeBuffer(*State, Display, buffer.data(), static_cast<long>(buffer.size()), tone).Tone;
  }
  // The display as it stands now, for Unchanged to compare with.
  void WatchControls() { Watched = Display; }
  bool Unchanged() const { return Display == Watched; }

  // A started state has five buffers still to skip; gtest builds a new fixture, and so a new
  // state, for each test.
  std::unique_ptr<TMeterState> State = StartedMeterState();
  TDisplayModel Display;
  TDisplayModel Watched;
};

TEST_F(BufferIntakeTest, SkippedBuffersChangeOnlyTheCounts) {
  // With the panel open, a skipped buffer that was analysed by mistake would change the captions
  // and fail Unchanged.
  State->DiagnosticsOpen = true;
  State->ProgressCount = 254;
  const TBuffer loud = Constant(-12000, 25000);
  WatchControls();
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(Take(loud), TToneChange{});
    EXPECT_EQ(State->SkipBuffers, 4 - i);
  }
  EXPECT_EQ(State->LeftSamples[0], 0);
  EXPECT_EQ(State->RightSamples[Frames - 1], 0);
  EXPECT_EQ(State->PeakLeft, 0);
  EXPECT_EQ(State->PeakRight, 0);
  EXPECT_EQ(State->DisplayCount, 0);
  EXPECT_FALSE(State->AutoLevelActive);
  EXPECT_TRUE(Unchanged());
  EXPECT_EQ(State->ProgressCount, 3);  // 254 + 5, modulo 256

  // The sixth buffer is the first one analysed. Its right peak, 25000 / 32768 = 76.3 %, lies
  // within 40 % to 80 %, so no search begins.
  Take(loud);
  EXPECT_EQ(State->SkipBuffers, 0);
  EXPECT_EQ(State->PeakLeft, 12000);
  EXPECT_EQ(State->PeakRight, 25000);
  EXPECT_EQ(Display.LineRightLabel.Caption, "76.3 %");
}

TEST_F(BufferIntakeTest, PeaksAndDiagnosticsCaptions) {
  // Captions are the peak over 32768 with one decimal: 1000 gives 3.05, shown as 3.1 %. The
  // magnitude of -32768 is 32768, which does not fit in 16 signed bits, so the peaks need a wider
  // type.
  struct Case {
    const char* Name;
    TBuffer Buffer;
    int PeakLeft, PeakRight;
    const char* LeftCaption;
    const char* RightCaption;
  } cases[] = {
      {"silence", Constant(0, 0), 0, 0, "0.0 %", "0.0 %"},
      {"-32768 on the left", OneFrame(9000, -32768, 5), 32768, 5, "100.0 %", "0.0 %"},
      {"largest positive", OneFrame(16383, 1000, 32767), 1000, 32767, "3.1 %", "100.0 %"},
      {"sixty percent", OneFrame(0, -3277, 19661), 3277, 19661, "10.0 %", "60.0 %"},
      {"negative peak wins", Constant(-16384, -1), 16384, 1, "50.0 %", "0.0 %"},
  };
  State->SkipBuffers = 0;
  State->DiagnosticsOpen = true;
  // The state is shared by the cases, so the fall from 32767 to 19661 on the right shows that a
  // peak belongs to its own buffer and is no running maximum.
  for (const auto& c : cases) {
    Take(c.Buffer, {980, 64});
    EXPECT_EQ(State->PeakLeft, c.PeakLeft) << c.Name;
    EXPECT_EQ(State->PeakRight, c.PeakRight) << c.Name;
    EXPECT_EQ(Display.LineLeftLabel.Caption, c.LeftCaption) << c.Name;
    EXPECT_EQ(Display.LineRightLabel.Caption, c.RightCaption) << c.Name;
    EXPECT_EQ(Display.SpeakerLabel.Caption, "64 %") << c.Name;
  }
}

TEST_F(BufferIntakeTest, ClosedDiagnosticsPanelKeepsItsCaptions) {
  State->SkipBuffers = 0;
  Display.LineLeftLabel.Caption = "left";
  Take(Constant(1000, 20000));
  EXPECT_EQ(State->PeakRight, 20000);
  EXPECT_EQ(Display.LineLeftLabel.Caption, "left");
  EXPECT_EQ(Display.LineRightLabel.Caption, "");
  EXPECT_EQ(Display.SpeakerLabel.Caption, "");
}

TEST(BufferIntakeSplit, DifferenceWrapsInSixteenBits) {
  // The difference is right minus left, reduced to 16 bits: 20000 - (-20000) = 40000, and 40000 -
  // 65536 = -25536.
  struct Case {
    int Left, Right, Diff;
  } cases[] = {{-20000, 20000, -25536}, {20000, -20000, 25536}, {-32768, 32767, -1},
               {32767, -32768, 1},      {100, 300, 200},        {-32768, -32768, 0}};
  auto state = StartedMeterState();
  // The six cases repeat through the whole pass, so the first six frames hold each of them once.
  const TBuffer buffer = StereoBuffer(Frames, [&](int i) {
    const auto& c = cases[static_cast<std::size_t>(i) % std::size(cases)];
    return std::pair{c.Left, c.Right};
  });
  SplitChannels(*state, buffer.data());
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(state->LeftSamples[i], cases[i].Left);
    EXPECT_EQ(state->RightSamples[i], cases[i].Right);
    EXPECT_EQ(state->DiffSamples[i], cases[i].Diff) << cases[i].Left << " " << cases[i].Right;
  }
  EXPECT_EQ(state->LeftSamples[Frames], 0);  // only N frames are written
}

// A buffer too small for a whole pass, or none at all, is not read: half a
// reading would show as a wrong value.
TEST_F(BufferIntakeTest, BufferWithoutRoomForAPassIsNotAnalysed) {
  State->SkipBuffers = 0;
  State->DiagnosticsOpen = true;
  WatchControls();
  const TBuffer shortBuffer = StereoBuffer(Frames - 1, [](int) { return std::pair{5000, 20000}; });
  Take(shortBuffer);
  // The length claims a full pass, so the null pointer alone must stop the read.
  TakeBuffer(*State, Display, nullptr, 65536, Tone);
  EXPECT_EQ(State->PeakRight, 0);
  EXPECT_TRUE(Unchanged());
}

TEST_F(BufferIntakeTest, ProgressPositionRoundsHalvesToEven) {
  Display.ProgressBar.Visible = true;
  State->ProgressScale = 100.0 / 24;
  // The position is count times scale and is not held at 100: 255 * 100 / 24 = 1062.5 goes to the
  // even 1062. Computing the product in another order could lose the small excess that takes 15 to
  // 63 instead of 62.
  struct Case {
    std::uint8_t Count;
    int Position;
  } cases[] = {
      // 3, 9, 21 and 255 give exact halves in doubles; 15 and 27 give a little more.
      {0, 0},   {1, 4},    {3, 12},   {6, 25},   {9, 38},     {15, 63},
      {21, 88}, {24, 100}, {27, 113}, {29, 121}, {255, 1062},
  };
  for (const auto& c : cases) {
    State->ProgressCount = c.Count;
    ShowProgress(*State, Display);
    EXPECT_EQ(Display.ProgressBar.Position, c.Position) << int(c.Count);
  }
  State->ProgressScale = 100.0 / 34;
  State->ProgressCount = 17;  // 50 exactly
  ShowProgress(*State, Display);
  EXPECT_EQ(Display.ProgressBar.Position, 50);
}

TEST_F(BufferIntakeTest, HiddenProgressBarKeepsItsPosition) {
  Display.ProgressBar.Visible = false;
  Display.ProgressBar.Position = 7;
  State->ProgressScale = 100.0 / 24;
  const TBuffer silence = Constant(0, 0);
  // These buffers are all within the start-up skips, yet they count as progress. Shown, a count of
  // 3 would move the bar to 12.
  for (int i = 0; i < 3; ++i) {
    Take(silence);
    ShowProgress(*State, Display);
  }
  EXPECT_EQ(State->ProgressCount, 3);
  EXPECT_EQ(Display.ProgressBar.Position, 7);
}

// Measuring with a level outside 40 % to 80 %: the trigger and the first step
// of the search come in the same buffer, instead of a reading.
TEST_F(BufferIntakeTest, OutOfRangeLevelStartsTheSearchInTheSameBuffer) {
  State->SkipBuffers = 0;
  Display.ResultLabel.Caption = "100 nF";
  // 30000 / 32768 is 91.6 %, above the upper limit, so the caller gets a new level to set in place
  // of a reading.
  const TToneChange tone = Take(Constant(0, 30000), {980, 50});
  EXPECT_EQ(tone, TToneChange::Level(64));
  EXPECT_TRUE(State->AutoLevelActive);
  EXPECT_EQ(State->AutoLevelStep, 1);
  EXPECT_EQ(Display.InfoLabel.Caption, "adjusting level");
  // The old result is hidden but its text stays, as the evaluation that would replace it does not
  // run for this buffer.
  EXPECT_FALSE(Display.ResultLabel.Visible);
  EXPECT_EQ(Display.ResultLabel.Caption, "100 nF");
  EXPECT_EQ(State->DisplayCount, 0);
}

TEST_F(BufferIntakeTest, GoodLevelIsEvaluatedAndShown) {
  State->SkipBuffers = 0;
  // The right peak of 19661 is 60 %, inside the limits. The 22 kOhm across the capacitor must not
  // shift the capacitance shown.
  const TBuffer buffer =
      DividerBuffer(Parallel(CapacitorImpedance(100e-9, 980), 22000.0), 980, 19661.0, 0.3);
  EXPECT_EQ(Take(buffer), TToneChange{});
  EXPECT_FALSE(State->AutoLevelActive);
  EXPECT_EQ(Display.ResultLabel.Caption, "100 nF");
  EXPECT_TRUE(Display.ResultLabel.Visible);
  EXPECT_EQ(State->DisplayCount, 1);
}

}  // namespace
