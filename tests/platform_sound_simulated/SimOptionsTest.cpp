/*
 * Pins down how ParseSimOptions turns a list of words and key=value texts into the settings of the
 * simulated sound card. It covers the defaults, which of several settings wins, the prefixes,
 * units and letter case a value may have, and the exact message for a refused entry. The last
 * tests walk the comma-separated list from SimOptionNames and hold it against the README, the help
 * text and the parser itself, so a new option has to appear in all of them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "platform/sound/simulated/SimOptions.h"

namespace {

TEST(SimOptions, DefaultsAreAnOrdinaryCardWithFlaws) {
  TSimOptions options;
  std::string error;
  // An empty list is valid and must succeed; the values below are then the defaults.
  ASSERT_TRUE(ParseSimOptions({}, options, error));
  EXPECT_EQ(options.OutputPeak, 1.0);
  EXPECT_EQ(options.OutputImpedance, 100);
  EXPECT_EQ(options.InputResistance, 20e3);
  EXPECT_EQ(options.InputCapacitance, 100e-12);
  EXPECT_EQ(options.LeadResistance, 0.05);
  EXPECT_EQ(options.LeadInductance, 0.5e-6);
  EXPECT_EQ(options.StrayCapacitance, 20e-12);
  EXPECT_EQ(options.NoiseDbfs, -95);
  EXPECT_EQ(options.LatencyMs, 30);
  EXPECT_TRUE(options.Card && options.Capture && options.Speakers && options.LineIn &&
              options.StereoLineIn && options.Microphone && options.WaveOutLine);
}

TEST(SimOptions, IdealHasNoFlawWhereverItStands) {
  // Both orders must give the same result: the preset fills in only what the list does not set
  // itself, so noise=-80 survives an ideal that comes after it.
  for (const auto& list : {std::vector<std::string>{"ideal", "noise=-80"},
                           std::vector<std::string>{"noise=-80", "ideal"}}) {
    TSimOptions options;
    std::string error;
    ASSERT_TRUE(ParseSimOptions(list, options, error)) << error;
    EXPECT_EQ(options.OutputImpedance, 0);
    EXPECT_TRUE(std::isinf(options.InputResistance));
    EXPECT_EQ(options.InputCapacitance, 0);
    EXPECT_EQ(options.LeadResistance + options.LeadInductance + options.StrayCapacitance, 0);
    EXPECT_EQ(options.GainMismatch, 0);
    EXPECT_EQ(options.LatencyMs, 0);
    EXPECT_EQ(options.NoiseDbfs, -80) << "a value given beside the preset wins";
  }
}

// The meter's own reference builds the divider unless an option of the
// user's sets the card's, wherever it stands; "ideal" does not undo it.
TEST(SimOptions, AGivenReferenceYieldsOnlyToTheUsersOwn) {
  struct TCase {
    std::vector<std::string> Options;
    double Expected;
  };
  // Precedence runs from the user's reference_resistance to the fourth argument of
  // ParseSimOptions. The odd 4700.5 is neither the 1k of the list nor a round figure, so a match
  // shows that the argument got through.
  const TCase cases[] = {
      {{}, 4700.5},
      {{"ideal"}, 4700.5},
      {{"reference_resistance=1k"}, 1000},
      {{"reference_resistance=1k", "ideal"}, 1000},
  };
  for (const auto& c : cases) {
    TSimOptions options;
    std::string error;
    ASSERT_TRUE(ParseSimOptions(c.Options, options, error, 4700.5)) << error;
    EXPECT_DOUBLE_EQ(options.ReferenceResistance, c.Expected) << c.Options.size();
  }
  // The list is empty, so only the argument can cause the refusal, and the message names no
  // option. HUGE_VAL is infinity here, and NaN needs catching as well, though it compares false
  // with everything.
  for (const double wrong : {0.0, -1.0, std::nan(""), HUGE_VAL}) {
    TSimOptions options;
    std::string error;
    EXPECT_FALSE(ParseSimOptions({}, options, error, wrong)) << wrong;
    EXPECT_EQ(error, "--sim-option: the reference resistance must be finite and above 0");
  }
}

TEST(SimOptions, ValuesTakePrefixesAndTheirUnit) {
  TSimOptions options;
  std::string error;
  // A prefix may stand in for the decimal point, so 4R7 is 4.7 and 9k99 is 9990. The key already
  // settles the unit, so lead_inductance=1u is taken as it is, whereas a part's text would be
  // refused for such a bare small prefix.
  ASSERT_TRUE(ParseSimOptions(
      {"input_capacitance=47pF", "lead_inductance=1u", "output_impedance=4R7",
       "input_resistance=inf", "noise=-80.5dBFS", "latency=12.5", "skew=-2us", "gain_mismatch=0.01",
       "seed=42", "output_peak=700mV", "reference_resistance=9k99"},
      options, error))
      << error;
  EXPECT_DOUBLE_EQ(options.InputCapacitance, 47e-12);
  EXPECT_DOUBLE_EQ(options.LeadInductance, 1e-6);
  EXPECT_DOUBLE_EQ(options.OutputImpedance, 4.7);
  EXPECT_TRUE(std::isinf(options.InputResistance));
  EXPECT_DOUBLE_EQ(options.NoiseDbfs, -80.5);
  EXPECT_DOUBLE_EQ(options.LatencyMs, 12.5);
  // Skew is held in seconds, while latency stays in milliseconds: -2us becomes -2e-6, but 12.5
  // remains 12.5.
  EXPECT_DOUBLE_EQ(options.Skew, -2e-6);
  EXPECT_DOUBLE_EQ(options.GainMismatch, 0.01);
  EXPECT_DOUBLE_EQ(options.GainMismatch, 0.01);
  EXPECT_EQ(options.Seed, 42u);
  EXPECT_DOUBLE_EQ(options.OutputPeak, 0.7);
  EXPECT_DOUBLE_EQ(options.ReferenceResistance, 9990);

  ASSERT_TRUE(ParseSimOptions({"noise=off"}, options, error));
  // Off is stored as minus infinity decibels, an amplitude of exactly zero. The sign is checked
  // too, because isinf alone would also accept plus infinity.
  EXPECT_TRUE(std::isinf(options.NoiseDbfs) && options.NoiseDbfs < 0);
  EXPECT_TRUE(std::isinf(options.HumDbfs) && options.HumDbfs < 0) << "no hum unless asked";
  ASSERT_TRUE(ParseSimOptions({"hum=-35dB", "hum_frequency=60Hz"}, options, error)) << error;
  EXPECT_EQ(options.HumDbfs, -35);
  EXPECT_EQ(options.HumFrequency, 60);
  // When a key is given twice the later entry wins, so off cancels the -35 before it.
  ASSERT_TRUE(ParseSimOptions({"hum=-35", "hum=off"}, options, error)) << error;
  EXPECT_TRUE(std::isinf(options.HumDbfs));
  EXPECT_FALSE(ParseSimOptions({"hum=3"}, options, error)) << "above full scale";
  EXPECT_FALSE(ParseSimOptions({"hum_frequency=0"}, options, error));
  ASSERT_TRUE(
      ParseSimOptions({"gain_mismatch=-0.5%", "skew=11us", "left_corner=5Hz"}, options, error))
      << error;
  // A percent sign divides by 100, so -0.5% is stored as -0.005. Only one sign is taken, as the
  // doubled one below shows.
  EXPECT_DOUBLE_EQ(options.GainMismatch, -0.005);
  EXPECT_DOUBLE_EQ(options.Skew, 11e-6);
  EXPECT_DOUBLE_EQ(options.LeftCorner, 5.0);
  EXPECT_FALSE(ParseSimOptions({"gain_mismatch=1%%"}, options, error));
}

TEST(SimOptions, PiecesCanBeTakenAway) {
  TSimOptions options;
  std::string error;
  ASSERT_TRUE(ParseSimOptions({"no-speakers", "no-line-in", "mono-line-in", "no-microphone",
                               "no-wave-out", "no-capture", "no-card"},
                              options, error));
  // The chain of ors is false only if all seven flags were cleared, so a single word without
  // effect fails the test.
  EXPECT_FALSE(options.Speakers || options.LineIn || options.StereoLineIn || options.Microphone ||
               options.WaveOutLine || options.Capture || options.Card);
}

// Words and keys in any case; the values' units and prefixes as written
// (m is milli, M mega).
TEST(SimOptions, WordsAndKeysAreTakenInAnyCase) {
  TSimOptions options;
  std::string error;
  // Case is free in words and keys but decides between prefixes: the m in 50mOhm is milli and
  // gives 0.05, the M in 1MOhm is mega and gives 1e6.
  ASSERT_TRUE(ParseSimOptions({"NOISE=-80", "Ideal", "No-Speakers", "Input_Resistance=INF",
                               "SEED=7", "lead_resistance=50mOhm", "Output_Impedance=1MOhm"},
                              options, error))
      << error;
  EXPECT_EQ(options.NoiseDbfs, -80);
  EXPECT_EQ(options.OutputImpedance, 1e6) << "after ideal, which it beats";
  EXPECT_EQ(options.InputCapacitance, 0) << "ideal, wherever it stands";
  EXPECT_FALSE(options.Speakers);
  EXPECT_TRUE(std::isinf(options.InputResistance));
  EXPECT_EQ(options.Seed, 7u);
  EXPECT_DOUBLE_EQ(options.LeadResistance, 0.05);
  ASSERT_TRUE(ParseSimOptions({"noise=OFF"}, options, error)) << error;
  EXPECT_TRUE(std::isinf(options.NoiseDbfs));
  // Units in any case; noise in dB too, which can only be relative to full scale.
  ASSERT_TRUE(ParseSimOptions(
      {"noise=-70dB", "latency=5MS", "lead_resistance=50mOHM", "input_capacitance=100PF"}, options,
      error))
      << error;
  EXPECT_EQ(options.NoiseDbfs, -70);
  // MS is matched as the whole unit ms, not as mega and seconds, so the value stays 5.
  EXPECT_EQ(options.LatencyMs, 5);
  EXPECT_DOUBLE_EQ(options.LeadResistance, 0.05);
  EXPECT_DOUBLE_EQ(options.InputCapacitance, 100e-12);
  ASSERT_TRUE(ParseSimOptions({"noise=-70dbfs"}, options, error)) << error;
  EXPECT_EQ(options.NoiseDbfs, -70);
}

// Error is the full message, or just its start for an unknown option or a value that cannot be
// read; the loop that uses it fills in or cuts off the rest.
struct TBadCase {
  const char* Option;
  const char* Error;
};

TEST(SimOptions, ABadOptionIsNamed) {
  // Several entries mark a border between keys: inf is refused for lead_resistance though
  // input_resistance takes it, and the unit must suit the key, so pH is no capacitance. The last
  // case holds control characters, which must come back escaped and not reach the terminal raw.
  const TBadCase cases[] = {
      {"no-speaker", "--sim-option: unknown option \"no-speaker\"; valid are "},
      {"volume=3", "--sim-option: unknown option \"volume=3\"; valid are "},
      {"noise", "--sim-option: unknown option \"noise\"; valid are "},
      {"noise=loud", "--sim-option: cannot read the value of \"noise=loud\""},
      {"input_capacitance=100pH",
       "--sim-option: cannot read the value of \"input_capacitance=100pH\""},
      {"output_impedance=", "--sim-option: cannot read the value of \"output_impedance=\""},
      {"output_impedance=-5", "--sim-option: \"output_impedance=-5\" must not be negative"},
      {"input_full_scale=0", "--sim-option: \"input_full_scale=0\" must be above 0"},
      {"lead_resistance=inf", "--sim-option: cannot read the value of \"lead_resistance=inf\""},
      {"noise=3", "--sim-option: \"noise=3\" must be 0 dBFS or below"},
      {"latency=1e3", "--sim-option: cannot read the value of \"latency=1e3\""},
      {"latency=20000", "--sim-option: \"latency=20000\" must be 10000 ms or less"},
      {"gain_mismatch=-1", "--sim-option: \"gain_mismatch=-1\" must be above -1"},
      {"seed=-1", "--sim-option: \"seed=-1\" needs a whole number from 0"},
      {"seed=1.5", "--sim-option: \"seed=1.5\" needs a whole number from 0"},
      {"latency=--5", "--sim-option: cannot read the value of \"latency=--5\""},
      {"noise=--80", "--sim-option: cannot read the value of \"noise=--80\""},
      {"skew=--2us", "--sim-option: cannot read the value of \"skew=--2us\""},
      {"lead_inductance=1e-400",
       "--sim-option: the value of \"lead_inductance=1e-400\" is out of range (numbers go from "
       "about 1e-308 to 1e308, or 0)"},
      {"output_peak=1e999",
       "--sim-option: the value of \"output_peak=1e999\" is out of range (numbers go from about "
       "1e-308 to 1e308, or 0)"},
      {"noise=-\x1b[2J\n", "--sim-option: cannot read the value of \"noise=-\\x1b[2J\\n\""},
  };
  for (const auto& c : cases) {
    TSimOptions options;
    // A seed set beforehand acts as a marker: if a failing call reset or overwrote the caller's
    // options, the 77 would be gone.
    options.Seed = 77;
    std::string error;
    EXPECT_FALSE(ParseSimOptions({"ideal", c.Option}, options, error)) << c.Option;
    // The message for an unknown option ends with the list of names, which is taken from
    // SimOptionNames so that the cases need not repeat it.
    const bool unknown = std::string(c.Error).ends_with("valid are ");
    // A value not read goes on to name the form that is read.
    const bool unread = std::string(c.Error).find("cannot read") != std::string::npos;
    // For an unread value only as much of the message is compared as the case spells out. A
    // message shorter than that still fails, since substr then returns all of it and the texts
    // differ.
    EXPECT_EQ(unread ? error.substr(0, std::string(c.Error).size()) : error,
              c.Error + (unknown ? SimOptionNames() : ""));
    EXPECT_EQ(options.Seed, 77u) << "a refused list changes nothing";
  }
}

TEST(SimOptions, AValueNotReadNamesTheFormThatIs) {
  // Here the whole message counts. The advice depends on the key: dBFS or off for noise, Ohm or
  // inf for input_resistance, and a bare number for gain_mismatch.
  const TBadCase cases[] = {
      {"noise=-70dBm",
       "--sim-option: cannot read the value of \"noise=-70dBm\": give a number, and dBFS after it "
       "if you like (dB alike), or off"},
      {"input_resistance=lots",
       "--sim-option: cannot read the value of \"input_resistance=lots\": give a number, and Ohm "
       "after it if you like, or inf"},
      {"gain_mismatch=lots",
       "--sim-option: cannot read the value of \"gain_mismatch=lots\": give a number"},
  };
  for (const auto& c : cases) {
    TSimOptions options;
    std::string error;
    EXPECT_FALSE(ParseSimOptions({c.Option}, options, error)) << c.Option;
    EXPECT_EQ(error, c.Error);
  }
}

// The list an unknown option prints and the help text must name exactly the
// options the parser takes, or a user is sent to an option that fails.
// The README is where a new user looks first: it names every key.
TEST(SimOptions, TheReadmeNamesEveryOption) {
  // The path comes from a macro that has to be defined when this test is compiled.
  std::ifstream in(BRINDAVEL_README);
  ASSERT_TRUE(in) << BRINDAVEL_README;
  const std::string readme{std::istreambuf_iterator<char>(in), {}};
  const std::string names = SimOptionNames();
  // For the last name no separator is found, so end becomes the size and start moves 2 past it,
  // which ends the loop. With "a, b" start goes 0, 3, 6 against a size of 4.
  for (std::size_t start = 0; start < names.size();) {
    std::size_t end = names.find(", ", start);
    if (end == std::string::npos) end = names.size();
    const std::string name = names.substr(start, end - start);
    start = end + 2;
    // Only the opening backtick is part of the search, because a key such as noise= may have a
    // value written after it before the closing one.
    EXPECT_NE(readme.find("`" + name), std::string::npos) << name;
  }
}

TEST(SimOptions, EveryListedNameIsAnOptionAndIsExplained) {
  const std::string names = SimOptionNames();
  const std::string help = SimOptionsHelpText();
  for (std::size_t start = 0; start < names.size();) {
    std::size_t end = names.find(", ", start);
    if (end == std::string::npos) end = names.size();
    const std::string name = names.substr(start, end - start);
    start = end + 2;
    // The two spaces in front tie the match to the start of an entry, so the name turning up
    // inside a longer word or after a single space does not count as an explanation.
    EXPECT_NE(help.find("  " + name), std::string::npos) << name;
    TSimOptions options;
    std::string error;
    // A name ending in an equals sign needs a value to be parsed at all. The added 1 is refused
    // for noise=, which must be 0 or below, so the return value is ignored and only the word
    // unknown in the error counts.
    if (name.ends_with('=')) {
      // the value may be out of range for the key; the key itself must be known
      ParseSimOptions({name + "1"}, options, error);
      EXPECT_EQ(error.find("unknown"), std::string::npos) << name << ": " << error;
    } else {
      // A name without an equals sign is a complete option and has to be accepted on its own.
      EXPECT_TRUE(ParseSimOptions({name}, options, error)) << name << ": " << error;
    }
  }
  // The loop above would pass on an empty list, so a few words and keys are required by name.
  for (const char* known : {"ideal", "no-capture", "noise=", "seed="})
    EXPECT_NE(names.find(known), std::string::npos) << known;
}

}  // namespace
