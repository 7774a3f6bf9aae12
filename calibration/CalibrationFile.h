#pragma once
// The four stray values of the test leads, kept between runs in a small text
// file in the current directory: four CR LF lines, one number each.

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

struct CalibrationValues {
  double OpenRp = 0.0;
  double ShortRs = 0.0;
  double StrayCapacitance = 0.0;
  double StrayInductance = 0.0;
};

// The calibration file as a run found it, so that a save can tell whether
// another meter wrote it since: its bytes, or that there was none.
struct CalibrationOnDisk {
  bool Exists = false;
  std::string Bytes;
  bool operator==(const CalibrationOnDisk&) const = default;
};

struct CalibrationLoad {
  CalibrationValues Values;
  CalibrationOnDisk Found;
  // True only when all four values converted to finite numbers. Otherwise the
  // values are all 0, as without a file, and the file stays as it is.
  bool Calibrated = false;
  // Why a file that exists was not taken, in one line; empty when it was.
  std::string Notice;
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

// Nothing loaded (nullopt) when no file exists. Lines may end in CR LF, CR or
// LF, the file may start with a UTF-8 byte-order mark, and blanks and tabs
// around a value are allowed. Only a regular file is read, and only its first
// CalibrationDisk::ReadLimit bytes. A file that is not taken is named on
// `notices` in one line. Stale files of a killed save are removed first.
std::optional<CalibrationLoad> Load(char decimalSeparator, std::FILE* notices = stderr);

// Writes a new file beside the old one (beside a symlink's target) and renames
// it over, so a failed save leaves the previous file whole. A value that would
// not read back, a read-only file or one that is not a regular file is not
// written over: false, and the reason in one line on `notices`.
bool Save(const CalibrationValues& values, char decimalSeparator, std::FILE* notices = stderr);

// The file of the current directory as it is now.
CalibrationOnDisk OnDisk();

enum class TSaveResult { srSaved, srNewerKept, srFailed };

// Save, unless the file is no longer the one the run found (`found`): another
// meter saved its own calibration meanwhile, and that newer one stays. Each
// outcome but a save is one line on `notices`.
TSaveResult SaveOver(const CalibrationOnDisk& found, const CalibrationValues& values,
                     char decimalSeparator, std::FILE* notices = stderr);

}  // namespace CalibrationFile
