#include "engine/CalibrationSet.h"

#include <cmath>

#include "units/SiText.h"

bool SameReference(double a, double b) { return std::fabs(a - b) <= 1e-9 * std::fabs(b); }

const TLeadCalibration* CalibrationFor(const TCalibrationSet& set, double reference) {
  for (const TLeadCalibration& c : set)
    if (c.Reference == 0.0 || SameReference(c.Reference, reference)) return &c;
  return nullptr;
}

TCalibrationSet NamedReferences(TCalibrationSet set, double reference) {
  for (TLeadCalibration& c : set)
    if (c.Reference == 0.0) c.Reference = reference;
  return set;
}

TShortText CalibrateForText(double reference) {
  // The words the display gives the reference resistor.
  static constexpr TSiRange Ranges[] = {{1e6, SiAbove, 1, 1e6, 6, "M"}, {1e3, 1e6, 1, 1e3, 6, "k"}};
  TShortText text("calibrate for ");
  text.Append(SiText(reference, {.Ranges = Ranges, .Gap = " ", .Unit = "Ohm"}).View());
  return text;
}
