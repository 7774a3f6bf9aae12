// The user's commands. Each changes only the meter state, the tone and what
// the controls show; the next buffer carries the change into the measurement.

#include <array>
#include <charconv>
#include <string>

#include "engine/MeterState.h"
#include "platform/ui/Application.h"
#include "window/MainForm.h"

namespace {

// Positions of the knob's dot beside each letter.
constexpr int RDotLeft = 325, RDotTop = 26;
constexpr int CDotLeft = 331, CDotTop = 37;
constexpr int LDotLeft = 325, LDotTop = 48;

constexpr std::int16_t MeasuringLevel = 64;
constexpr std::int16_t FixedLevel = 80;

}  // namespace

// The calibration button acts by CalPhase. Phase 0 shows the instruction and moves to 1, phase 1
// starts the first run and moves to 2, and phase 3 starts the second run and leaves the phase as
// it is. A click in phase 2 or any other value falls to the default case and changes nothing.
void TMainForm::CalLabelClick() {
  TMeterState& s = MeterState;
  switch (s.CalPhase) {
    case 0:
      // The old snapshot is dropped first, so an uncalibrated meter enters the run with no earlier
      // values rather than a set left from a previous run.
      CalibrationBefore.reset();
      if (s.Calibrated)
        CalibrationBefore =
            CalibrationValues{s.OpenRp, s.ShortRs, s.StrayCapacitance, s.StrayInductance};
      s.CycleCount = CycleIdle;
      s.ResultShown = false;
      ResultLabel.Visible = false;
      InfoLabel.Visible = true;
      InfoLabel.Caption = "calibration step 1 : leave";
      ExtraLabel.Visible = true;
      ExtraLabel.Caption = "connections open, click continue";
      CalLabel.Caption = "continue";
      s.CalPhase = 1;
      break;
    case 1:
      // The tone is stopped before its frequency changes and then played again, the order used
      // wherever this code changes the frequency.
      ToneGen.Stop();
      ToneGen.Frequency = static_cast<std::int16_t>(s.LowFrequency);
      ToneGen.Play();
      s.SkipBuffers = StartSkipBuffers;
      s.CycleCount = 0;
      s.AutoLevelActive = true;
      s.AutoLevelStep = 0;
      InfoLabel.Visible = true;
      InfoLabel.Caption = "calibration step 1 ...";
      ExtraLabel.Visible = false;
      CalLabel.Visible = false;
      CalShape.BrushColor = ButtonColour;
      s.ProgressCount = 0;
      // The floating-point 100.0 matters: integer 100 / 24 would give 4 instead of about 4.17.
      s.ProgressScale = 100.0 / 24;
      ProgressBar.Position = 0;
      ProgressBar.Visible = true;
      s.CalPhase = 2;
      break;
    case 3:
      s.CycleCount = 0;
      InfoLabel.Visible = true;
      InfoLabel.Caption = "calibration step 2 ...";
      ExtraLabel.Visible = false;
      CalLabel.Visible = false;
      CalShape.BrushColor = ButtonColour;
      s.ProgressCount = 0;
      s.ProgressScale = 100.0 / 34;
      ProgressBar.Position = 0;
      ProgressBar.Visible = true;
      break;
    default:
      break;
  }
}

// Moves the knob to a quantity and retunes the tone if needed. During calibration, or when the
// mode is already chosen, nothing changes.
void TMainForm::SelectQuantity(char mode, int left, int top, std::uint16_t frequency) {
  TMeterState& s = MeterState;
  if (s.CalPhase != 0 || s.Mode == mode) return;
  s.Mode = mode;
  SelectShape.Left = left;
  SelectShape.Top = top;
  // R and C share the low frequency, so going from R to C ends here, with mode and dot changed but
  // the tone and the shown result left alone. Going from R to L continues, provided the two
  // frequencies differ.
  if (ToneGen.Frequency() == frequency) return;
  InfoLabel.Visible = true;
  ResultLabel.Visible = false;
  CalLabel.Visible = false;
  s.SkipBuffers = 3;
  s.ResultShown = false;
  InfoLabel.Caption = "adjusting frequency";
  ToneGen.Stop();
  ToneGen.Frequency = static_cast<std::int16_t>(frequency);
  ToneGen.Play();
}

void TMainForm::RLabelClick() { SelectQuantity('R', RDotLeft, RDotTop, MeterState.LowFrequency); }
void TMainForm::CLabelClick() { SelectQuantity('C', CDotLeft, CDotTop, MeterState.LowFrequency); }
void TMainForm::LLabelClick() { SelectQuantity('L', LDotLeft, LDotTop, MeterState.HighFrequency); }

