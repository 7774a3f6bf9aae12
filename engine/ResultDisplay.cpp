#include "engine/ResultDisplay.h"

#include <limits>
#include <string_view>

#include "engine/SecondaryLine.h"

namespace {

constexpr int Whole = -1;
constexpr double Above = std::numeric_limits<double>::infinity();
constexpr std::string_view MicroFarad = " \u00B5F";
constexpr std::string_view MicroHenry = " \u00B5H";
static_assert(MicroFarad.substr(1, 2) == MicroSign && MicroHenry.substr(1, 2) == MicroSign);

// The captions of every mode: a value from `From` up to below `Below` is
// written as value x Times / Per, with that many decimals or whole, and the
// unit. A value in no row of its mode has no caption. Times and Per are kept
// apart because a division by 1000 does not always round as a product with
// 0.001 would, and a caption must not change with the way it is computed.
struct TCaptionRange {
  char Mode;
  double From, Below;
  double Times, Per;
  int Decimals;
  std::string_view Unit;
};

constexpr TCaptionRange CaptionRanges[] = {
    // Below -0.5 the whole number, halves to even, would be negative.
    {'R', -0.5, 1e3, 1, 1, Whole, " Ohm"},
    {'R', 1e3, 1e4, 1, 1e3, 2, " kOhm"},
    {'R', 1e4, 1e5, 1, 1e3, 1, " kOhm"},
    {'R', 1e5, 1e6, 1, 1e3, Whole, " kOhm"},
    {'R', 1e6, 1e7, 1, 1e6, 2, " MOhm"},
    {'R', 1e7, 1e8, 1, 1e6, 1, " MOhm"},
    {'C', 1e-12, 1e-9, 1e12, 1, Whole, " pF"},
    {'C', 1e-9, 1e-8, 1e9, 1, 2, " nF"},
    {'C', 1e-8, 1e-7, 1e9, 1, 1, " nF"},
    {'C', 1e-7, 1e-6, 1e9, 1, Whole, " nF"},
    {'C', 1e-6, 1e-5, 1e6, 1, 2, MicroFarad},
    {'C', 1e-5, 1e-4, 1e6, 1, 1, MicroFarad},
    {'C', 1e-4, Above, 1e6, 1, Whole, MicroFarad},
    {'L', 1e-7, 1e-4, 1e6, 1, 1, MicroHenry},
    {'L', 1e-4, 1e-3, 1e6, 1, Whole, MicroHenry},
    {'L', 1e-3, 1e-2, 1e3, 1, 2, " mH"},
    {'L', 1e-2, 0.1, 1e3, 1, 1, " mH"},
    {'L', 0.1, Above, 1e3, 1, Whole, " mH"},
};

}  // namespace

// A number too large for a 64-bit integer only comes from a degenerate buffer,
// such as silence in 'L' mode; it shows as no value rather than as garbage.
TShortText ValueCaption(char mode, double v) {
  for (const TCaptionRange& r : CaptionRanges) {
    if (r.Mode != mode || !(v >= r.From && v < r.Below)) continue;
    const double scaled = v * r.Times / r.Per;
    TShortText text;
    const bool written =
        r.Decimals == Whole ? AppendWhole(text, scaled) : AppendFixed(text, scaled, r.Decimals);
    if (!written || !text.Append(r.Unit)) break;
    return text;
  }
  return TShortText(NoValueText);
}

namespace {

void ShowValue(TMeterState& state, TDisplayModel& display, const TReading& reading) {
  display.InfoLabel.Visible = false;
  display.ExtraLabel.Visible = false;
  display.ResultLabel.Visible = true;
  display.CalLabel.Visible = true;
  const auto caption = [&](TShortText (*rule)(double)) {
    display.ResultLabel.Caption =
        reading.Valid ? rule(reading.Value).View() : std::string_view(NoValueText);
  };
  switch (state.Mode) {
    case 'R':
      caption(ResistanceCaption);
      break;
    case 'C':
      caption(CapacitanceCaption);
      break;
    case 'L':
      caption(InductanceCaption);
      break;
    default:
      break;
  }
  display.SecondaryLabel.Caption = SecondaryText(state, reading).View();
  display.SecondaryLabel.Visible = true;
}

void ShowWarning(TMeterState& state, TDisplayModel& display) {
  display.InfoLabel.Visible = true;
  display.ResultLabel.Visible = false;
  display.SecondaryLabel.Visible = false;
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

TShown ShowResult(TMeterState& state, TDisplayModel& display, const TReading& reading) {
  if (state.FixedLevelMode || state.Hold) return TShown::shNothing;
  state.LevelLow = state.PeakRight <= LevelLowLimit;
  state.LevelOverflow = state.PeakRight >= LevelOverflowLimit;
  state.ResultShown = true;
  const bool levelGood = !state.LevelLow && !state.LevelOverflow;
  const bool value = (state.Calibrated && levelGood) || state.DisplayCount < ValuePasses;
  if (value)
    ShowValue(state, display, reading);
  else
    ShowWarning(state, display);
  ++state.DisplayCount;
  if (state.DisplayCount >= DisplayCycle) state.DisplayCount = 0;
  return value ? TShown::shValue : TShown::shWarning;
}

TShortText ResistanceCaption(double Rp, double OpenRp, double ShortRs) {
  if (!(OpenRp > Rp)) return TShortText(NoValueText);
  return ResistanceCaption(Rp * OpenRp / (OpenRp - Rp) - ShortRs);
}

TShortText ResistanceCaption(double Rx) { return ValueCaption('R', Rx); }
TShortText CapacitanceCaption(double Cx) { return ValueCaption('C', Cx); }
TShortText InductanceCaption(double Lx) { return ValueCaption('L', Lx); }
