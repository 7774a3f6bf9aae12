#include "engine/Commands.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "engine/CalibrationCommands.h"
#include "units/NumberText.h"

namespace {

constexpr double StepOneProgressScale = 100.0 / 24;
// Five passed over and ten summed at each of the two frequencies.
constexpr double StepThreeProgressScale = 100.0 / 30;
constexpr double StepTwoProgressScale = 100.0 / 34;

void ShowProgressFromZero(TMeterState& state, TDisplayModel& display, double scale) {
  state.ProgressCount = 0;
  state.ProgressScale = scale;
  display.ProgressBar.Position = 0;
  display.ProgressBar.Visible = true;
}

// The texts of a calibration step that runs without the user.
void ShowStepRunning(TDisplayModel& display, const char* text) {
  display.InfoLabel.Visible = true;
  display.InfoLabel.Caption = text;
  display.ExtraLabel.Visible = false;
  display.CalLabel.Visible = false;
}

// Measuring goes on at another frequency: the result in view is not of it.
void ShowAdjustingFrequency(TMeterState& state, TDisplayModel& display) {
  state.SkipBuffers = CommandSkipBuffers;
  state.ResultShown = false;
  display.InfoLabel.Caption = "adjusting frequency";
}

std::string FixedLevelText(int hertz) { return "fixed output level @ " + WholeText(hertz) + "Hz"; }

TMeterStep ToneTo(TToneChange tone) {
  TMeterStep step;
  step.Tone = std::move(tone);
  return step;
}

}  // namespace

void CreateMeter(TMeterState& state, TDisplayModel& display) {
  ApplyCreationValues(state);
  state.SoundcardOk = false;
  display.DiagnosticsOpen = state.DiagnosticsOpen;
  display.FreqLabel.Visible = false;
  display.FreqShape.Visible = false;
  // Shown again with the first result.
  display.CalLabel.Visible = false;
}

void TakeCaptureStart(TMeterState& state, TDisplayModel& display, bool started) {
  if (started)
    state.SoundcardOk = true;
  else
    ShowSoundcardError(state, display, "failed to open soundcard");
}

void ShowSoundcardError(TMeterState& state, TDisplayModel& display, std::string_view cause) {
  display.InfoLabel.Caption = "soundcard error :";
  display.ExtraLabel.Caption = cause;
  display.InfoLabel.Visible = true;
  display.ExtraLabel.Visible = true;
  display.ProgressBar.Visible = false;
  for (TLabelModel* label : {&display.CalLabel, &display.RLabel, &display.CLabel, &display.LLabel})
    label->Visible = false;
  state.SoundcardOk = false;
}

void ShowRecordingStopped(TMeterState& state, TDisplayModel& display) {
  display.ResultLabel.Visible = false;
  ShowSoundcardError(state, display, "recording stopped");
}

void LoadStrayValues(TMeterState& state, const TStrayValues& values, bool calibrated) {
  state.OpenRp = values.OpenRp;
  state.ShortRs = values.ShortRs;
  state.StrayCapacitance = values.StrayCapacitance;
  state.StrayInductance = values.StrayInductance;
  if (!calibrated) return;
  state.Calibrated = true;
  LoadCalibrations(
      state, {{values.OpenRp, values.ShortRs, values.StrayCapacitance, values.StrayInductance}});
}

TStrayValues StrayValues(const TMeterState& state) {
  return {state.OpenRp, state.ShortRs, state.StrayCapacitance, state.StrayInductance};
}

TMeterStep StartMeasuring(TMeterState& state, TDisplayModel& display) {
  ApplyMeasuringValues(state);
  display.InfoLabel.Caption = "initialisation";
  display.ProgressBar.Visible = false;
  state.FrequencyChoice.Candidate = 0;
  state.FrequencyChoice.Votes = 0;
  return ToneTo(TToneChange::Start(MeasuringFrequency(state, state.Mode), MeasuringLevel));
}

