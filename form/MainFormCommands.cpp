// The user's commands. The engine carries each out on the meter state and the
// display; the window passes the click on and plays what it asks of the tone.

#include <string>

#include "engine/CalibrationCommands.h"
#include "engine/Commands.h"
#include "engine/MeterState.h"
#include "form/BufferHandler.h"
#include "form/MainForm.h"
#include "platform/ui/Application.h"
#include "units/SiText.h"

TToneReading TMainForm::Tone() const { return ReadTone(ToneGen); }

void TMainForm::Apply(const TMeterStep& step) {
  ApplyToneChange(ToneGen, step.Tone);
  if (step.CalButtonReleased) CalShape.BrushColor = ButtonColour;
  if (step.PanelToggled)
    ClientHeight = Display.DiagnosticsOpen ? OpenClientHeight : ClosedClientHeight;
  ShowTestSettings();
  ShowDisplay();
}

void TMainForm::Command(const TMeterCommand& command) { Apply(command(MeterState, Display)); }

void TMainForm::ShowTestSettings() {
  if (!MeterState.DiagnosticsOpen) return;
  // Runs after every buffer: the captions are written only when their numbers change.
  if (MeterState.ReferenceResistance != ShownReference) {
    ShownReference = MeterState.ReferenceResistance;
    Display.ReferenceLabel.Caption = ReferenceText(ShownReference);
  }
  // At fixed level the frequency button stands here and the display names the tone.
  const bool shown = !MeterState.FixedLevelMode && ToneGen.Frequency() > 0;
  const int frequency = shown ? ReadTone(ToneGen).Frequency : 0;
  if (frequency != ShownFrequency) {
    ShownFrequency = frequency;
    Display.TestFrequencyLabel.Caption = shown ? std::to_string(frequency) + " Hz" : "";
  }
  Display.TestFrequencyLabel.Visible = shown;
}

void TMainForm::CalLabelClick() { Apply(CalibrateCommand(MeterState, Display)); }

bool TMainForm::CancelCalibration() {
  const std::optional<TMeterStep> step = CancelCalibrationCommand(MeterState, Display);
  if (!step) return false;
  Apply(*step);
  return true;
}

void TMainForm::ModeCommand(char mode) { Apply(::ModeCommand(MeterState, Display, Tone(), mode)); }
void TMainForm::RLabelClick() { ModeCommand('R'); }
void TMainForm::CLabelClick() { ModeCommand('C'); }
void TMainForm::LLabelClick() { ModeCommand('L'); }
void TMainForm::LevelLabelClick() { Apply(FixedLevelCommand(MeterState, Display)); }
void TMainForm::FreqLabelClick() { Apply(FrequencyCommand(MeterState, Display, Tone())); }
void TMainForm::HelpLabelClick() { Application.HelpJump(""); }
void TMainForm::OrskImageDblClick() { Apply(DiagnosticsCommand(MeterState, Display)); }

bool TMainForm::TestFrequencyCommand(const TFrequencyChoice& choice) {
  const std::optional<TMeterStep> step =
      ::TestFrequencyCommand(MeterState, Display, Tone(), choice);
  if (!step) return false;
  Apply(*step);
  return true;
}

bool TMainForm::ReferenceCommand(double ohms, double tolerance) {
  if (!::ReferenceCommand(MeterState, ohms, tolerance)) return false;
  ShowTestSettings();
  ShowDisplay();
  return true;
}

void TMainForm::EstimatorCommand(TEstimator estimator) {
  ::EstimatorCommand(MeterState, estimator);
}

// "Rref 10 kOhm": short enough for the panel beside the level button.
std::string ReferenceText(double ohms) {
  static constexpr TSiRange Ranges[] = {{1e6, SiAbove, 1, 1e6, 6, "M"}, {1e3, 1e6, 1, 1e3, 6, "k"}};
  return "Rref " + SiText(ohms, {.Ranges = Ranges, .Gap = " ", .Unit = "Ohm"}).Str();
}
