// The calibration file's number reader: any text either converts to a number
// that writes back and reads again as itself, or does not convert.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "calibration/CalibrationFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (char separator : {'.', ','}) {
    const auto value = CalibrationFile::ParseNumber(text, separator);
    if (!value || !std::isfinite(*value)) continue;
    const auto again =
        CalibrationFile::ParseNumber(CalibrationFile::FormatNumber(*value, separator), separator);
    if (!again || std::abs(*again - *value) > std::abs(*value) * 1e-14) std::abort();
  }
  return 0;
}
