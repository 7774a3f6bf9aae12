/*
 * Checks the conversion of numbers to text in three forms: a fixed number of decimals, whole
 * numbers, and a general form with a limit on significant digits. The Append functions add to a
 * TShortText of limited capacity, return false when they cannot and then leave it as it was;
 * FixedText, WholeText and GeneralText return the text itself. Fixed text takes its decimal
 * separator from the current locale, while the general form is given one by the caller.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

#include "../engine/LocaleGuard.h"
#include "units/NumberText.h"

namespace {

// Only a double that lies exactly halfway is a tie: 0.125 does and gives 0.13, but 1.005 is stored
// slightly below and gives 1.00. A result of zero carries no minus sign, so -0.004 gives 0.00.
TEST(NumberTextFixed, RoundsHalfAwayFromZero) {
  struct Case {
    double V;
    int Decimals;
    const char* Text;
  } cases[] = {
      {4.7, 2, "4.70"},
      {47.0, 1, "47.0"},
      {0.125, 2, "0.13"},
      {-0.125, 2, "-0.13"},
      {2.5, 0, "3"},
      {-2.5, 0, "-3"},
      {0.05, 1, "0.1"},
      {0.25, 1, "0.3"},
      {1.005, 2, "1.00"},
      {9.996, 2, "10.00"},
      {99.95, 1, "100.0"},
      {0.004, 2, "0.00"},
      {-0.004, 2, "0.00"},
      {0.0, 1, "0.0"},
      {-0.0, 2, "0.00"},
      {0.0004, 2, "0.00"},
      {60.000610351562, 1, "60.0"},
      {100.0, 1, "100.0"},
      {1234567.891, 2, "1234567.89"},
      {1e17, 1, "100000000000000000.0"},
      {123.456, 0, "123"},
      {0.5e-3, 3, "0.001"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FixedText(c.V, c.Decimals), c.Text) << c.V << " to " << c.Decimals;
}

// Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4, unlike the fixed form. The last two
// rows are the largest double below 2^63 and -2^63 itself, which still fit.
TEST(NumberTextWhole, RoundsHalfToEven) {
  struct Case {
    double V;
    const char* Text;
  } cases[] = {
      {2.5, "2"},
      {3.5, "4"},
      {-2.5, "-2"},
      {-0.4, "0"},
      {-0.5, "0"},
      {-0.6, "-1"},
      {999.6, "1000"},
      {470.0, "470"},
      {0.0, "0"},
      {4.7, "5"},
      {9223372036854774784.0, "9223372036854774784"},
      {-9223372036854775808.0, "-9223372036854775808"},
  };
  for (const auto& c : cases) EXPECT_EQ(WholeText(c.V), c.Text) << c.V;
}

// Whole numbers must fit a signed 64-bit integer; beyond that there is no value.
TEST(NumberTextWhole, NumbersBeyondSixtyFourBitsHaveNoText) {
  // Starts at the bounds: 2^63 is one too many, and the second value is the next double below
  // -2^63.
  for (double v :
       {9223372036854775808.0, -9223372036854777856.0, 3e38, -3e38,
        std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
    // The x would show anything appended before the failure.
    TShortText text("x");
    EXPECT_FALSE(AppendWhole(text, v)) << v;
    EXPECT_EQ(text.View(), "x");
    EXPECT_EQ(WholeText(v), "-----") << v;
  }
}

TEST(NumberTextFixed, ValuesWithoutATextLeaveItUnchanged) {
  // 1e300 is finite, but would need 301 digits before the separator.
  for (double v :
       {1e300, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
    TShortText text("x");
    EXPECT_FALSE(AppendFixed(text, v, 2)) << v;
    EXPECT_EQ(text.View(), "x");
  }
}

TEST(NumberTextShortText, KeepsWhatFitsAndRefusesTheRest) {
  TShortText text;
  EXPECT_TRUE(text.Append(std::string(TShortText::Capacity - 1, 'a')));
  // One character too many, and none of it is taken: the single b still fits afterwards.
  EXPECT_FALSE(text.Append("bc"));
  EXPECT_TRUE(text.Append("b"));
  EXPECT_EQ(text.View().size(), TShortText::Capacity);
  EXPECT_FALSE(AppendFixed(text, 1.0, 1));
}

// The general format of stored values: the notation follows the value as it
// rounds, and the separator is whatever the caller gives, of any length.
TEST(NumberTextGeneral, RoundsToItsDigitsThenChoosesTheNotation) {
  const double inf = std::numeric_limits<double>::infinity();
  // Full notation holds while the rounded value has no more whole digits than Digits: at 3 digits
  // 123.5 gives 124, but 999.5 rounds to 1000 and becomes 1E3. Small values switch below 0.0001,
  // again after rounding.
  struct Case {
    double Value;
    int Digits;
    const char* Separator;
    // The literal with the two-byte separator is split because a hex escape would otherwise take
    // the 5 as one more digit.
    const char* Text;
  } cases[] = {
      {100000, 15, ".", "100000"},
      {0.5, 15, ",", "0,5"},
      {0.5, 15, "\xC2\xB7",
       "0\xC2\xB7"
       "5"},
      {2.5e-11, 15, ".", "2.5E-11"},
      {1e15, 15, ".", "1E15"},
      {999999999999999.0, 15, ".", "999999999999999"},
      {9999999999999999.0, 15, ".", "1E16"},
      {0.0001, 15, ".", "0.0001"},
      {0.00009999999999999999, 15, ".", "0.0001"},
      {0.00009, 15, ".", "9E-5"},
      {-3.25, 15, ".", "-3.25"},
      {1.0 / 3.0, 15, ".", "0.333333333333333"},
      {123456789012345.6, 15, ".", "123456789012346"},
      {-1.5e300, 15, ".", "-1.5E300"},
      {4.9e-324, 15, ".", "4.94065645841247E-324"},
      {-0.0, 15, ".", "0"},
      {-inf, 15, ".", "-INF"},
      {inf, 15, ".", "INF"},
      {std::nan(""), 15, ".", "NAN"},
      // Fewer digits move the bound of the full notation with them.
      {1234.5, 3, ".", "1.23E3"},
      {123.5, 3, ".", "124"},
      {999.5, 3, ".", "1E3"},
      {0.1, 17, ".", "0.10000000000000001"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GeneralText(c.Value, c.Digits, c.Separator), c.Text) << c.Value << " " << c.Digits;
  }
}

// 1 to 17 digits are accepted, 17 being enough to identify any double. The third call fails
// because its separator alone would fill the whole capacity.
TEST(NumberTextGeneral, WhatCannotBeWrittenLeavesTheTextUnchanged) {
  TShortText text("x");
  EXPECT_FALSE(AppendGeneral(text, 1.5, 0, "."));
  EXPECT_FALSE(AppendGeneral(text, 1.5, 18, "."));
  EXPECT_FALSE(AppendGeneral(text, 1.5, 15, std::string(TShortText::Capacity, '.')));
  EXPECT_EQ(text.View(), "x");
  EXPECT_EQ(GeneralText(1.5, 0, "."), NoValueText);
}

// Compares bytes, as the Greek letter mu looks the same but is encoded differently.
TEST(NumberTextMicroSign, IsUtf8MicroSign) { EXPECT_EQ(MicroSign, "\xC2\xB5"); }

TEST(NumberTextSeparator, FollowsTheLocalesNumericCategory) {
  TLocaleGuard guard;
  EXPECT_EQ(DecimalSeparator(), ".");
  if (!guard.Use(CommaLocale)) GTEST_SKIP() << CommaLocale << " is not installed";
  // The separator must follow a locale change made after the first call, so it cannot be
  // remembered from then.
  EXPECT_EQ(DecimalSeparator(), ",");
  EXPECT_EQ(FixedText(4.7, 2), "4,70");
  EXPECT_EQ(FixedText(-0.125, 2), "-0,13");
  EXPECT_EQ(FixedText(0.05, 1), "0,1");
  EXPECT_EQ(FixedText(12.0, 0), "12");
  // Whole numbers get no thousands separators, even in a locale that has them.
  EXPECT_EQ(WholeText(1234567.0), "1234567");
}

}  // namespace