// Reads the frequency back from the tone generator, so callers must assign the new one before
// calling this.
void TMainForm::ShowFixedLevelFrequency() {
  InfoLabel.Caption = "fixed output level @ " + std::to_string(ToneGen.Frequency()) + "Hz";
}

// Toggles between measuring and a fixed-level tone. Entering starts at the low frequency with the
// volume raised from 64 to 80; leaving restores 64 and marks the shown result as stale.
void TMainForm::LevelLabelClick() {
  TMeterState& s = MeterState;
  if (!s.FixedLevelMode) {
    ToneGen.Stop();
    ToneGen.Frequency = static_cast<std::int16_t>(s.LowFrequency);
    ToneGen.LeftVolume = FixedLevel;
    ToneGen.Play();
    FreqLabel.Visible = true;
    FreqShape.Visible = true;
    FreqLabel.Caption = "high freq.";
    ResultLabel.Visible = false;
    InfoLabel.Visible = true;
    ExtraLabel.Visible = true;
    ProgressBar.Visible = false;
    LevelLabel.Caption = "stop";
    ShowFixedLevelFrequency();
    ExtraLabel.Caption = "click on stop to measure";
    s.FixedLevelMode = true;
    CalLabel.Visible = false;
  } else {
    FreqLabel.Visible = false;
    FreqShape.Visible = false;
    InfoLabel.Visible = true;
    ExtraLabel.Visible = false;
    ResultLabel.Visible = false;
    CalLabel.Visible = false;
    s.SkipBuffers = 3;
    s.ResultShown = false;
    InfoLabel.Caption = "adjusting frequency";
    ToneGen.Stop();
    // The mode is kept while the fixed level is on, so the tone returns to the frequency that
    // belongs to it: high for L, low for the others.
    ToneGen.Frequency = static_cast<std::int16_t>(s.Mode == 'L' ? s.HighFrequency : s.LowFrequency);
    ToneGen.LeftVolume = MeasuringLevel;
    ToneGen.Play();
    s.FixedLevelMode = false;
    LevelLabel.Caption = "level 80 %";
    CalLabel.Visible = true;
  }
}

void TMainForm::FreqLabelClick() {
  TMeterState& s = MeterState;
  // Must be read before the frequency is overwritten. Any frequency other than the low one counts
  // as high, so the click then goes to low.
  const bool toHigh = ToneGen.Frequency() == s.LowFrequency;
  ToneGen.Stop();
  ToneGen.Frequency = static_cast<std::int16_t>(toHigh ? s.HighFrequency : s.LowFrequency);
  ToneGen.LeftVolume = FixedLevel;
  ToneGen.Play();
  // The button names the frequency the next click will give, not the one now playing.
  FreqLabel.Caption = toHigh ? "low freq." : "high freq.";
  ShowFixedLevelFrequency();
}

// "Rref 10 kOhm": short enough for the panel beside the level button.
std::string ReferenceText(double ohms) {
  const char* unit = " Ohm";
  // The larger limit is tested first, since a value of a million or more also passes the second
  // test. 4700 fails the first and passes the second, giving "Rref 4.7 kOhm"; 470 keeps plain Ohm.
  if (ohms >= 1e6) {
    ohms /= 1e6;
    unit = " MOhm";
  } else if (ohms >= 1e3) {
    ohms /= 1e3;
    unit = " kOhm";
  }
  std::array<char, 64> digits{};
  // Six significant digits in general format drop trailing zeros, and to_chars ignores the locale,
  // so the decimal sign is always a point.
  const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), ohms,
                                     std::chars_format::general, 6);
  // to_chars writes no terminator, so the text is taken up to the end pointer it returned.
  return "Rref " + std::string(digits.data(), written.ptr) + unit;
}

void TMainForm::HelpLabelClick() { Application.HelpJump(""); }

void TMainForm::OrskImageDblClick() {
  TMeterState& s = MeterState;
  if (s.DiagnosticsOpen) {
    ClientHeight = ClosedClientHeight;
    s.DiagnosticsOpen = false;
  } else {
    ClientHeight = OpenClientHeight;
    s.DiagnosticsOpen = true;
    // The reference text is refreshed only on opening, so a later change of the resistance does
    // not show through this handler until the panel is reopened.
    ReferenceLabel.Caption = ReferenceText(s.ReferenceResistance);
  }
}
