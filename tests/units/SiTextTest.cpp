/*
 * Checks how a number becomes a short text with a prefix and a unit, and when it gets no text. The
 * styles are constants shared by the tests: each lists ranges with a scale, digits and prefix, and
 * settles what happens outside them. SiText returns a fresh text, AppendSi adds to an existing one
 * and reports whether it could, and SignificantText writes a bare number.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "../engine/LocaleGuard.h"
#include "units/SiText.h"

namespace {

constexpr double Nan = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// The plot's axes and the diagnostics panel: significant digits, a prefix per range.
constexpr TSiRange AxisRanges[] = {{1e6, SiAbove, 1, 1e6, 3, "M"},
                                   {1e3, 1e6, 1, 1e3, 3, "k"},
                                   {1.0, 1e3, 1, 1, 3, ""},
                                   {1e-3, 1.0, 1e3, 1, 3, "m"}};
// Values outside the ranges are written unscaled with three digits, so 1e-4 gives "0.0001" instead
// of taking a prefix.
constexpr TSiStyle AxisStyle{.Ranges = AxisRanges, .OtherDigits = 3};

// No range starts below 1000, so 999.5 stays unscaled yet still gets the gap and the unit. From
// 1000 on the six digits count after the division: 1234567 / 1e6 gives "1.23457 MOhm".
constexpr TSiRange OhmRanges[] = {{1e6, SiAbove, 1, 1e6, 6, "M"}, {1e3, 1e6, 1, 1e3, 6, "k"}};
constexpr TSiStyle OhmStyle{.Ranges = OhmRanges, .Gap = " ", .Unit = "Ohm"};

// A display: fixed decimals per range, nothing outside them.
constexpr TSiRange FaradRanges[] = {{1e-9, 1e-8, 1e9, 1, 2, "n"},
                                    {1e-8, 1e-7, 1e9, 1, 1, "n"},
                                    {1e-7, 1e-6, 1e9, 1, SiWhole, "n"},
                                    {1e-6, SiAbove, 1e6, 1, 2, MicroSign}};
// The decimals drop from 2 to 1 to none as the nanofarads grow, which keeps three digits: "1.00",
// "47.0", "250". A lower bound belongs to its own range, so 1e-6 switches to micro instead of
// reading "1000 nF".
constexpr TSiStyle FaradStyle{.Notation = TSiNotation::snDecimals,
                              .Ranges = FaradRanges,
                              .OthersWritten = false,
                              .Gap = " ",
                              .Unit = "F"};

struct TCase {
  double Value;
  const char* Text;
};

TEST(SiText, EachStyleScalesByItsRangesAndWritesItsUnit) {
  const struct {
    const TSiStyle* Style;
    TCase Case;
  } cases[] = {
      {&AxisStyle, {20, "20"}},
      {&AxisStyle, {200, "200"}},
      {&AxisStyle, {1000, "1k"}},
      {&AxisStyle, {20000, "20k"}},
      {&AxisStyle, {999, "999"}},
      {&AxisStyle, {2e6, "2M"}},
      {&AxisStyle, {0.05, "50m"}},
      {&AxisStyle, {1e-4, "0.0001"}},  // below every range: unscaled
      {&AxisStyle, {Nan, "nan"}},
      {&OhmStyle, {100, "100 Ohm"}},
      {&OhmStyle, {999.5, "999.5 Ohm"}},
      {&OhmStyle, {1000, "1 kOhm"}},
      {&OhmStyle, {10000, "10 kOhm"}},
      {&OhmStyle, {4700.25, "4.70025 kOhm"}},
      {&OhmStyle, {1234567, "1.23457 MOhm"}},
      {&OhmStyle, {0, "0 Ohm"}},
      {&FaradStyle, {1e-9, "1.00 nF"}},
      {&FaradStyle, {2.345e-9, "2.35 nF"}},  // halves away from zero
      {&FaradStyle, {4.7e-8, "47.0 nF"}},
      {&FaradStyle, {1.005e-7, "100 nF"}},
      {&FaradStyle, {2.5e-7, "250 nF"}},
      {&FaradStyle,
       {1e-6,
        "1.00 \xC2\xB5"
        "F"}},
      {&FaradStyle, {1e-10, "-----"}},  // below every range: no text
      {&FaradStyle, {Nan, "-----"}},
      {&FaradStyle, {Inf, "-----"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SiText(c.Case.Value, *c.Style).View(), c.Case.Text) << c.Case.Value;
}

// Times and Per apart: 0.0013 x 1000 is 1.3 but 0.0013 / 0.001 is 1.2999999999999998.
TEST(SiText, ScalesByMultiplyingThenDividingAsTheRangeSays) {
  // Seventeen digits bring out the difference in the last bits; with fifteen both texts would read
  // "1.3m".
  constexpr TSiRange times[] = {{0, SiAbove, 1e3, 1, 17, "m"}};
  constexpr TSiRange per[] = {{0, SiAbove, 1, 1e-3, 17, "m"}};
  EXPECT_EQ(SiText(0.0013, {.Ranges = times}).View(), "1.3m");
  EXPECT_EQ(SiText(0.0013, {.Ranges = per}).View(), "1.2999999999999998m");
}

// The files and the plot keep the point; the display speaks the locale.
TEST(SiText, SignificantDigitsKeepThePointDecimalsFollowTheLocale) {
  TLocaleGuard locale;
  if (!locale.Use(CommaLocale)) GTEST_SKIP() << CommaLocale << " is not installed";
  EXPECT_EQ(SiText(4700.5, OhmStyle).View(), "4.7005 kOhm");
  EXPECT_EQ(SignificantText(0.25, 6), "0.25");
  EXPECT_EQ(SiText(2.345e-9, FaradStyle).View(), "2,35 nF");
}

// The texts the sweep's files and messages always had: the general format of C.
TEST(SignificantText, IsTheGeneralFormatOfC) {
  // Several values sit where the format changes shape: 0.0001 stays plain while 0.00001 takes an
  // exponent, and 9.9999995e5 at six digits rounds up to a seventh place and becomes "1e+06".
  const double values[] = {0,      -0.0,        1,       10000,   123456.5, 1234567, 1e6,
                           0.0001, 0.00001,     -2.5e-9, 1.0 / 3, 99999.95, 1e300,   5e-324,
                           -1e-7,  9.9999995e5, 2.5,     20,      Inf,      -Inf};
  for (const double v : values)
    for (const int digits : {1, 3, 4, 6, 17}) {
      // snprintf follows the locale and SignificantText does not, so the two agree only while the
      // locale writes a point.
      char expected[64];
      std::snprintf(expected, sizeof expected, "%.*g", digits, v);
      EXPECT_EQ(SignificantText(v, digits), expected) << v << " with " << digits;
    }
}

TEST(SiText, WhatDoesNotFitLeavesTheTextUnchanged) {
  TShortText text("Rref ");
  // The unit alone is as long as the capacity, so the digits in front of it push the whole over.
  const std::string longUnit(TShortText::Capacity, 'x');
  const TSiStyle tooLong{.Unit = longUnit};
  EXPECT_FALSE(AppendSi(text, 10, tooLong));
  // A value the style has no text for is refused in the same way as one that is too long.
  EXPECT_FALSE(AppendSi(text, 1e-12, FaradStyle));
  EXPECT_EQ(text.View(), "Rref ");
  EXPECT_EQ(SiText(10, tooLong).View(), NoValueText);
  // A refused append leaves the text usable: the next one continues right after "Rref ".
  EXPECT_TRUE(AppendSi(text, 10000, OhmStyle));
  EXPECT_EQ(text.View(), "Rref 10 kOhm");
}

}  // namespace
