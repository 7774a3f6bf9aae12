#include "engine/SecondaryLine.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "engine/ValueCaption.h"

namespace {

constexpr std::string_view Gap = "  ";
constexpr std::string_view PlusMinus = "\xC2\xB1";     // U+00B1
constexpr std::string_view Degree = "\xC2\xB0";        // U+00B0
constexpr std::string_view Delta = "\xCE\x94";         // U+0394
constexpr std::string_view Infinite = "\xE2\x88\x9E";  // U+221E

// Below this the stated uncertainty says no more than the meter can back.
constexpr double SmallestStatedUncertainty = 1e-6;

void Add(TShortText& text, std::string_view part) { text.Append(part); }

void Add(TShortText& text, const TShortText& part) { text.Append(part.View()); }

TShortText CaptionOf(char mode, double value) {
  switch (mode) {
    case 'C':
      return CapacitanceCaption(value);
    case 'L':
      return InductanceCaption(value);
    default:
      return ResistanceCaption(value);
  }
}

// A value the leads are not taken out of says so first, beside it rather
// than in its place.
void AddWithoutCalibration(TShortText& text, const TMeterState& state) {
  if (state.Calibrated || state.CalibrationWanted) return;
  Add(text, "not calibrated !");
  Add(text, Gap);
}

// While averaging, how many readings the value is the mean of.
void AddAveraged(TShortText& text, const TReading& reading) {
  if (reading.Averaged <= 0) return;
  if (text.View().size() > 0) Add(text, Gap);
  Add(text, AverageMark);
  AppendWhole(text, reading.Averaged);
}

}  // namespace

namespace {

// The decimals a number with this absolute uncertainty (2 sigma) holds: down
// to the place of the uncertainty's first digit, and no further.
int HeldDecimals(double uncertainty, int wanted) {
  if (!(uncertainty > 0.0) || !std::isfinite(uncertainty)) return wanted;
  const int held = -static_cast<int>(std::floor(std::log10(uncertainty)));
  return std::clamp(held, 0, wanted);
}

}  // namespace

TShortText LossText(double v, double uncertainty) {
  TShortText text;
  if (std::isinf(v)) return TShortText(Infinite);
  if (!std::isfinite(v) || v < 0.0) return TShortText(NoValueText);
  if (v >= 100.0) {
    if (!AppendWhole(text, v)) return TShortText(Infinite);
    return text;
  }
  // Three significant digits, but never more than four decimals: a loss of
  // less than 0.0001 is no loss this meter can see; nor more than it holds.
  int decimals = v > 0.0 ? 2 - static_cast<int>(std::floor(std::log10(v))) : 4;
  if (decimals > 4) decimals = 4;
  if (decimals < 0) decimals = 0;
  AppendFixed(text, v, HeldDecimals(uncertainty, decimals));
  // Rounding up may have added a digit (0.09996 -> 0.1000); fine to show.
  return text;
}

TShortText ResistanceText(double ohm, double uncertainty) {
  if (ohm < 0.0) ohm = 0.0;
  if (!(ohm < 100.0)) return ResistanceCaption(ohm);
  TShortText text;
  const int decimals = ohm < 1.0 ? 3 : (ohm < 10.0 ? 2 : 1);
  AppendFixed(text, ohm, HeldDecimals(uncertainty, decimals));
  text.Append(" Ohm");
  return text;
}

TShortText UncertaintyText(double relative) {
  TShortText text(PlusMinus);
  // Two significant digits below 1 %, where the budget knows them; one
  // decimal above. Below a millionth the meter can say no more.
  const double percent = std::max(relative, SmallestStatedUncertainty) * 100.0;
  int decimals = 1;
  if (percent < 0.995) decimals = 1 - static_cast<int>(std::floor(std::log10(percent)));
  if (!AppendFixed(text, percent, decimals)) return TShortText(NoValueText);
  text.Append(" %");
  return text;
}

TShortText DeviationText(double relative) {
  TShortText text;
  if (!std::isfinite(relative)) return TShortText(NoValueText);
  if (relative >= 0.0) text.Append("+");
  AppendFixed(text, relative * 100.0, 2);
  text.Append(" %");
  return text;
}

TShortText SecondaryText(const TMeterState& state, const TReading& reading) {
  TShortText text;
  if (!reading.Valid) {
    if (!reading.Reason.starts_with("calibrate")) AddWithoutCalibration(text, state);
    Add(text, reading.Reason);
    AddAveraged(text, reading);
    return text;
  }
  if (state.RelativeActive && state.RelativeMode == reading.Mode && state.RelativeValue != 0.0) {
    Add(text, Delta);
    Add(text, " ");
    Add(text, DeviationText(reading.Value / state.RelativeValue - 1.0));
    Add(text, " of ");
    Add(text, CaptionOf(reading.Mode, state.RelativeValue));
    AddAveraged(text, reading);
    return text;
  }
  AddWithoutCalibration(text, state);
  switch (reading.Mode) {
    case 'C':
      Add(text, "D ");
      Add(text, LossText(reading.D, reading.DUncertainty));
      Add(text, Gap);
      Add(text, "ESR ");
      Add(text, ResistanceText(reading.Rs, reading.RsUncertainty));
      break;
    case 'L':
      Add(text, "Q ");
      Add(text, LossText(reading.Q, reading.QUncertainty));
      Add(text, Gap);
      Add(text, "Rs ");
      Add(text, ResistanceText(reading.Rs, reading.RsUncertainty));
      break;
    default: {
      TShortText phase;
      if (!AppendFixed(phase, reading.PhaseDegrees, 1)) phase = TShortText(NoValueText);
      Add(text, phase);
      Add(text, Degree);
      Add(text, Gap);
      Add(text, "|Z| ");
      Add(text, ResistanceText(reading.AbsZ));
      break;
    }
  }
  Add(text, Gap);
  Add(text, UncertaintyText(reading.Uncertainty));
  // Parallel is what a value is unless the line says otherwise.
  if (reading.Model == SeriesModel) {
    Add(text, Gap);
    Add(text, "series");
  }
  // A value is only comparable with another at the same frequency: say so
  // whenever it is not the one the mode is known by.
  const int usual = reading.Mode == 'L' ? StartHighFrequency : StartLowFrequency;
  if (reading.Frequency > 0.0 && reading.Frequency != usual) {
    Add(text, Gap);
    AppendWhole(text, reading.Frequency);
    Add(text, " Hz");
  }
  AddAveraged(text, reading);
  return text;
}
