// The values of --sim-option, one option a line: any list is either refused
// in one printable line naming the option, with nothing changed, or gives a
// card whose every value is a number within its range.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sound/simulated/SimOptions.h"

namespace {

bool Printable(const std::string& text) {
  for (char c : text) {
    // Plain char may be signed, so without the cast bytes from 0x80 up would be negative and count
    // as control characters; here they pass.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  }
  return true;
}

bool NonNegative(double value) { return std::isfinite(value) && value >= 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> options;
  // With <= an empty input still gives one empty option, and "a\n" gives "a" and "".
  for (std::size_t start = 0; start <= text.size();) {
    // On the last line find returns npos, which min cuts to size; start then becomes size + 1 and
    // ends the loop.
    const std::size_t end = std::min(text.find('\n', start), text.size());
    options.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }

  TSimOptions result;
  // A mark that must survive a refusal, checked below.
  result.Seed = 77;
  std::string error;
  if (!ParseSimOptions(options, result, error)) {
    // rfind from position 0 can match only at the very start, so this tests the prefix.
    if (error.rfind("--sim-option: ", 0) != 0 || !Printable(error)) std::abort();
    if (result.Seed != 77) std::abort();
    return 0;
  }
  const TSimOptions& o = result;
  if (!NonNegative(o.OutputPeak) || !NonNegative(o.OutputImpedance) ||
      !NonNegative(o.InputCapacitance) || !NonNegative(o.LeadResistance) ||
      !NonNegative(o.LeadInductance) || !NonNegative(o.StrayCapacitance))
    std::abort();
  // Written as !(x > 0) so that NaN, which fails every comparison, aborts too.
  if (!(o.ReferenceResistance > 0) || !std::isfinite(o.ReferenceResistance)) std::abort();
  if (!(o.InputFullScale > 0) || !std::isfinite(o.InputFullScale)) std::abort();
  // Infinity is allowed here, unlike for the other resistances.
  if (std::isnan(o.InputResistance) || o.InputResistance < 0) std::abort();
  if (!std::isfinite(o.GainMismatch) || o.GainMismatch <= -1) std::abort();
  if (!std::isfinite(o.Skew)) std::abort();
  // Minus infinity passes: as a level in decibels it is an amplitude of zero.
  if (std::isnan(o.NoiseDbfs) || o.NoiseDbfs > 0 || o.NoiseDbfs == HUGE_VAL) std::abort();
  if (std::isnan(o.HumDbfs) || o.HumDbfs > 0 || o.HumDbfs == HUGE_VAL) std::abort();
  if (!(o.HumFrequency > 0) || !std::isfinite(o.HumFrequency)) std::abort();
  if (!NonNegative(o.LatencyMs) || o.LatencyMs > 10000) std::abort();
  return 0;
}
