#pragma once
// How numbers become text for the user, in one place: fixed-point texts rounded
// half away from zero, whole numbers rounded half to even, the general format
// the calibration file keeps its values in, the decimal separator of the
// program's locale (LC_NUMERIC). Texts are built in a fixed buffer, so a
// caption written once per buffer costs no heap.

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr std::string_view MicroSign = "\xC2\xB5";  // U+00B5 in UTF-8
inline constexpr std::string_view NoValueText = "-----";

class TShortText {
 public:
  static constexpr std::size_t Capacity = 96;

  TShortText() = default;
  explicit TShortText(std::string_view text) { Append(text); }

  // False, with the text unchanged, when the part does not fit.
  bool Append(std::string_view part);
  void Clear() { Length = 0; }
  std::string_view View() const { return {Chars, Length}; }
  std::string Str() const { return std::string(View()); }
  bool operator==(std::string_view other) const { return View() == other; }

 private:
  char Chars[Capacity] = {};
  std::size_t Length = 0;
};

// The decimal separator of the current C locale's LC_NUMERIC; "." when it names none.
std::string_view DecimalSeparator();

// v with exactly `decimals` decimals, rounded half away from zero as judged on
// the first 18 significant digits of v. False, leaving the text unchanged, for
// a value that is not finite or whose text would not fit.
bool AppendFixed(TShortText& text, double v, int decimals);

// v rounded to the nearest integer, halves to the even neighbour. False, leaving
// the text unchanged, when that integer does not fit a signed 64-bit number.
bool AppendWhole(TShortText& text, double v);

// The general format with `significant` digits (1 to 17): v rounded to them,
// trailing zeros dropped, the separator only where digits follow it. Written
// out in full for 1e-4 <= |v| < 10^significant, as it rounds; otherwise one
// digit, the fraction and "E" with the exponent, "-" only when negative
// (2.5E-11, 1E15). Zero is "0"; what is not finite is "NAN", "INF" or "-INF".
// False, leaving the text unchanged, when it does not fit.
bool AppendGeneral(TShortText& text, double v, int significant, std::string_view separator);

// Conveniences for callers that want a string; NoValueText where the above fail.
std::string FixedText(double v, int decimals);
std::string WholeText(double v);
std::string GeneralText(double v, int significant, std::string_view separator);
