/*
 * Picks a range for a value, scales the value and writes number, gap, prefix and unit in that
 * order. AppendSi builds on a copy and hands it over only when each piece fitted; SiText and
 * SignificantText wrap it.
 */
#include "units/SiText.h"

#include <charconv>

namespace {

bool AppendSignificant(TShortText& text, double v, int significant) {
  char digits[48];
  const auto written =
      std::to_chars(digits, digits + sizeof digits, v, std::chars_format::general, significant);
  if (written.ec != std::errc{}) return false;
  return text.Append(std::string_view(digits, static_cast<std::size_t>(written.ptr - digits)));
}

bool AppendNumber(TShortText& text, double v, int digits, TSiNotation notation) {
  if (notation == TSiNotation::snSignificant) return AppendSignificant(text, v, digits);
  return digits == SiWhole ? AppendWhole(text, v) : AppendFixed(text, v, digits);
}

}  // namespace

bool AppendSi(TShortText& text, double v, const TSiStyle& style) {
  const TSiRange* range = nullptr;
  for (const TSiRange& r : style.Ranges) {
    // The upper bound is open, so ranges that touch do not overlap; NaN matches none. The choice
    // uses v before rounding.
    if (v >= r.From && v < r.Below) {
      range = &r;
      break;
    }
  }
  if (range == nullptr && !style.OthersWritten) return false;
  TShortText out = text;
  // Evaluated left to right, the product first and then the division: 1500 with Times 1 and Per
  // 1000 becomes 1.5.
  const bool written = range != nullptr ? AppendNumber(out, v * range->Times / range->Per,
                                                       range->Digits, style.Notation)
                                        : AppendNumber(out, v, style.OtherDigits, style.Notation);
  if (!written || !out.Append(style.Gap) || !(range == nullptr || out.Append(range->Prefix)) ||
      !out.Append(style.Unit))
    return false;
  text = out;
  return true;
}

TShortText SiText(double v, const TSiStyle& style) {
  TShortText text;
  if (!AppendSi(text, v, style)) return TShortText(NoValueText);
  return text;
}

std::string SignificantText(double v, int significant) {
  return SiText(v, {.OtherDigits = significant}).Str();
}
