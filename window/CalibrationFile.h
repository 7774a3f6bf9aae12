#pragma once
// The four stray values of the test leads, kept between runs in a small text
// file in the current directory: four CR LF lines, one number each.

#include <optional>
#include <string>
#include <string_view>

struct CalibrationValues {
  double OpenRp = 0.0;
  double ShortRs = 0.0;
  double StrayCapacitance = 0.0;
  double StrayInductance = 0.0;
};

struct CalibrationLoad {
  CalibrationValues Values;
  // True when the file was read without an input/output error. Lines that did
  // not convert still count: their values are 0.
  bool Calibrated = false;
};

namespace CalibrationFile {

inline constexpr const char* FileName = "Brindavel.cal";

// The number as the file stores it: general format, 15 significant digits.
std::string FormatNumber(double value, char decimalSeparator);
// One line of the file; nothing when it does not convert.
std::optional<double> ParseNumber(std::string_view text, char decimalSeparator);

// The calibration file of the current directory, whatever the case of its
// name; nothing when there is none.
std::optional<std::string> Find();

// Nothing loaded (nullopt) when no file exists.
std::optional<CalibrationLoad> Load(char decimalSeparator);

// Writes a new file beside the old one and renames it over, so a failed save
// leaves the previous file whole. False on any failure; nothing is shown.
bool Save(const CalibrationValues& values, char decimalSeparator);

}  // namespace CalibrationFile
