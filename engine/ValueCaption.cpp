#include "engine/ValueCaption.h"

#include <array>
#include <span>
#include <string_view>

#include "units/SiText.h"

namespace {

// The captions of every mode: three significant digits at least in every
// range. A value in no range of its mode has no caption.
constexpr TSiRange OhmRanges[] = {
    {-0.0005, 1, 1, 1, 3, ""},        {1, 10, 1, 1, 2, ""},       {10, 100, 1, 1, 1, ""},
    {100, 1e3, 1, 1, SiWhole, ""},    {1e3, 1e4, 1, 1e3, 2, "k"}, {1e4, 1e5, 1, 1e3, 1, "k"},
    {1e5, 1e6, 1, 1e3, SiWhole, "k"}, {1e6, 1e7, 1, 1e6, 2, "M"}, {1e7, 1e8, 1, 1e6, 1, "M"},
};
constexpr TSiRange FaradRanges[] = {
    {1e-12, 1e-11, 1e12, 1, 2, "p"},
    {1e-11, 1e-10, 1e12, 1, 1, "p"},
    {1e-10, 1e-9, 1e12, 1, SiWhole, "p"},
    {1e-9, 1e-8, 1e9, 1, 2, "n"},
    {1e-8, 1e-7, 1e9, 1, 1, "n"},
    {1e-7, 1e-6, 1e9, 1, SiWhole, "n"},
    {1e-6, 1e-5, 1e6, 1, 2, MicroSign},
    {1e-5, 1e-4, 1e6, 1, 1, MicroSign},
    {1e-4, SiAbove, 1e6, 1, SiWhole, MicroSign},
};
constexpr TSiRange HenryRanges[] = {
    {1e-7, 1e-6, 1e6, 1, 3, MicroSign},
    {1e-6, 1e-5, 1e6, 1, 2, MicroSign},
    {1e-5, 1e-4, 1e6, 1, 1, MicroSign},
    {1e-4, 1e-3, 1e6, 1, SiWhole, MicroSign},
    {1e-3, 1e-2, 1e3, 1, 2, "m"},
    {1e-2, 0.1, 1e3, 1, 1, "m"},
    {0.1, 1, 1e3, 1, SiWhole, "m"},
    {1, 10, 1, 1, 2, ""},
    {10, 100, 1, 1, 1, ""},
    {100, SiAbove, 1, 1, SiWhole, ""},
};

// A reading known to better than this shows a fourth digit.
constexpr double FourthDigitUncertainty = 0.0005;
constexpr std::size_t LongestTable = 10;

constexpr TSiStyle CaptionStyle(std::span<const TSiRange> ranges, std::string_view unit) {
  return {.Notation = TSiNotation::snDecimals,
          .Ranges = ranges,
          .OthersWritten = false,
          .Gap = " ",
          .Unit = unit};
}

}  // namespace

// A number too large for a 64-bit integer only comes from a degenerate buffer,
// such as silence in 'L' mode; it shows as no value rather than as garbage.
TShortText ValueCaption(char mode, double v, double uncertainty) {
  std::span<const TSiRange> ranges;
  std::string_view unit;
  switch (mode) {
    case 'R':
      ranges = OhmRanges;
      unit = "Ohm";
      // What rounds to 0 is 0, not "-0.000".
      if (v < 0.0 && v >= OhmRanges[0].From) v = 0.0;
      break;
    case 'C':
      ranges = FaradRanges;
      unit = "F";
      break;
    case 'L':
      ranges = HenryRanges;
      unit = "H";
      break;
    default:
      return TShortText(NoValueText);
  }
  if (!(uncertainty < FourthDigitUncertainty)) return SiText(v, CaptionStyle(ranges, unit));
  std::array<TSiRange, LongestTable> finer{};
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    finer[i] = ranges[i];
    finer[i].Digits = ranges[i].Digits == SiWhole ? 1 : ranges[i].Digits + 1;
  }
  return SiText(v, CaptionStyle(std::span(finer.data(), ranges.size()), unit));
}

TShortText ResistanceCaption(double Rp, double OpenRp, double ShortRs) {
  if (!(OpenRp > Rp)) return TShortText(NoValueText);
  return ResistanceCaption(Rp * OpenRp / (OpenRp - Rp) - ShortRs);
}

TShortText ResistanceCaption(double Rx) { return ValueCaption('R', Rx); }
TShortText ValueCaption(char mode, double value) { return ValueCaption(mode, value, 1.0); }
TShortText CapacitanceCaption(double Cx) { return ValueCaption('C', Cx); }
TShortText InductanceCaption(double Lx) { return ValueCaption('L', Lx); }
