#pragma once
// Numbers with units, written one way for every reader of them: the display's
// captions, the diagnostics panel, the plot's axes, the sweep's summary. Each
// of those keeps its own look, which is what a style says: the ranges a value
// is scaled in, with their prefixes, and how many digits each shows.

#include <limits>
#include <span>
#include <string>
#include <string_view>

#include "units/NumberText.h"

// Decimals in a range that shows whole numbers, rounded half to even.
inline constexpr int SiWhole = -1;
inline constexpr double SiAbove = std::numeric_limits<double>::infinity();

// A value from From up to below Below is written as v x Times / Per with the
// prefix. Times and Per are kept apart because a division by 1000 does not
// always round as a product with 0.001 would, and a text must not change
// with the way it is computed.
struct TSiRange {
  double From, Below;
  double Times, Per;
  int Digits;  // decimals, SiWhole, or significant digits: see TSiNotation
  std::string_view Prefix;
};

enum class TSiNotation {
  // Digits decimals with the locale's separator, halves away from zero; or whole.
  snDecimals,
  // Digits significant digits as the general format of C writes them ("%g"),
  // with a point in every locale: the files and the plot are read by programs.
  snSignificant,
};

struct TSiStyle {
  TSiNotation Notation = TSiNotation::snSignificant;
  // The first range that holds the value scales it. None holds it: the value
  // unscaled, without prefix, with OtherDigits; or, without OtherDigits, no
  // text at all (a display that has no range for a value shows none).
  std::span<const TSiRange> Ranges = {};
  int OtherDigits = 6;
  bool OthersWritten = true;
  std::string_view Gap = {};  // between the number and the prefix and unit
  std::string_view Unit = {};
};

// False, leaving the text unchanged, for a value the style has no text for or
// whose text does not fit.
bool AppendSi(TShortText& text, double v, const TSiStyle& style);

// NoValueText where AppendSi fails.
TShortText SiText(double v, const TSiStyle& style);

// v with `significant` digits, plain and unscaled ("10000", "0.25", "1e+06").
std::string SignificantText(double v, int significant);