TMeterStep CalibrateCommand(TMeterState& state, TDisplayModel& display) {
  TMeterStep step;
  switch (state.CalPhase) {
    case 0:
      // Nothing is summed or shown while the user prepares the leads.
      state.CycleCount = CycleIdle;
      state.ResultShown = false;
      display.ResultLabel.Visible = false;
      display.InfoLabel.Visible = true;
      display.InfoLabel.Caption = "calibration step 1 : leave";
      display.ExtraLabel.Visible = true;
      display.ExtraLabel.Caption = "connections open, click continue";
      display.CalLabel.Caption = "continue";
      // A through sweep of this calibration gives its own; cancelling brings the kept one back.
      state.ChannelTable.clear();
      state.CalPhase = 1;
      break;
    case 1:
      // The level is left as it is: the search of step 1 starts from there.
      step.Tone = TToneChange::Frequency(state.LowFrequency);
      state.SkipBuffers = StartSkipBuffers;
      state.CycleCount = 0;
      state.AutoLevelActive = true;
      state.AutoLevelStep = 0;
      ShowStepRunning(display, "calibration step 1 ...");
      step.CalButtonReleased = true;
      ShowProgressFromZero(state, display, StepOneProgressScale);
      state.CalPhase = 2;
      break;
    case 3:
      // Still at the low frequency: the engine moves on to the inductance itself.
      state.CycleCount = 0;
      ShowStepRunning(display, "calibration step 2 ...");
      step.CalButtonReleased = true;
      ShowProgressFromZero(state, display, StepTwoProgressScale);
      break;
    case ThroughWaitPhase:
      // Both inputs see the drive now: their ratio at each frequency is theirs.
      step.Tone = TToneChange::Frequency(state.LowFrequency);
      state.SkipBuffers = StartSkipBuffers;
      state.CycleCount = 0;
      ShowStepRunning(display, "calibration step 3 ...");
      step.CalButtonReleased = true;
      ShowProgressFromZero(state, display, StepThreeProgressScale);
      state.CalPhase = ThroughLowPhase;
      break;
    default:
      break;
  }
  return step;
}

TMeterStep ModeCommand(TMeterState& state, TDisplayModel& display, const TToneReading& tone,
                       char mode) {
  const auto* setting =
      std::ranges::find(ModeSettings, mode, [](const TModeSetting& s) { return s.Mode; });
  if (setting == std::end(ModeSettings)) return {};
  if (state.CalPhase != 0 || state.Mode == mode) return {};
  state.Mode = mode;
  display.SelectShape.Left = setting->DotLeft;
  display.SelectShape.Top = setting->DotTop;
  // Auto judges the part anew in the new quantity.
  state.FrequencyChoice.Candidate = 0;
  state.FrequencyChoice.Votes = 0;
  const int frequency = MeasuringFrequency(state, mode);
  // The next result simply comes in the new quantity.
  if (tone.Frequency == frequency) return {};
  return AdjustFrequency(state, display, frequency);
}

TMeterStep AdjustFrequency(TMeterState& state, TDisplayModel& display, int hertz) {
  display.InfoLabel.Visible = true;
  display.ResultLabel.Visible = false;
  display.CalLabel.Visible = false;
  ShowAdjustingFrequency(state, display);
  return ToneTo(TToneChange::Frequency(hertz));
}

std::optional<TMeterStep> TestFrequencyCommand(TMeterState& state, TDisplayModel& display,
                                               const TToneReading& tone,
                                               const TFrequencyChoice& choice) {
  // Between a good opening of the card and the start nothing plays yet: the
  // start plays the choice, and auto begins where it says.
  if (!state.ToneStarted && state.SoundcardOk) {
    state.FrequencyChoice = choice;
    if (choice.Kind == TFrequencyChoice::fcAuto) state.FrequencyChoice.Hertz = AutoStartFrequency;
    return TMeterStep{};
  }
  if (state.CalPhase != 0 || !state.SoundcardOk) return std::nullopt;
  const int before = MeasuringFrequency(state, state.Mode);
  state.FrequencyChoice = choice;
  state.FrequencyChoice.Candidate = 0;
  state.FrequencyChoice.Votes = 0;
  // Auto starts from where the mode measures now: the next reading judges it.
  if (choice.Kind == TFrequencyChoice::fcAuto) state.FrequencyChoice.Hertz = before;
  const int frequency = MeasuringFrequency(state, state.Mode);
  // At fixed level the tone stays the wiring check's; stop brings the new one.
  if (state.FixedLevelMode || tone.Frequency == frequency) return TMeterStep{};
  return AdjustFrequency(state, display, frequency);
}

