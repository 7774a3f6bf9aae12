// The auto choice of the test frequency, as an autoranging meter chooses its
// range: which frequency each part gets, and that it stays there.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <string>

#include "engine/FrequencyChoice.h"
#include "engine/TestFrequencies.h"

namespace {

constexpr double TwoPi = 2.0 * std::numbers::pi;

std::complex<double> Capacitor(double farad, double hertz) {
  return {0.0, -1.0 / (TwoPi * hertz * farad)};
}
std::complex<double> Coil(double henry, double hertz) { return {0.0, TwoPi * hertz * henry}; }

TEST(AutoFrequencies, WithinTheCardsBandAndClearOfTheMainsButTheStandardOnes) {
  const auto list = AutoFrequencies();
  ASSERT_FALSE(list.empty());
  for (const int standard : {100, 120, 1000, 10000}) {
    EXPECT_TRUE(IsStandardFrequency(standard)) << standard;
    EXPECT_NE(std::ranges::find(list, standard), list.end()) << standard;
  }
  for (std::size_t i = 0; i < list.size(); ++i) {
    EXPECT_GE(list[i], LowestTestFrequency);
    EXPECT_LE(list[i], HighestTestFrequency);
    // About three bins of 2.69 Hz from the mains and its first harmonics: out
    // of the hum's main lobe, unless parts are specified there.
    for (double mains : {50.0, 60.0, 100.0, 120.0}) {
      if (!IsStandardFrequency(list[i])) {
        EXPECT_GT(std::fabs(list[i] - mains), 7.5) << list[i];
      }
    }
    if (i > 0) {
      EXPECT_LT(list[i] / static_cast<double>(list[i - 1]), 2.6) << list[i];
    }
  }
}

// The part as read at one frequency, and the frequency that suits it: where
// |Z| comes nearest the reference on a log scale.
TEST(AutoFrequencies, EachPartGetsTheFrequencyThatBringsItNearestTheReference) {
  const struct {
    const char* Name;
    char Mode;
    std::complex<double> Z;  // at Measured
    double Measured;
    double Reference;
    int Expected;
  } cases[] = {
      {"1 mF", 'C', Capacitor(1e-3, 980), 980, 1e4, 20},
      {"100 uF", 'C', Capacitor(100e-6, 980), 980, 1e4, 20},
      {"100 uF against 100 Ohm", 'C', Capacitor(100e-6, 980), 980, 100, 20},
      {"1 uF", 'C', Capacitor(1e-6, 980), 980, 1e4, 20},
      {"100 nF", 'C', Capacitor(100e-9, 980), 980, 1e4, 120},
      {"10 nF", 'C', Capacitor(10e-9, 980), 980, 1e4, 1000},
      {"4.7 nF, a factor 2 past the standard ones", 'C', Capacitor(4.7e-9, 980), 980, 1e4, 4410},
      {"1 nF", 'C', Capacitor(1e-9, 11025), 11025, 1e4, 10000},
      {"10 pF", 'C', Capacitor(10e-12, 20), 20, 1e4, 10000},
      {"100 nF against 100 Ohm", 'C', Capacitor(100e-9, 980), 980, 100, 10000},
      {"1 uH", 'L', Coil(1e-6, 980), 980, 100, 10000},
      {"10 mH", 'L', Coil(10e-3, 980), 980, 100, 1000},
      {"1 H", 'L', Coil(1.0, 980), 980, 1e4, 1000},
      {"10 H", 'L', Coil(10.0, 980), 980, 1e4, 120},
      {"100 H", 'L', Coil(100.0, 11025), 11025, 1e4, 20},
      // A coil past its resonance with the inputs looks like a capacitor at
      // the highest frequency; read as L it still goes down.
      {"10 H past resonance", 'L', Capacitor(120e-12, 11025), 11025, 1e4, 1000},
      {"lossy 100 uF + 10 Ohm", 'C', Capacitor(100e-6, 100) + 10.0, 100, 1e4, 20},
      // Measuring resistance: the reactance says which way it goes.
      {"100 nF as R", 'R', Capacitor(100e-9, 980), 980, 1e4, 120},
      {"100 mH as R", 'R', Coil(0.1, 980), 980, 1e4, 10000},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PreferredFrequency(c.Mode, c.Z, c.Measured, c.Reference), c.Expected) << c.Name;
}

// A reading to the auto choice, in a loop as the buffers come.
struct TAutoRun {
  TFrequencyChoice Choice{TFrequencyChoice::fcAuto, 980};
  // What the step says for the part at the frequency in use.
  std::optional<int> Read(char mode, std::complex<double> z) {
    return AutoFrequencyStep(Choice, mode, z, Choice.Hertz, 1e4);
  }
};

TEST(AutoFrequencyStep, MovesAfterTwoReadingsInARowThatAgree) {
  TAutoRun run;
  EXPECT_EQ(run.Read('C', Capacitor(1e-3, 980)), std::nullopt) << "one reading is not enough";
  EXPECT_EQ(run.Choice.Hertz, 980);
  EXPECT_EQ(run.Read('C', Capacitor(1e-3, 980)), 20);
  EXPECT_EQ(run.Choice.Hertz, 20);
  EXPECT_EQ(run.Choice.Votes, 0);
  // At home: it stays however many readings come.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(run.Read('C', Capacitor(1e-3, 20)), std::nullopt);
  EXPECT_EQ(run.Choice.Hertz, 20);
}

TEST(AutoFrequencyStep, OneNoisyReadingBetweenDoesNotMoveIt) {
  TAutoRun run;
  const auto part = Capacitor(100e-9, 980);  // 1.6 kOhm: 120 Hz suits it better
  ASSERT_EQ(run.Read('C', part), std::nullopt);
  ASSERT_EQ(run.Read('C', part), 120);
  // A reading that wanted 11025 Hz, between readings that are happy where they are.
  EXPECT_EQ(run.Read('C', Capacitor(100e-12, 120)), std::nullopt);
  EXPECT_EQ(run.Read('C', Capacitor(100e-9, 120)), std::nullopt);
  EXPECT_EQ(run.Read('C', Capacitor(100e-12, 120)), std::nullopt);
  EXPECT_EQ(run.Choice.Hertz, 120);
  // Two that want different frequencies do not add up either.
  EXPECT_EQ(run.Read('C', Capacitor(1e-3, 120)), std::nullopt);
  EXPECT_EQ(run.Read('C', Capacitor(1e-12, 120)), std::nullopt);
  EXPECT_EQ(run.Choice.Hertz, 120);
}

// Within a factor of 3 of the best a frequency is kept: a part between two
// candidates does not make it hunt, and a resistor never moves it.
TEST(AutoFrequencyStep, KeepsAFrequencyWithinTheFactorOfTheBest) {
  const struct {
    const char* Name;
    char Mode;
    int Hertz;
    std::complex<double> Z;
    bool Moves;
  } cases[] = {
      // 100 nF: 7.6 kOhm at 210 Hz (the best), 3.6 kOhm at 441 and 3.2 at 490 (both
      // within 3 of it), 1.6 kOhm at 980, 722 Ohm at 2205.
      {"100 nF at 490 Hz", 'C', 490, Capacitor(100e-9, 490), false},
      {"100 nF at 441 Hz", 'C', 441, Capacitor(100e-9, 441), false},
      {"100 nF at 980 Hz", 'C', 980, Capacitor(100e-9, 980), true},
      {"100 nF at 2205 Hz", 'C', 2205, Capacitor(100e-9, 2205), true},
      {"10 kOhm at 20 Hz", 'R', 20, 10e3, false},
      {"1 Ohm at 980 Hz", 'R', 980, 1.0, false},
      {"10 MOhm at 11025 Hz", 'R', 11025, 10e6, false},
      {"10 uF at 20 Hz, the lowest", 'C', 20, Capacitor(10e-6, 20), false},
      {"10 pF at 11025 Hz, the highest", 'C', 11025, Capacitor(10e-12, 11025), false},
      {"silence", 'C', 980, {HUGE_VAL, 0.0}, false},
      {"nothing", 'C', 980, 0.0, false},
  };
  for (const auto& c : cases) {
    TFrequencyChoice choice{TFrequencyChoice::fcAuto, c.Hertz};
    std::optional<int> moved;
    for (int i = 0; i < 4 && !moved; ++i)
      moved = AutoFrequencyStep(choice, c.Mode, c.Z, c.Hertz, 1e4);
    EXPECT_EQ(moved.has_value(), c.Moves) << c.Name << " went to " << moved.value_or(0);
  }
}

// A sweep plays its own frequencies: auto judges only readings at its own.
TEST(AutoFrequencyStep, ReadingsAtAnotherTonesFrequencyDoNotCount) {
  TFrequencyChoice choice{TFrequencyChoice::fcAuto, 980};
  const auto part = Capacitor(1e-3, 980);
  ASSERT_EQ(AutoFrequencyStep(choice, 'C', part, 980, 1e4), std::nullopt);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(AutoFrequencyStep(choice, 'C', Capacitor(1e-3, 4410), 4410, 1e4), std::nullopt);
  EXPECT_EQ(choice, (TFrequencyChoice{TFrequencyChoice::fcAuto, 980}));
  ASSERT_EQ(AutoFrequencyStep(choice, 'C', part, 980, 1e4), std::nullopt);
  EXPECT_EQ(AutoFrequencyStep(choice, 'C', part, 980, 1e4), 20);
}

TEST(AutoFrequencyStep, OnlyInAuto) {
  for (auto kind : {TFrequencyChoice::fcDefault, TFrequencyChoice::fcFixed}) {
    TFrequencyChoice choice{kind, 980};
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(AutoFrequencyStep(choice, 'C', Capacitor(1e-3, 980), 980, 1e4), std::nullopt);
    EXPECT_EQ(choice, (TFrequencyChoice{kind, 980}));
  }
}

TEST(FrequencyChoiceText, WhatTheUserWritesAndWhatIsRefused) {
  const struct {
    const char* Text;
    std::optional<TFrequencyChoice> Choice;
  } cases[] = {
      {"980", TFrequencyChoice{TFrequencyChoice::fcFixed, 980}},
      {"20", TFrequencyChoice{TFrequencyChoice::fcFixed, 20}},
      {"14700", TFrequencyChoice{TFrequencyChoice::fcFixed, 14700}},
      {"auto", TFrequencyChoice{TFrequencyChoice::fcAuto, AutoStartFrequency}},
      {"default", TFrequencyChoice{}},
      {"1000", TFrequencyChoice{TFrequencyChoice::fcFixed, 1000}},
      {"1k", TFrequencyChoice{TFrequencyChoice::fcFixed, 1000}},
      {"2.5k", TFrequencyChoice{TFrequencyChoice::fcFixed, 2500}},
      {"10k", TFrequencyChoice{TFrequencyChoice::fcFixed, 10000}},
      {"120", TFrequencyChoice{TFrequencyChoice::fcFixed, 120}},
      {"20k", TFrequencyChoice{TFrequencyChoice::fcFixed, 20000}},
      {"1k5", TFrequencyChoice{TFrequencyChoice::fcFixed, 1500}},
      {"980.0", TFrequencyChoice{TFrequencyChoice::fcFixed, 980}},
      {"20001", std::nullopt},
      {"19.5", std::nullopt},
      {"1.0005k", std::nullopt},
      {"1m", std::nullopt},
      {"nan", std::nullopt},
      {"inf", std::nullopt},
      {"1e999", std::nullopt},
      {"18", std::nullopt},
      {"22050", std::nullopt},
      {"44100", std::nullopt},
      {"0", std::nullopt},
      {"-980", std::nullopt},
      {"+980", std::nullopt},
      // read as every quantity is: prefixes, and hertz may be named
      {"980.0", TFrequencyChoice{TFrequencyChoice::fcFixed, 980}},
      {"4.41k", TFrequencyChoice{TFrequencyChoice::fcFixed, 4410}},
      {"4k41", TFrequencyChoice{TFrequencyChoice::fcFixed, 4410}},
      {"2205Hz", TFrequencyChoice{TFrequencyChoice::fcFixed, 2205}},
      {"980.5", std::nullopt},
      {"Hz", std::nullopt},
      {" 980", std::nullopt},
      {"980 Hz", std::nullopt},
      {"", std::nullopt},
      {"Auto", std::nullopt},
      {"99999999999", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadFrequencyChoice(c.Text), c.Choice) << c.Text;
}

TEST(FrequencyChoiceText, TheRefusalNamesTheBand) {
  EXPECT_EQ(FrequencyChoiceRefusal("1.5"),
            "a whole number of hertz from 20 Hz to 20 kHz, such as 120, 1k or 2.5k, or auto, or "
            "default");
}

TEST(FrequencyChoiceText, SaysWhichChoiceIsInForce) {
  EXPECT_EQ(FrequencyChoiceText({}), "default (980 Hz for R and C, 11025 Hz for L)");
  EXPECT_EQ(FrequencyChoiceText({TFrequencyChoice::fcFixed, 100}), "100 Hz");
  EXPECT_EQ(FrequencyChoiceText({TFrequencyChoice::fcAuto, 2205}), "auto (2205 Hz now)");
}

}  // namespace
