#pragma once
// The calibrations the meter keeps, one for each reference resistor it was
// made with. The leads' strays are measured through the divider, so a
// calibration holds only for the reference it was made against: with another
// resistor fitted the meter asks for a calibration rather than use it.

#include <complex>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "units/NumberText.h"

// The rate every calibration was made at before the file named it.
inline constexpr std::int32_t UnnamedCalibrationRate = 44100;

// The left input against the right at one frequency a through sweep measured:
// their ratio, and its standard error, relative.
struct TChannelPoint {
  double Hertz = 0.0;
  std::complex<double> Ratio{1.0, 0.0};
  double Error = 0.0;
  bool operator==(const TChannelPoint&) const = default;
};

// Ascending in frequency, no two alike; empty without a through sweep.
using TChannelTable = std::vector<TChannelPoint>;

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
  // Frames per second. The inputs' filters and the converters' delays change
  // with the rate, so a calibration holds only for the rate it was made at.
  std::int32_t Rate = UnnamedCalibrationRate;
  // The channels at each frequency of a sweep run with the through wire in
  // place: where they differ from a gain and a delay, between its points.
  TChannelTable ChannelTable{};
  bool operator==(const TLeadCalibration&) const = default;
};

using TCalibrationSet = std::vector<TLeadCalibration>;

// Two references are the same resistor when they agree to rounding.
bool SameReference(double a, double b);

// The one in `set` made with `reference` (or with one not named) at `rate`;
// nothing then.
const TLeadCalibration* CalibrationFor(const TCalibrationSet& set, double reference,
                                       std::int32_t rate = UnnamedCalibrationRate);

// Whether `set` holds one made with `reference` (or with one not named) at any rate.
bool HasCalibrationFor(const TCalibrationSet& set, double reference);

// `set` as a file keeps it: the reference not named taken as `reference`.
TCalibrationSet NamedReferences(TCalibrationSet set, double reference);

// "calibrate for 10 kOhm": what a reading says when no calibration suits the
// reference fitted.
TShortText CalibrateForText(double reference);

// "calibrate at 96 kHz": the same when the calibration for the reference was
// made at another rate.
TShortText CalibrateAtText(std::int32_t rate);

// The channels at `hertz` from `table`: at a point, the point; between two,
// joined on a log scale of frequency (the table's delay taken out first, its
// bend allowed for), with the larger of their errors and what the join may
// miss. Nothing outside the table's range, nor between the two points of a
// table of two.
std::optional<TChannelPoint> ChannelTableAt(const TChannelTable& table, double hertz);

// The most points a calibration keeps of a through sweep: the file stays small.
inline constexpr std::size_t MaxChannelPoints = 100;

// `table` as a calibration keeps it: its first and last points and, between,
// as many as MaxChannelPoints allows, evenly spread.
TChannelTable SpreadChannelTable(const TChannelTable& table);

// A valid table: each point at a positive frequency above the one before, a
// finite ratio that is not 0 and an error that is finite and not negative.
bool ValidChannelTable(const TChannelTable& table);
