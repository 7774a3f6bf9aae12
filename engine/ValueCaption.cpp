#include "engine/ValueCaption.h"

#include <span>
#include <string_view>

#include "units/SiText.h"

namespace {

// The captions of every mode. A value in no range of its mode has no caption.
// Below -0.5 the whole number, halves to even, would be negative.
constexpr TSiRange OhmRanges[] = {
    {-0.5, 1e3, 1, 1, SiWhole, ""},   {1e3, 1e4, 1, 1e3, 2, "k"}, {1e4, 1e5, 1, 1e3, 1, "k"},
    {1e5, 1e6, 1, 1e3, SiWhole, "k"}, {1e6, 1e7, 1, 1e6, 2, "M"}, {1e7, 1e8, 1, 1e6, 1, "M"},
};
constexpr TSiRange FaradRanges[] = {
    {1e-12, 1e-9, 1e12, 1, SiWhole, "p"},
    {1e-9, 1e-8, 1e9, 1, 2, "n"},
    {1e-8, 1e-7, 1e9, 1, 1, "n"},
    {1e-7, 1e-6, 1e9, 1, SiWhole, "n"},
    {1e-6, 1e-5, 1e6, 1, 2, MicroSign},
    {1e-5, 1e-4, 1e6, 1, 1, MicroSign},
    {1e-4, SiAbove, 1e6, 1, SiWhole, MicroSign},
};
constexpr TSiRange HenryRanges[] = {
    {1e-7, 1e-4, 1e6, 1, 1, MicroSign},   {1e-4, 1e-3, 1e6, 1, SiWhole, MicroSign},
    {1e-3, 1e-2, 1e3, 1, 2, "m"},         {1e-2, 0.1, 1e3, 1, 1, "m"},
    {0.1, SiAbove, 1e3, 1, SiWhole, "m"},
};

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
TShortText ValueCaption(char mode, double v) {
  switch (mode) {
    case 'R':
      return SiText(v, CaptionStyle(OhmRanges, "Ohm"));
    case 'C':
      return SiText(v, CaptionStyle(FaradRanges, "F"));
    case 'L':
      return SiText(v, CaptionStyle(HenryRanges, "H"));
    default:
      return TShortText(NoValueText);
  }
}

TShortText ResistanceCaption(double Rp, double OpenRp, double ShortRs) {
  if (!(OpenRp > Rp)) return TShortText(NoValueText);
  return ResistanceCaption(Rp * OpenRp / (OpenRp - Rp) - ShortRs);
}

TShortText ResistanceCaption(double Rx) { return ValueCaption('R', Rx); }
TShortText CapacitanceCaption(double Cx) { return ValueCaption('C', Cx); }
TShortText InductanceCaption(double Lx) { return ValueCaption('L', Lx); }
