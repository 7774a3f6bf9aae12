#include <gtest/gtest.h>

#include <clocale>
#include <optional>
#include <string>

#include "../engine/LocaleGuard.h"
#include "units/Quantity.h"
#include "units/SiText.h"

namespace {

struct TWhole {
  const char* Text;
  std::optional<double> Value;
  bool OutOfRange = false;
};

// Everything the reference, the sweep's range and the card's options read
// before they shared this reader, and what none of them takes.
TEST(ParseQuantity, ReadsTheWholeTextOrNothing) {
  const TWhole cases[] = {
      {"100", 100},
      {"4.7k", 4700},
      {"4k7", 4700},
      {"20K", 20000},
      {"1M", 1e6},
      {"2G", 2e9},
      {"1T", 1e12},
      {"1e3", 1000},
      {"1E+3", 1000},
      {"1e3k", 1e6},
      {"2.5e-3M", 2500},
      {"0R5", 0.5},
      {"4R7", 4.7},
      {"100n", 1e-7},
      {"22p", 22e-12},
      {"3f", 3e-15},
      {"10u", 1e-5},
      // as parts are marked, in capitals
      {"10U", 1e-5},
      {"100N", 1e-7},
      {"22P", 22e-12},
      {"4r7", 4.7},
      {"10\xC2\xB5", 1e-5},
      {"10\xCE\xBC", 1e-5},
      {"2.2e-6", 2.2e-6},
      {"5.", 5},
      {".5", 0.5},
      {".5m", 5e-4},
      {"0", 0},
      {"-5", -5},
      {"+5", 5},
      {"-1.5k", -1500},
      {"000012", 12},
      {"", std::nullopt},
      {"k", std::nullopt},
      {".", std::nullopt},
      {"-", std::nullopt},
      {"--5", std::nullopt},
      {"+-5", std::nullopt},
      {" 5", std::nullopt},
      {"5 ", std::nullopt},
      {"5 k", std::nullopt},
      {"1kk", std::nullopt},
      {"4k7k", std::nullopt},
      {"4.7k7", std::nullopt},
      {"1e3k7", std::nullopt},
      {"1e", std::nullopt},
      {"1e+", std::nullopt},
      {"1x", std::nullopt},
      {"0x10", std::nullopt},
      {"1,5", std::nullopt},
      {"inf", std::nullopt},
      {"nan", std::nullopt},
      {"100nF", std::nullopt},  // a unit is the caller's to take off
      {"1e400", std::nullopt, true},
      {"1e-400", std::nullopt, true},
      {"1e308k", std::nullopt, true},
      {"1e-310", std::nullopt, true},  // would keep only a few of its digits
      {"0e-400", 0},
  };
  for (const TWhole& c : cases) {
    bool outOfRange = !c.OutOfRange;
    EXPECT_EQ(ParseQuantity(c.Text, &outOfRange), c.Value) << '"' << c.Text << '"';
    EXPECT_EQ(outOfRange, c.OutOfRange) << '"' << c.Text << '"';
    EXPECT_EQ(ParseQuantity(c.Text), c.Value) << '"' << c.Text << '"';
  }
}

// In a circuit the number is followed by a unit or an operator, and a "+" is one.
TEST(ReadQuantityAt, StopsAfterTheNumberAndItsPrefix) {
  const struct {
    const char* Text;
    std::size_t From;
    std::optional<double> Value;
    std::size_t Pos;
  } cases[] = {
      // After an exponent "f" is the farad, not femto.
      {"1e-6f", 0, 1e-6, 4},      {"100nF", 0, 1e-7, 4},         {"4k7+1k", 0, 4700, 3},
      {"4k7+1k", 4, 1000, 6},     {"(10||2.2uH)", 5, 2.2e-6, 9}, {"47Ohm", 0, 47, 2},
      {"+5", 0, std::nullopt, 0}, {"abc", 0, std::nullopt, 0},   {".x", 0, std::nullopt, 1},
  };
  for (const auto& c : cases) {
    std::size_t pos = c.From;
    EXPECT_EQ(ReadQuantityAt(c.Text, pos), c.Value) << c.Text;
    EXPECT_EQ(pos, c.Pos) << c.Text;
  }
}

TEST(ParseQuantity, ReadsThePointInEveryLocale) {
  TLocaleGuard locale;
  if (!locale.Use(CommaLocale)) GTEST_SKIP() << CommaLocale << " is not installed";
  EXPECT_EQ(ParseQuantity("4.7k"), 4700);
  EXPECT_EQ(ParseQuantity("4,7k"), std::nullopt);
}

// What the files write with all its digits reads back as the same number.
TEST(ParseQuantity, ReadsBackWhatSignificantTextWrites) {
  for (const double v : {0.1, 1.0 / 3, -2.2e-6, 4700.0, 1e-300, 1.7976931348623157e308, 12345e-7})
    EXPECT_EQ(ParseQuantity(SignificantText(v, 17)), v) << v;
}

}  // namespace
