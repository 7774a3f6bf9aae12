/*
 * Turns one reading into label captions and visibility. Level flags are refreshed from the right
 * peak first, then the pass counter decides whether a bad level gives way to the value or replaces
 * it. The counter lives in the meter state, so the alternation carries across calls.
 */
#include "engine/ResultDisplay.h"

#include <string_view>

#include "engine/SecondaryLine.h"

namespace {

void ShowValue(TMeterState& state, TDisplayModel& display, const TReading& reading) {
  display.InfoLabel.Visible = false;
  display.ExtraLabel.Visible = false;
  display.ResultLabel.Visible = true;
  display.CalLabel.Visible = true;
  // In another mode the previous caption stays; only the secondary line is rewritten.
  if (state.Mode == 'R' || state.Mode == 'C' || state.Mode == 'L')
    display.ResultLabel.Caption =
        reading.Valid ? ValueCaption(state.Mode, reading.Value, reading.Uncertainty).View()
                      : std::string_view(NoValueText);
  display.SecondaryLabel.Caption = SecondaryText(state, reading).View();
  display.SecondaryLabel.Visible = true;
}

void ShowWarning(TMeterState& state, TDisplayModel& display) {
  display.InfoLabel.Visible = true;
  display.ResultLabel.Visible = false;
  display.SecondaryLabel.Visible = false;
  display.CalLabel.Visible = true;
  if (state.LevelLow) display.InfoLabel.Caption = "line in level low !";
  if (state.LevelOverflow) display.InfoLabel.Caption = "line in level overflow !";
  if (!state.Calibrated) {
    display.ExtraLabel.Visible = true;
    display.ExtraLabel.Caption = "not calibrated !";
  }
}

}  // namespace

TShown ShowResult(TMeterState& state, TDisplayModel& display, const TReading& reading) {
  // Returns before touching flags or counter, so the cycle later resumes where it stood.
  if (state.FixedLevelMode || state.Hold) return TShown::shNothing;
  state.LevelLow = state.PeakRight <= LevelLowLimit;
  state.LevelOverflow = state.PeakRight >= LevelOverflowLimit;
  state.ResultShown = true;
  const bool levelGood = !state.LevelLow && !state.LevelOverflow;
  // A missing calibration is said on the second line; only the level
  // takes the value's place.
  const bool value = levelGood || state.DisplayCount < ValuePasses;
  if (value)
    ShowValue(state, display, reading);
  else
    ShowWarning(state, display);
  // Good passes count too: if the level turns bad at count 12, the warning shows at once, through
  // 15, then the value for counts 0 to 9.
  ++state.DisplayCount;
  if (state.DisplayCount >= DisplayCycle) state.DisplayCount = 0;
  return value ? TShown::shValue : TShown::shWarning;
}
