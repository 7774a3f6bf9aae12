/*
 * Moves lead corrections between the values in force in the meter state and the list of kept
 * calibrations. SelectCalibration copies a matching entry into force, while KeepCalibration and
 * CalibrationsKept build an entry from the values in force. During a calibration those same fields
 * can hold unfinished sums, so CalPhase decides whether they may be saved, and cancelling has to
 * restore them from the list.
 */
#include "engine/CalibrationCommands.h"

#include <algorithm>
#include <string>

namespace {

// Reference and Rate are not copied: they describe the meter as it is now, and an entry must not
// change them. A default entry clears the strays and the channel table.
void TakeStrays(TMeterState& state, const TLeadCalibration& c) {
  state.OpenRp = c.OpenRp;
  state.ShortRs = c.ShortRs;
  state.StrayCapacitance = c.StrayCapacitance;
  state.StrayInductance = c.StrayInductance;
  state.OpenConductanceError = c.OpenConductanceError;
  state.ShortRsError = c.ShortRsError;
  state.StrayCapacitanceError = c.StrayCapacitanceError;
  state.StrayInductanceError = c.StrayInductanceError;
  state.ChannelLow = c.ChannelLow;
  state.ChannelHigh = c.ChannelHigh;
  state.ChannelLowHz = c.ChannelLowHz;
  state.ChannelHighHz = c.ChannelHighHz;
  state.ChannelError = c.ChannelError;
  state.ChannelTable = c.ChannelTable;
}

// The values are matched by position, so their order must stay that of the fields in
// TLeadCalibration.
TLeadCalibration InForce(const TMeterState& state) {
  return {state.OpenRp,
          state.ShortRs,
          state.StrayCapacitance,
          state.StrayInductance,
          state.OpenConductanceError,
          state.ShortRsError,
          state.StrayCapacitanceError,
          state.StrayInductanceError,
          state.ChannelLow,
          state.ChannelHigh,
          state.ChannelLowHz,
          state.ChannelHighHz,
          state.ChannelError,
          state.ReferenceResistance,
          state.SampleRate,
          state.ChannelTable};
}

// The one for the resistor fitted now and the rate recorded at.
bool ForThisMeter(const TMeterState& state, const TLeadCalibration& c) {
  return (c.Reference == 0.0 || SameReference(c.Reference, state.ReferenceResistance)) &&
         c.Rate == state.SampleRate;
}

}  // namespace

void SelectCalibration(TMeterState& state) {
  state.CalibrationWanted = false;
  // The first match wins, so the order of the list matters.
  if (const TLeadCalibration* c =
          CalibrationFor(state.Calibrations, state.ReferenceResistance, state.SampleRate)) {
    TakeStrays(state, *c);
    state.Calibrated = true;
    return;
  }
  // With an empty list the strays and the Calibrated flag stay as they are.
  if (state.Calibrations.empty()) return;
  // Strays measured through another resistor, or channels at another rate,
  // would be taken out wrongly.
  TakeStrays(state, {});
  state.Calibrated = false;
  state.CalibrationWanted = true;
  // With an entry for 10 kOhm at 44100 only, a meter at 96000 with that resistor asks "calibrate
  // at 96 kHz"; with another resistor it asks for a calibration for that one.
  state.CalibrateFor = HasCalibrationFor(state.Calibrations, state.ReferenceResistance)
                           ? CalibrateAtText(state.SampleRate)
                           : CalibrateForText(state.ReferenceResistance);
}

void LoadCalibrations(TMeterState& state, const TCalibrationSet& set) {
  state.Calibrations = set;
  SelectCalibration(state);
}

void KeepCalibration(TMeterState& state) {
  TCalibrationSet& set = state.Calibrations;
  // A calibration whose reference was not named stood for this one.
  std::erase_if(set, [&](const TLeadCalibration& c) { return ForThisMeter(state, c); });
  set.insert(set.begin(), InForce(state));
  state.Calibrated = true;
  state.CalibrationWanted = false;
}

TCalibrationSet CalibrationsKept(const TMeterState& state) {
  // This works on a copy, so the state's own list keeps its unnamed references.
  TCalibrationSet set = NamedReferences(state.Calibrations, state.ReferenceResistance);
  // The strays in force are the calibration for the resistor fitted, unless
  // a calibration runs and they hold its sums.
  if (state.CalPhase != 0 || !state.Calibrated) return set;
  const TLeadCalibration inForce = InForce(state);
  const TLeadCalibration* kept = CalibrationFor(set, state.ReferenceResistance, state.SampleRate);
  // An entry equal to the values in force keeps its place; replacing it would move it to the
  // front.
  if (kept != nullptr && *kept == inForce) return set;
  std::erase_if(set, [&](const TLeadCalibration& c) { return ForThisMeter(state, c); });
  set.insert(set.begin(), inForce);
  return set;
}

std::optional<TMeterStep> CancelCalibrationCommand(TMeterState& state, TDisplayModel& display) {
  if (state.CalPhase == 0) return std::nullopt;
  // The strays may hold a step's running sums: the kept ones come back.
  TakeStrays(state, {});
  SelectCalibration(state);
  state.CalPhase = 0;
  state.CycleCount = CycleMeasuring;
  state.SkipBuffers = StartSkipBuffers;
  // Step 1 starts a level search, which would otherwise go on taking the buffers after the cancel.
  state.AutoLevelActive = false;
  state.ResultShown = false;
  display.InfoLabel.Visible = true;
  display.InfoLabel.Caption = "calibration cancelled";
  display.ExtraLabel.Visible = false;
  display.ResultLabel.Visible = false;
  display.ProgressBar.Visible = false;
  display.CalLabel.Visible = true;
  display.CalLabel.Caption = "calibrate";
  TMeterStep step;
  // The calibration may have left the tone at another frequency, so these modes get their own
  // back.
  if (state.Mode == 'C' || state.Mode == 'R' || state.Mode == 'L')
    step.Tone = TToneChange::Frequency(MeasuringFrequency(state, state.Mode));
  return step;
}

bool KeepChannelTable(TMeterState& state, TDisplayModel& display, const TChannelTable& table) {
  // ValidChannelTable accepts an empty table, hence the separate test.
  if (state.CalPhase != ThroughWaitPhase || table.empty() || !ValidChannelTable(table))
    return false;
  // A table of 199 points is thinned to 100 by taking every second one, from index 0 to 198; one
  // of 100 or fewer is kept whole.
  state.ChannelTable = SpreadChannelTable(table);
  display.ProgressBar.Visible = false;
  display.InfoLabel.Visible = true;
  display.InfoLabel.Caption = "calibration step 3 : through";
  display.ExtraLabel.Visible = true;
  display.ExtraLabel.Caption =
      "channels at " + std::to_string(state.ChannelTable.size()) + " frequencies, click continue";
  display.CalLabel.Visible = true;
  // CalPhase stays at ThroughWaitPhase, so the next click on this label runs step 3 in
  // CalibrateCommand, which leaves the table alone.
  display.CalLabel.Caption = "continue";
  return true;
}
