#pragma once
// The calibrations the meter keeps, one for each reference resistor it was
// made with. The leads' strays are measured through the divider, so a
// calibration holds only for the reference it was made against: with another
// resistor fitted the meter asks for a calibration rather than use it.

#include <complex>
#include <vector>

#include "units/NumberText.h"

struct TLeadCalibration {
  double OpenRp = 0.0;
  double ShortRs = 0.0;
  double StrayCapacitance = 0.0;
  double StrayInductance = 0.0;
  // The standard errors of the four, from the scatter of the buffers each
  // step averaged (the open resistance's as one of its conductance, siemens);
  // 0 where a file kept none.
  double OpenConductanceError = 0.0;
  double ShortRsError = 0.0;
  double StrayCapacitanceError = 0.0;
  double StrayInductanceError = 0.0;
  // The left input against the right, both seeing the drive (the through
  // step): their ratio at its two frequencies, and its standard error,
  // relative. No frequencies (0) where a calibration had no through step.
  std::complex<double> ChannelLow{1.0, 0.0};
  std::complex<double> ChannelHigh{1.0, 0.0};
  double ChannelLowHz = 0.0;
  double ChannelHighHz = 0.0;
  double ChannelError = 0.0;
  // Ohm; 0 for a calibration kept before the file named its reference, which
  // is then taken as made with the resistor fitted now.
  double Reference = 0.0;
  bool operator==(const TLeadCalibration&) const = default;
};

using TCalibrationSet = std::vector<TLeadCalibration>;

// Two references are the same resistor when they agree to rounding.
bool SameReference(double a, double b);

// The one in `set` made with `reference` (or with one not named); nothing then.
const TLeadCalibration* CalibrationFor(const TCalibrationSet& set, double reference);

// `set` as a file keeps it: the reference not named taken as `reference`.
TCalibrationSet NamedReferences(TCalibrationSet set, double reference);

// "calibrate for 10 kOhm": what a reading says when no calibration suits the
// reference fitted.
TShortText CalibrateForText(double reference);