TMeterStep FixedLevelCommand(TMeterState& state, TDisplayModel& display) {
  if (!state.FixedLevelMode) {
    display.FreqLabel.Visible = true;
    display.FreqShape.Visible = true;
    display.FreqLabel.Caption = "high freq.";
    display.ResultLabel.Visible = false;
    display.InfoLabel.Visible = true;
    display.ExtraLabel.Visible = true;
    display.ProgressBar.Visible = false;
    display.LevelLabel.Caption = "stop";
    display.InfoLabel.Caption = FixedLevelText(state.LowFrequency);
    display.ExtraLabel.Caption = "click on stop to measure";
    state.FixedLevelMode = true;
    display.CalLabel.Visible = false;
    // The low frequency whatever the mode: the wiring check starts there.
    return ToneTo(TToneChange::FrequencyAtLevel(state.LowFrequency, FixedLevel));
  }
  display.FreqLabel.Visible = false;
  display.FreqShape.Visible = false;
  display.InfoLabel.Visible = true;
  display.ExtraLabel.Visible = false;
  display.ResultLabel.Visible = false;
  display.CalLabel.Visible = false;
  ShowAdjustingFrequency(state, display);
  const int frequency = MeasuringFrequency(state, state.Mode);
  state.FixedLevelMode = false;
  display.LevelLabel.Caption = "level 80 %";
  display.CalLabel.Visible = true;
  return ToneTo(TToneChange::FrequencyAtLevel(frequency, MeasuringLevel));
}

TMeterStep FrequencyCommand(TMeterState& state, TDisplayModel& display, const TToneReading& tone) {
  const bool toHigh = tone.Frequency == state.LowFrequency;
  const int frequency = toHigh ? state.HighFrequency : state.LowFrequency;
  // The label names the frequency the next click selects.
  display.FreqLabel.Caption = toHigh ? "low freq." : "high freq.";
  display.InfoLabel.Caption = FixedLevelText(frequency);
  return ToneTo(TToneChange::FrequencyAtLevel(frequency, FixedLevel));
}

TMeterStep DiagnosticsCommand(TMeterState& state, TDisplayModel& display) {
  state.DiagnosticsOpen = !state.DiagnosticsOpen;
  display.DiagnosticsOpen = state.DiagnosticsOpen;
  TMeterStep step;
  step.PanelToggled = true;
  return step;
}

bool ReferenceCommand(TMeterState& state, double ohms, double tolerance) {
  if (!std::isfinite(ohms) || !(ohms > 0.0)) return false;
  if (!(tolerance >= 0.0 && tolerance < 1.0)) return false;
  state.ReferenceResistance = ohms;
  state.ReferenceTolerance = tolerance;
  SelectCalibration(state);
  return true;
}

void EstimatorCommand(TMeterState& state, TEstimator estimator) { state.Estimator = estimator; }

TMeterStep ToneCommand(TMeterState& state, double hertz) {
  state.SkipBuffers = StartSkipBuffers;
  state.ToneForOthers = true;
  return ToneTo(TToneChange::ExactFrequency(hertz));
}

TMeterStep WaveToneCommand(TMeterState& state, std::shared_ptr<const std::vector<double>> wave) {
  state.SkipBuffers = 0;
  state.ToneForOthers = true;
  return ToneTo(TToneChange::Loop(std::move(wave)));
}

TMeterStep ModeToneCommand(TMeterState& state) {
  state.SkipBuffers = CommandSkipBuffers;
  state.ToneForOthers = false;
  return ToneTo(
      TToneChange::Frequency(state.Mode == 'L' ? state.HighFrequency : state.LowFrequency));
}
