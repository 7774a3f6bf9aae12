#pragma once
// The four stray values of the test leads, kept between runs in a small text
// file in the current directory: four CR LF lines, one number each, then
// lines of a word and values ("reference 10000", "rate 96000", one "channel"
// line for each frequency of a through sweep). A file without a rate was made
// at 44100 frames per second. A line "calibration" starts
// the next calibration kept, in the same shape; the first is the newest, so a
// reader of only the first four lines takes that one.

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "engine/CalibrationSet.h"

using CalibrationValues = TLeadCalibration;

// The calibration file as a run found it, so that a save can tell whether
// another meter wrote it since: its bytes, or that there was none.
struct CalibrationOnDisk {
  bool Exists = false;
  std::string Bytes;
  bool operator==(const CalibrationOnDisk&) const = default;
};

struct CalibrationLoad {
  CalibrationValues Values;  // the first one
  // Every calibration taken, the first one first; empty when not Calibrated.
  TCalibrationSet Set;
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

// Nothing loaded (nullopt) when no file exists. A calibration after the first
// that does not read is left out, with a notice; the first is the file's. Lines may end in CR LF,
// CR or LF, the file may start with a UTF-8 byte-order mark, and blanks and tabs around a value are
// allowed. Only a regular file is read, and only its first CalibrationDisk::ReadLimit bytes. A file
// that is not taken is named on `notices` in one line. Stale files of a killed save are removed
// first.
std::optional<CalibrationLoad> Load(char decimalSeparator, std::FILE* notices = stderr);

// Writes a new file beside the old one (beside a symlink's target) and renames
// it over, so a failed save leaves the previous file whole. A value that would
// not read back, a read-only file or one that is not a regular file is not
// written over: false, and the reason in one line on `notices`.
bool Save(const TCalibrationSet& set, char decimalSeparator, std::FILE* notices = stderr);
bool Save(const CalibrationValues& values, char decimalSeparator, std::FILE* notices = stderr);

// The file of the current directory as it is now.
CalibrationOnDisk OnDisk();

enum class TSaveResult { srSaved, srNewerKept, srFailed };

// Save, unless the file is no longer the one the run found (`found`): another
// meter saved its own calibration meanwhile, and that newer one stays. Each
// outcome but a save is one line on `notices`.
TSaveResult SaveOver(const CalibrationOnDisk& found, const TCalibrationSet& set,
                     char decimalSeparator, std::FILE* notices = stderr);

}  // namespace CalibrationFile
