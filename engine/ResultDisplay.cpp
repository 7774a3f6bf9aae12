#include "engine/ResultDisplay.h"

#include <cmath>
#include <string>

namespace {

std::optional<double> Latest;

std::optional<double> CorrectedValue(const TMeterState& state, const TEvaluation& result) {
  switch (state.Mode) {
    case 'R':
      if (!(state.OpenRp > result.Rp)) return std::nullopt;
      return result.Rp * state.OpenRp / (state.OpenRp - result.Rp) - state.ShortRs;
    case 'C':
      return result.C - state.StrayCapacitance;
    case 'L':
      return result.L - state.StrayInductance;
    default:
      return std::nullopt;
  }
}

const std::string Ohm = " Ohm";
const std::string KiloOhm = " kOhm";
const std::string MegaOhm = " MOhm";
const std::string PicoFarad = " pF";
const std::string NanoFarad = " nF";
const std::string MicroFarad = std::string(" ") + std::string(MicroSign) + "F";
const std::string MicroHenry = std::string(" ") + std::string(MicroSign) + "H";
const std::string MilliHenry = " mH";

TShortText Fixed(double v, int decimals, const std::string& unit) {
  TShortText text;
  if (!AppendFixed(text, v, decimals) || !text.Append(unit)) return TShortText(NoValueText);
  return text;
}

// A number too large for a 64-bit integer only comes from a degenerate buffer,
// such as silence in 'L' mode; it shows as no value rather than as garbage.
TShortText Whole(double v, const std::string& unit) {
  TShortText text;
  if (!AppendWhole(text, v) || !text.Append(unit)) return TShortText(NoValueText);
  return text;
}

void ShowValue(TMeterState& state, TDisplayControls& display, const TEvaluation& result) {
  display.InfoLabel.Visible = false;
  display.ExtraLabel.Visible = false;
  display.ResultLabel.Visible = true;
  display.CalLabel.Visible = true;
  switch (state.Mode) {
    case 'R':
      display.ResultLabel.Caption =
          ResistanceCaption(result.Rp, state.OpenRp, state.ShortRs).View();
      break;
    case 'C':
      display.ResultLabel.Caption = CapacitanceCaption(result.C - state.StrayCapacitance).View();
      break;
    case 'L':
      display.ResultLabel.Caption = InductanceCaption(result.L - state.StrayInductance).View();
      break;
    default:
      break;
  }
}

void ShowWarning(TMeterState& state, TDisplayControls& display) {
  display.InfoLabel.Visible = true;
  display.ResultLabel.Visible = false;
  display.CalLabel.Visible = true;
  if (state.LevelLow || state.LevelOverflow) {
    if (state.LevelLow) display.InfoLabel.Caption = "line in level low !";
    if (state.LevelOverflow) display.InfoLabel.Caption = "line in level overflow !";
    if (!state.Calibrated) {
      display.ExtraLabel.Visible = true;
      display.ExtraLabel.Caption = "not calibrated !";
    }
  } else {
    display.InfoLabel.Caption = "not calibrated !";
  }
}

}  // namespace

void ShowResult(TMeterState& state, TDisplayControls& display, const TEvaluation& result) {
  if (state.FixedLevelMode) return;
  state.LevelLow = state.PeakRight <= LevelLowLimit;
  state.LevelOverflow = state.PeakRight >= LevelOverflowLimit;
  state.ResultShown = true;
  Latest = CorrectedValue(state, result);
  const bool levelGood = !state.LevelLow && !state.LevelOverflow;
  if ((state.Calibrated && levelGood) || state.DisplayCount < ValuePasses)
    ShowValue(state, display, result);
  else
    ShowWarning(state, display);
  ++state.DisplayCount;
  if (state.DisplayCount >= DisplayCycle) state.DisplayCount = 0;
}

std::optional<double> LatestValue() { return Latest; }

TShortText ResistanceCaption(double Rp, double OpenRp, double ShortRs) {
  if (!(OpenRp > Rp)) return TShortText(NoValueText);
  return ResistanceCaption(Rp * OpenRp / (OpenRp - Rp) - ShortRs);
}

TShortText ResistanceCaption(double Rx) {
  if (Rx < -0.5) return TShortText(NoValueText);
  if (Rx < 1e3) return Whole(Rx, Ohm);
  if (Rx < 1e4) return Fixed(Rx / 1000, 2, KiloOhm);
  if (Rx < 1e5) return Fixed(Rx / 1000, 1, KiloOhm);
  if (Rx < 1e6) return Whole(Rx / 1000, KiloOhm);
  if (Rx < 1e7) return Fixed(Rx / 1000000, 2, MegaOhm);
  if (Rx < 1e8) return Fixed(Rx / 1000000, 1, MegaOhm);
  return TShortText(NoValueText);
}

TShortText CapacitanceCaption(double Cx) {
  if (!(Cx >= 1e-12)) return TShortText(NoValueText);
  if (Cx < 1e-9) return Whole(Cx * 1e12, PicoFarad);
  if (Cx < 1e-8) return Fixed(Cx * 1e9, 2, NanoFarad);
  if (Cx < 1e-7) return Fixed(Cx * 1e9, 1, NanoFarad);
  if (Cx < 1e-6) return Whole(Cx * 1e9, NanoFarad);
  if (Cx < 1e-5) return Fixed(Cx * 1e6, 2, MicroFarad);
  if (Cx < 1e-4) return Fixed(Cx * 1e6, 1, MicroFarad);
  return Whole(Cx * 1e6, MicroFarad);
}

TShortText InductanceCaption(double Lx) {
  if (!(Lx >= 1e-7)) return TShortText(NoValueText);
  if (Lx < 1e-4) return Fixed(Lx * 1e6, 1, MicroHenry);
  if (Lx < 1e-3) return Whole(Lx * 1e6, MicroHenry);
  if (Lx < 1e-2) return Fixed(Lx * 1000, 2, MilliHenry);
  if (Lx < 0.1) return Fixed(Lx * 1000, 1, MilliHenry);
  return Whole(Lx * 1000, MilliHenry);
}
