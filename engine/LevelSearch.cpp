/*
 * Flags a level search when the recorded drive leaves its bounds during measuring, then runs it
 * one buffer per call. AutoLevelStep carries the position between calls and LevelVolume the
 * estimate; each new volume goes out as the returned tone change.
 */
#include "engine/LevelSearch.h"

void CheckLevelTrigger(TMeterState& state, TDisplayModel& display, int leftVolume) {
  const bool measuring = state.CycleCount > CycleClosing;
  const bool outOfRange = state.PeakRight > LevelUpperBound || state.PeakRight < LevelLowerBound;
  if (measuring && outOfRange && leftVolume < FullVolume && !state.FixedLevelMode) {
    state.AutoLevelActive = true;
    display.InfoLabel.Caption = "adjusting level";
  }
}

TToneChange LevelSearchStep(TMeterState& state, TDisplayModel& display) {
  ++state.ProgressCount;
  display.InfoLabel.Visible = true;

  const int step = state.AutoLevelStep;
  if (step == 0) {
    display.InfoLabel.Visible = true;
    display.ResultLabel.Visible = false;
    state.LevelVolume = LevelStartVolume;
    state.AutoLevelStep = 1;
    return TToneChange::Level(LevelStartVolume);
  }
  // Back to step 0, so that the next search starts afresh.
  if (step >= LastLevelStep) {
    state.AutoLevelActive = false;
    state.AutoLevelStep = 0;
    return {};
  }
  ++state.AutoLevelStep;
  if (step % 2 == 1) return {};  // the buffer after a change is passed over

  // Steps 2, 4, ... 12 move by 32, 16, ... 1.
  const int delta = 64 >> (step / 2);
  // From 64 the moves add up to 63 at most: the volume stays within 1 to 127.
  if (state.PeakRight >= LevelTarget)
    state.LevelVolume = static_cast<std::uint16_t>(state.LevelVolume - delta);
  else
    state.LevelVolume = static_cast<std::uint16_t>(state.LevelVolume + delta);
  // Only the tone is capped: 64 + 32 + 16 = 112 is sent as 100, while the next step moves from
  // 112.
  return TToneChange::Level(state.LevelVolume >= FullVolume ? FullVolume : state.LevelVolume);
}
