#include "engine/ReadingCommands.h"

#include "engine/SecondaryLine.h"

namespace {

// The value on the display now: a measuring pass showed it and it is a number.
bool ValueShown(const TMeterState& state, const TDisplayModel& display) {
  return state.CycleCount == CycleMeasuring && state.ResultShown && !state.FixedLevelMode &&
         display.ResultLabel.Visible && state.Reading.Valid && state.Reading.Mode == state.Mode;
}

void ShowSecondary(const TMeterState& state, TDisplayModel& display) {
  if (!display.ResultLabel.Visible) return;
  TShortText text;
  if (state.Hold) text.Append(HoldMark);
  text.Append(SecondaryText(state, state.Reading).View());
  display.SecondaryLabel.Caption = text.View();
}

}  // namespace

std::optional<char> ModelNamed(std::string_view word) {
  if (word == "parallel") return ParallelModel;
  if (word == "series") return SeriesModel;
  if (word == "auto") return AutoModel;
  return std::nullopt;
}

std::string_view ModelName(char model) {
  if (model == SeriesModel) return "series";
  if (model == AutoModel) return "auto";
  return "parallel";
}

void SetModel(TMeterState& state, char model) { state.Model = model; }

bool ToggleRelative(TMeterState& state, TDisplayModel& display) {
  // A held display shows an older reading than the meter has: neither the
  // reference nor the deviation could be the one in view.
  if (state.Hold) return false;
  if (state.RelativeActive) {
    state.RelativeActive = false;
  } else {
    if (!ValueShown(state, display)) return false;
    state.RelativeActive = true;
    state.RelativeMode = state.Reading.Mode;
    state.RelativeValue = state.Reading.Value;
  }
  ShowSecondary(state, display);
  return true;
}

void ToggleHold(TMeterState& state, TDisplayModel& display) {
  state.Hold = !state.Hold;
  ShowSecondary(state, display);
}
