/*
 * Pins down how a part's text becomes a tree of components, what impedance that tree has, and
 * which message a refused text gets. Accepted texts go through TTestPart::Parse and are judged by
 * ImpedanceAt or by the tree's kind and value; refused ones are judged by the error string, mostly
 * word for word, including the character position. Open circuits are checked by a flag of their
 * own, apart from the complex value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "platform/sound/simulated/ComponentText.h"
#include "platform/ui/EscapedText.h"

namespace {

using C = std::complex<double>;
const double w = 2 * std::numbers::pi * 980;

// The reactance is negative and falls with frequency: 100 nF at 980 Hz gives about -1624j Ohm.
C Cap(double farad) { return {0, -1 / (w * farad)}; }
C Ind(double henry) { return {0, w * henry}; }
C Par(C a, C b) { return a * b / (a + b); }

struct TReadCase {
  const char* Text;
  C Expected;
};

TEST(ComponentText, ReadsValuesPrefixesUnitsAndCombinations) {
  // The micro sign's literal is split before the F because a hex escape takes every hex digit that
  // follows, and F is one. The case 1k+1k||1k gives 1000 + 500 = 1500; read from left to right it
  // would give 667.
  const TReadCase cases[] = {
      {"4k7", 4700},
      {"4K7", 4700},
      {"4R7", 4.7},
      {"100R", 100},
      {"2", 2},
      {"2.2e3", 2200},
      {".5", 0.5},
      {"22kOhm", 22000},
      {"22k\xCE\xA9", 22000},
      {"1M", 1e6},
      {"1m", 1e-3},
      {"100nF", Cap(100e-9)},
      {"100nf", Cap(100e-9)},
      {"10\xC2\xB5"
       "F",
       Cap(10e-6)},
      {"10uF", Cap(10e-6)},
      {"1F", Cap(1)},
      {"1mH", Ind(1e-3)},
      {"2u2H", Ind(2.2e-6)},
      {"1mH+2", Ind(1e-3) + 2.0},
      {"100nF||22k", Par(Cap(100e-9), 22000)},
      {" 100nF || 22k ", Par(Cap(100e-9), 22000)},
      {"(10uF+0.5)||1M", Par(Cap(10e-6) + 0.5, 1e6)},
      {"1k+1k||1k", 1500},  // || binds tighter than +
      {"(1k+1k)||2k", 1000},
      {"1k||1k||1k+((2))", 1000.0 / 3 + 2},
      {"short", 0},
      {"0", 0},
      {"0H", 0},
      {"1k||short", 0},
      {"1k||open", 1000},
      {"open||2k", 2000},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto component = TTestPart::Parse(c.Text, error);
    ASSERT_TRUE(component) << c.Text << ": " << error;
    const TImpedance z = component->ImpedanceAt(w);
    EXPECT_FALSE(z.Open) << c.Text;
    // The tolerance is relative above 1 Ohm and a fixed 1e-12 below, so the cases that expect 0
    // can still pass.
    EXPECT_LT(std::abs(z.Z - c.Expected), 1e-12 * std::max(1.0, std::abs(c.Expected)))
        << c.Text << " gave " << z.Z << ", not " << c.Expected;
    EXPECT_EQ(component->Text(), c.Text);
  }
}

TEST(ComponentText, OpenCircuits) {
  // One open part opens a whole series, while a parallel pair is open only if both sides are. 0F
  // belongs here because its reactance 1 / (w * 0) has no finite value.
  for (const char* text : {"open", "0F", "open+1k", "1k+100nOhm+open", "open||open", "( open )"}) {
    std::string error;
    const auto component = TTestPart::Parse(text, error);
    ASSERT_TRUE(component) << text << ": " << error;
    EXPECT_TRUE(component->ImpedanceAt(w).Open) << text;
  }
  // A capacitor passes no direct voltage; an inductor is a short for it.
  std::string error;
  EXPECT_TRUE(TTestPart::Parse("100nOhm", error)->ImpedanceAt(0).Open == false);
  EXPECT_TRUE(TTestPart::Parse("100nF", error)->ImpedanceAt(0).Open);
  EXPECT_EQ(TTestPart::Parse("1mH", error)->ImpedanceAt(0).Z, C(0, 0));
  // An ideal tank at resonance has no current to give.
  const double f0 = 1 / (2 * std::numbers::pi * std::sqrt(1e-3 * 1e-6));
  // Resonance lies near 5033 Hz, where the two reactances cancel. Rounding may leave a tiny
  // remainder in the sum, so a huge finite impedance is accepted as well as the open flag.
  const TImpedance tank =
      TTestPart::Parse("1mH||1uF", error)->ImpedanceAt(2 * std::numbers::pi * f0);
  EXPECT_TRUE(tank.Open || std::abs(tank.Z) > 1e9);
}

// Character counts from 1, and an end reached too early is reported one past the last character: 4
// for "1k+", 1 for the empty text.
struct TErrorCase {
  const char* Text;
  int Character;
};

TEST(ComponentText, AnUnreadableTextNamesThePosition) {
  // Positions count characters, not bytes: the micro sign takes two bytes, yet the X after it is
  // character 4. In "100 nF" the space already ends the value, so the n at 5 is what cannot be
  // read.
  const TErrorCase cases[] = {
      {"100nX", 5},       {"", 1},       {"   ", 4},    {"1k+", 4},   {"1k||", 5},
      {"(1k", 4},         {"1k)", 3},    {"-5", 1},     {"k7", 1},    {"4k7k", 4},
      {"1e", 2},          {"1..2", 3},   {"opener", 1}, {"1k|2k", 3}, {"1k 2k", 4},
      {"10\xC2\xB5X", 4}, {"100 nF", 5}, {"1kF+", 5},   {"()", 2},    {"1+|", 3},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(TTestPart::Parse(c.Text, error)) << c.Text;
    EXPECT_EQ(error, "cannot read \"" + std::string(c.Text) + "\" at character " +
                         std::to_string(c.Character));
  }
}

// A prefix below milli with no unit is a unit left out, not a tiny resistance.
TEST(ComponentText, ASmallPrefixWantsItsUnit) {
  for (const char* text : {"100n", "4n7", "10u", "22p+1k", "1k||100N", "10\xC2\xB5", "1f"}) {
    std::string error;
    EXPECT_FALSE(TTestPart::Parse(text, error)) << text;
    EXPECT_NE(error.find(": a value with f, p, n or u needs its unit, e.g. 100nF"),
              std::string::npos)
        << error;
  }
  // These are the neighbours that must still pass: small prefixes in either case once a unit
  // follows, and milli or R without one.
  const struct {
    const char* Text;
    TComponentKind Kind;
    double Value;
  } taken[] = {
      {"100nF", ckCapacitor, 100e-9}, {"10UF", ckCapacitor, 10e-6}, {"10uf", ckCapacitor, 10e-6},
      {"100NF", ckCapacitor, 100e-9}, {"22pH", ckInductor, 22e-12}, {"100nOhm", ckResistor, 100e-9},
      {"100m", ckResistor, 0.1},      {"4R7", ckResistor, 4.7},     {"4r7OHM", ckResistor, 4.7},
  };
  for (const auto& c : taken) {
    std::string error;
    const auto part = TTestPart::Parse(c.Text, error);
    ASSERT_TRUE(part) << c.Text << ": " << error;
    EXPECT_EQ(part->Tree().Kind, c.Kind) << c.Text;
    EXPECT_NEAR(part->Tree().Value, c.Value, c.Value * 1e-12) << c.Text;
  }
}

// Too small and too large fail alike, however far out: a value a double
// cannot hold must not turn into a short circuit or an open one.
TEST(ComponentText, AValueOutsideTheRangeIsRefusedWithTheRange) {
  // The position is where the value starts, not where its exponent does, hence 4 for 1k+1e-400.
  // 0.5f lacks a unit too, but the range is what gets reported.
  const TErrorCase cases[] = {
      {"1e-16", 1},
      {"1e-400", 1},
      {"1e-310F", 1},
      {"1e999", 1},
      {"2T", 1},
      {"1k+1e-400", 4},
      {"0.5f||1k", 1},
      {"0.000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000001",
       1},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(TTestPart::Parse(c.Text, error)) << c.Text;
    // the long one echoed cut, as every refused value is
    EXPECT_EQ(error, "cannot read \"" + EchoedText(c.Text) + "\" at character " +
                         std::to_string(c.Character) + ": values go from 1f to 1T");
  }
  std::string error;
  // A zero mantissa is a true zero whatever its exponent, so these must not be refused as too
  // small or too large.
  for (const char* zero : {"0", "0e-400", "0.0e999F"}) {
    const auto part = TTestPart::Parse(zero, error);
    ASSERT_TRUE(part) << zero << ": " << error;
    EXPECT_EQ(part->Tree().Value, 0) << zero;
  }
}

TEST(ComponentText, HostileTextsAreRefusedInOneLine) {
  std::string error;
  const std::string deep = std::string(200, '(') + "1" + std::string(200, ')');
  // The 65th bracket is the first one too many, which gives the position; the echo is cut to 80
  // characters and three dots.
  EXPECT_FALSE(TTestPart::Parse(deep, error));
  EXPECT_EQ(error, "cannot read \"" + std::string(80, '(') + "...\" at character 65" +
                       ": brackets go at most 64 deep");

  EXPECT_FALSE(TTestPart::Parse("1k\n2k", error));
  // The line break is echoed as a backslash and an n, which keeps the message on one line.
  EXPECT_EQ(error, "cannot read \"1k\\n2k\" at character 3");

  EXPECT_FALSE(TTestPart::Parse("1k+1e300F", error));
  EXPECT_EQ(error, "cannot read \"1k+1e300F\" at character 4: values go from 1f to 1T");
  EXPECT_FALSE(TTestPart::Parse("0.1fF", error));
  // Both ends of the range belong to it: exactly 1f and exactly 1T are accepted.
  EXPECT_TRUE(TTestPart::Parse("1fF||1T", error)) << error;

  const std::string nested = std::string(60, '(') + "1k" + std::string(60, ')');
  EXPECT_TRUE(TTestPart::Parse(nested, error)) << error;
}

}  // namespace
