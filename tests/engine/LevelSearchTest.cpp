/*
 * Drives the automatic level search one buffer at a time and checks the volumes it settles on,
 * then checks what sets a search off. The search keeps its place in the meter state, so a run arms
 * it there, feeds a recorded peak before each deciding step and collects the tone changes that
 * come back. CheckLevelTrigger only arms the search or leaves it alone; LevelSearchStep does the
 * stepping and clears the active flag at the end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "engine/LevelSearch.h"

namespace {

struct TSearchRun {
  std::vector<int> LevelVolumes;  // after each deciding step
  std::vector<int> LeftVolumes;   // handed to the tone at each deciding step
  int FinalLevelVolume = 0;
  int Buffers = 0;
};

// Runs one search from its first buffer; `high` answers, for each of the six
// deciding steps, whether the recorded peak was 60 % or more.
TSearchRun RunSearch(TMeterState& state, TDisplayModel& display, const std::string& decisions,
                     int highPeak = 19661, int lowPeak = 19660) {
  // Arming takes both the flag and step 0; step 0 then sets the level to 64, so a state left over
  // from an earlier search can be used again.
  TSearchRun run;
  state.AutoLevelActive = true;
  state.AutoLevelStep = 0;
  int decision = 0;
  // The cap of 40 buffers ends the loop if a search never finishes; a complete one takes 14, steps
  // 0 to 13.
  while (state.AutoLevelActive && run.Buffers < 40) {
    // Read before the call, which moves the step on; the checks below are about the step just
    // carried out.
    const int step = state.AutoLevelStep;
    if (step >= 2 && step <= 12 && step % 2 == 0)
      state.PeakRight = decisions.at(decision++) == 'd' ? highPeak : lowPeak;
    const TToneChange tone = LevelSearchStep(state, display);
    ++run.Buffers;
    if (step == 0) {
      EXPECT_EQ(tone, TToneChange::Level(64));
    } else if (step % 2 == 1 || step == 13) {
      EXPECT_EQ(tone, TToneChange{}) << "step " << step;
    } else {
      EXPECT_EQ(tone.Kind, TToneChange::tcLevel) << "step " << step;
      run.LevelVolumes.push_back(state.LevelVolume);
      run.LeftVolumes.push_back(tone.Value);
    }
  }
  run.FinalLevelVolume = state.LevelVolume;
  return run;
}

// From 64 the level moves by 32, 16, 8, 4, 2 and 1. For "uudddu" that is 96, 112, 104, 100, 98,
// 99. The tone gets at most 100, but the level itself is not clipped: the step down by 8 starts
// from 112, not from 100.
TEST(LevelSearch, BisectionSequences) {
  struct Case {
    const char* Decisions;  // 'u' up (peak below 60 %), 'd' down
    std::vector<int> LevelVolumes, LeftVolumes;
  } cases[] = {
      {"uudddu", {96, 112, 104, 100, 98, 99}, {96, 100, 100, 100, 98, 99}},
      {"dddddd", {32, 16, 8, 4, 2, 1}, {32, 16, 8, 4, 2, 1}},
      {"uuuuuu", {96, 112, 120, 124, 126, 127}, {96, 100, 100, 100, 100, 100}},
      {"dududu", {32, 48, 40, 44, 42, 43}, {32, 48, 40, 44, 42, 43}},
  };
  for (const auto& c : cases) {
    auto state = StartedMeterState();
    TDisplayModel display;
    const TSearchRun run = RunSearch(*state, display, c.Decisions);
    EXPECT_EQ(run.Buffers, 14) << c.Decisions;
    EXPECT_EQ(run.LevelVolumes, c.LevelVolumes) << c.Decisions;
    EXPECT_EQ(run.LeftVolumes, c.LeftVolumes) << c.Decisions;
    EXPECT_FALSE(state->AutoLevelActive);
    EXPECT_EQ(state->AutoLevelStep, 0);
    EXPECT_EQ(state->ProgressCount, 14);
  }
}

// The peaks 19661 and 19660 lie on either side of the threshold. Six equal decisions end at 64 -
// 63 = 1 or 64 + 63 = 127.
TEST(LevelSearch, SixtyPercentExactlyCountsAsHigh) {
  auto state = StartedMeterState();
  TDisplayModel display;
  const TSearchRun atTarget = RunSearch(*state, display, "dddddd", 19661, 0);
  EXPECT_EQ(atTarget.FinalLevelVolume, 1);
  const TSearchRun below = RunSearch(*state, display, "uuuuuu", 0, 19660);
  EXPECT_EQ(below.FinalLevelVolume, 127);
}

TEST(LevelSearch, FirstStepHidesTheResult) {
  auto state = StartedMeterState();
  TDisplayModel display;
  display.InfoLabel.Visible = false;
  state->AutoLevelActive = true;
  LevelSearchStep(*state, display);
  EXPECT_TRUE(display.InfoLabel.Visible);
  EXPECT_FALSE(display.ResultLabel.Visible);
  EXPECT_EQ(state->AutoLevelStep, 1);
  EXPECT_EQ(state->LevelVolume, 64);
}

// Peaks of 13107 and 26214 still count as inside the band. At left volume 100 no search starts,
// whether the peak is low or high.
TEST(LevelSearchTrigger, StartsOnlyWhileMeasuringOutsideFortyToEightyPercent) {
  struct Case {
    int CycleCount, PeakRight, LeftVolume;
    bool FixedLevel, Starts;
  } cases[] = {
      {11, 13107, 64, false, false}, {11, 26214, 64, false, false}, {11, 13106, 64, false, true},
      {11, 26215, 64, false, true},  {11, 0, 99, false, true},      {11, 30000, 100, false, false},
      {11, 0, 100, false, false},    {11, 30000, 64, true, false},  {10, 30000, 64, false, false},
      {0, 0, 64, false, false},      {-1, 32768, 64, false, false}, {11, 32768, 1, false, true},
  };
  for (const auto& c : cases) {
    auto state = StartedMeterState();
    TDisplayModel display;
    state->CycleCount = c.CycleCount;
    state->PeakRight = c.PeakRight;
    state->FixedLevelMode = c.FixedLevel;
    state->AutoLevelStep = 0;
    CheckLevelTrigger(*state, display, c.LeftVolume);
    EXPECT_EQ(state->AutoLevelActive, c.Starts)
        << c.CycleCount << " " << c.PeakRight << " " << c.LeftVolume;
    EXPECT_EQ(display.InfoLabel.Caption, c.Starts ? "adjusting level" : "");
    EXPECT_EQ(state->AutoLevelStep, 0);
  }
}

// The peak of 30000 would start a search at this volume if none were running; here step 7 must
// survive, or the bisection would begin again.
TEST(LevelSearchTrigger, DuringASearchOnlyTheCaptionChanges) {
  auto state = StartedMeterState();
  TDisplayModel display;
  state->AutoLevelActive = true;
  state->AutoLevelStep = 7;
  state->PeakRight = 30000;
  CheckLevelTrigger(*state, display, 50);
  EXPECT_TRUE(state->AutoLevelActive);
  EXPECT_EQ(state->AutoLevelStep, 7);
  EXPECT_EQ(display.InfoLabel.Caption, "adjusting level");
}

}  // namespace
