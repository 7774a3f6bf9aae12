/*
 * Turns doubles into decimal text. The digits come from to_chars; separator, sign and padding
 * zeros are then placed by hand. Each Append function builds on a copy or ends in one single
 * append, so a false return leaves the caller's text as it was. The three string functions at the
 * end run these on an empty TShortText and give NoValueText in place of a failure.
 */
#include "units/NumberText.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>

// Length never exceeds Capacity, so the subtraction cannot wrap; a part is taken whole or not at
// all.
bool TShortText::Append(std::string_view part) {
  if (part.size() > Capacity - Length) return false;
  for (char c : part) Chars[Length++] = c;
  return true;
}

// The view points into storage the C library owns, which a later setlocale or localeconv may
// change, so use it at once. It may hold more than one byte.
std::string_view DecimalSeparator() {
  const std::lconv* conventions = std::localeconv();
  if (conventions == nullptr || conventions->decimal_point == nullptr ||
      conventions->decimal_point[0] == '\0')
    return ".";
  return conventions->decimal_point;
}

namespace {

constexpr int SignificantDigits = 18;

// The first 18 significant digits of |v| and the decimal exponent of the first:
// |v| ~ 0.d0 d1 ... d17 x 10^(exponent + 1). to_chars is correctly rounded and
// knows no locale.
struct TDigits {
  char Digits[SignificantDigits];
  int Exponent;
};

TDigits SignificantDigitsOf(double magnitude) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                                    std::chars_format::scientific, SignificantDigits - 1);
  TDigits digits{};
  int count = 0;
  const char* p = buffer;
  for (; p < result.ptr && *p != 'e'; ++p) {
    if (*p >= '0' && *p <= '9' && count < SignificantDigits) digits.Digits[count++] = *p;
  }
  for (; count < SignificantDigits; ++count) digits.Digits[count] = '0';
  // from_chars takes a minus but refuses a plus, so the plus of e+05 is stepped over.
  if (p < result.ptr) std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), result.ptr, digits.Exponent);
  return digits;
}

}  // namespace

bool AppendFixed(TShortText& text, double v, int decimals) {
  if (!std::isfinite(v) || decimals < 0) return false;
  // The rounded magnitude as a row of digits in units of 10^-decimals.
  constexpr int Room = TShortText::Capacity;
  char units[Room];
  int unitCount = 0;
  if (v != 0.0) {
    const TDigits d = SignificantDigitsOf(std::fabs(v));
    // For 0.125 with two decimals the exponent is -1 and kept is 2: units becomes 012, the next
    // digit 5 rounds it to 013, and the text is 0.13. 1.005 gives 1.00, because its stored value
    // starts 1.00499.
    const int kept = d.Exponent + decimals + 1;  // digits at or above 10^-decimals
    if (kept > Room - 1) return false;
    // With kept at 0 the first digit alone decides: 0.5 without decimals becomes 1. Below 0 the
    // value is under a tenth of the last place and rounds to zero.
    if (kept >= 0) {
      units[0] = '0';  // room for a carry
      unitCount = 1;
      for (int i = 0; i < kept; ++i) units[unitCount++] = i < SignificantDigits ? d.Digits[i] : '0';
      if (kept < SignificantDigits && d.Digits[kept] >= '5') {
        // The leading 0 stops this loop: 9.75 without decimals goes from 09 to 10.
        int i = unitCount - 1;
        while (units[i] == '9') units[i--] = '0';
        ++units[i];
      }
    }
  }
  // Drop leading zeros, keeping at least decimals + 1 digits.
  int first = 0;
  while (first < unitCount && units[first] == '0') ++first;
  // A value that rounds to zero loses its minus: -0.001 with two decimals is 0.00.
  const bool zero = first == unitCount;
  std::string_view digits(units + first, static_cast<std::size_t>(unitCount - first));

  TShortText out = text;
  if (v < 0.0 && !zero && !out.Append("-")) return false;
  const int intDigits = static_cast<int>(digits.size()) - decimals;
  if (intDigits > 0) {
    if (!out.Append(digits.substr(0, static_cast<std::size_t>(intDigits)))) return false;
  } else if (!out.Append("0")) {
    return false;
  }
  if (decimals > 0) {
    if (!out.Append(DecimalSeparator())) return false;
    // 0.05 with two decimals leaves the single digit 5 and intDigits -1, so one 0 goes between
    // separator and digit.
    for (int i = intDigits; i < 0; ++i)
      if (!out.Append("0")) return false;
    const std::size_t fractionStart = intDigits > 0 ? static_cast<std::size_t>(intDigits) : 0;
    if (!out.Append(digits.substr(fractionStart))) return false;
  }
  text = out;
  return true;
}

bool AppendWhole(TShortText& text, double v) {
  const double rounded = std::nearbyint(v);
  constexpr double Limit = 9223372036854775808.0;  // 2^63
  // Written so that NaN fails it too. 2^63 itself is excluded, as the largest int64_t is one less,
  // while -2^63 fits.
  if (!(rounded >= -Limit && rounded < Limit)) return false;
  char buffer[24];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(rounded));
  return text.Append(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
}

bool AppendGeneral(TShortText& text, double v, int significant, std::string_view separator) {
  if (std::isnan(v)) return text.Append("NAN");
  if (std::isinf(v)) return text.Append(v < 0 ? "-INF" : "INF");
  if (v == 0.0) return text.Append("0");
  if (significant < 1 || significant > 17) return false;

  // Rounded first: the notation follows the rounded value (9.99999999999999951
  // becomes 10 and is written as such).
  char buffer[64];
  const auto converted = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(v),
                                       std::chars_format::scientific, significant - 1);
  char digits[17];
  int count = 0;
  const char* p = buffer;
  for (; p < converted.ptr && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') digits[count++] = *p;
  int exponent = 0;
  if (p < converted.ptr) std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), converted.ptr, exponent);
  while (count > 1 && digits[count - 1] == '0') --count;
  const std::string_view kept(digits, static_cast<std::size_t>(count));

  TShortText out = text;
  bool fits = v > 0.0 || out.Append("-");
  if (exponent >= -4 && exponent < significant) {
    if (exponent < 0) {
      fits = fits && out.Append("0") && out.Append(separator);
      for (int i = exponent + 1; i < 0 && fits; ++i) fits = out.Append("0");
      fits = fits && out.Append(kept);
    } else {
      const auto whole = static_cast<std::size_t>(exponent) + 1;
      fits = fits && out.Append(kept.substr(0, whole));
      // kept has lost its trailing zeros and can be shorter than the whole part: 1500 keeps 15 and
      // gets two zeros back.
      for (std::size_t i = kept.size(); i < whole && fits; ++i) fits = out.Append("0");
      if (kept.size() > whole)
        fits = fits && out.Append(separator) && out.Append(kept.substr(whole));
    }
  } else {
    fits = fits && out.Append(kept.substr(0, 1));
    if (kept.size() > 1) fits = fits && out.Append(separator) && out.Append(kept.substr(1));
    fits = fits && out.Append("E") && AppendWhole(out, exponent);
  }
  if (!fits) return false;
  text = out;
  return true;
}

std::string FixedText(double v, int decimals) {
  TShortText text;
  return AppendFixed(text, v, decimals) ? text.Str() : std::string(NoValueText);
}

std::string WholeText(double v) {
  TShortText text;
  return AppendWhole(text, v) ? text.Str() : std::string(NoValueText);
}

std::string GeneralText(double v, int significant, std::string_view separator) {
  TShortText text;
  return AppendGeneral(text, v, significant, separator) ? text.Str() : std::string(NoValueText);
}
