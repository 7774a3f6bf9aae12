// The command line read into values, and every line that must be refused
// before anything starts.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "commands/CommandLine.h"

namespace {

TParsedCommandLine Parse(std::vector<std::string> arguments) { return ParseCommandLine(arguments); }

TEST(CommandLine, NoArgumentsIsTheWindowOnTheRealCard) {
  const TParsedCommandLine parsed = Parse({});
  ASSERT_EQ(parsed.Action, TCommandLineAction::claRun) << parsed.Text;
  const TCommandLine& o = parsed.Options;
  EXPECT_FALSE(o.Device);
  EXPECT_FALSE(o.Simulate);
  EXPECT_FALSE(o.Replay);
  EXPECT_TRUE(o.SimOptions.empty());
  EXPECT_FALSE(o.Console);
  EXPECT_FALSE(o.Fast);
  EXPECT_FALSE(o.Buffers);
  EXPECT_EQ(o.Reference, 10000.0);
}

TEST(CommandLine, TheReferenceIsOhmsWithAnOptionalPrefix) {
  const struct {
    const char* Text;
    double Ohms;
  } cases[] = {{"100", 100.0}, {"4.7k", 4700.0}, {"1M", 1e6}, {"1e3", 1000.0}, {"0.5", 0.5}};
  for (const auto& c : cases) {
    const TParsedCommandLine parsed = Parse({"--reference", c.Text});
    ASSERT_EQ(parsed.Action, TCommandLineAction::claRun) << c.Text << ": " << parsed.Text;
    EXPECT_DOUBLE_EQ(parsed.Options.Reference, c.Ohms) << c.Text;
  }
}

TEST(CommandLine, AverageIsACountAutoOrOff) {
  EXPECT_EQ(Parse({}).Options.Average, 1) << "each buffer on its own unless asked";
  const struct {
    const char* Text;
    int Setting;
  } cases[] = {{"auto", 0}, {"off", 1}, {"1", 1}, {"16", 16}, {"100", 100}};
  for (const auto& c : cases) {
    const TParsedCommandLine parsed = Parse({"--average", c.Text});
    ASSERT_EQ(parsed.Action, TCommandLineAction::claRun) << c.Text << ": " << parsed.Text;
    EXPECT_EQ(parsed.Options.Average, c.Setting) << c.Text;
  }
}

TEST(CommandLine, TheFrequencyIsHertzAutoOrDefault) {
  const struct {
    const char* Text;
    int Frequency;
    bool Auto;
  } cases[] = {{"20", 20, false},       {"50", 50, false}, {"980", 980, false},
               {"14700", 14700, false}, {"auto", 0, true}, {"default", 0, false}};
  for (const auto& c : cases) {
    const TParsedCommandLine parsed = Parse({"--frequency", c.Text});
    ASSERT_EQ(parsed.Action, TCommandLineAction::claRun) << c.Text << ": " << parsed.Text;
    EXPECT_EQ(parsed.Options.Frequency, c.Frequency) << c.Text;
    EXPECT_EQ(parsed.Options.AutoFrequency, c.Auto) << c.Text;
  }
}

TEST(CommandLine, EveryOptionTakesItsValueAsWritten) {
  const TParsedCommandLine parsed =
      Parse({"--simulate", "100nF||22k", "--sim-option", "noise=-80", "--sim-option=ideal",
             "--console", "--fast", "--buffers", "40"});
  ASSERT_EQ(parsed.Action, TCommandLineAction::claRun) << parsed.Text;
  const TCommandLine& o = parsed.Options;
  EXPECT_EQ(o.Simulate, "100nF||22k");
  EXPECT_EQ(o.SimOptions, (std::vector<std::string>{"noise=-80", "ideal"}));
  EXPECT_TRUE(o.Console);
  EXPECT_TRUE(o.Fast);
  EXPECT_EQ(o.Buffers, 40);

  const TParsedCommandLine sweep =
      Parse({"--simulate", "1k", "--sweep", "20:20k:30", "--output", "Speaker 1.CSV"});
  ASSERT_EQ(sweep.Action, TCommandLineAction::claRun) << sweep.Text;
  ASSERT_TRUE(sweep.Options.Sweep);
  EXPECT_EQ(sweep.Options.Sweep->From, 20);
  EXPECT_EQ(sweep.Options.Sweep->To, 20000);
  EXPECT_EQ(sweep.Options.Sweep->Points, 30);
  EXPECT_EQ(sweep.Options.Output, "Speaker 1.CSV");
  EXPECT_EQ(Parse({"--sweep", "100:1000"}).Options.Sweep->Points, 60) << "the default";

  const TParsedCommandLine replay = Parse({"--replay", "take 1.wav", "--fast"});
  ASSERT_EQ(replay.Action, TCommandLineAction::claRun) << replay.Text;
  EXPECT_EQ(replay.Options.Replay, "take 1.wav");

  const TParsedCommandLine device = Parse({"--device", "plughw:CARD=USB,DEV=0", "--buffers", "1"});
  ASSERT_EQ(device.Action, TCommandLineAction::claRun) << device.Text;
  EXPECT_EQ(device.Options.Device, "plughw:CARD=USB,DEV=0");
  EXPECT_EQ(device.Options.Buffers, 1);
  EXPECT_FALSE(device.Options.Mixer) << "the card of the device";

  for (const char* mixer : {"none", "hw:2", "my_mixer"}) {
    const TParsedCommandLine parsed = Parse({"--mixer", mixer, "--console"});
    ASSERT_EQ(parsed.Action, TCommandLineAction::claRun) << parsed.Text;
    EXPECT_EQ(parsed.Options.Mixer, mixer);
  }
  EXPECT_TRUE(Parse({"--list-devices"}).Options.ListDevices);
}

TEST(CommandLine, HelpAndVersionAreTextsForStandardOutput) {
  const TParsedCommandLine help = Parse({"--help"});
  ASSERT_EQ(help.Action, TCommandLineAction::claHelp);
  for (const char* shown :
       {"--device", "--mixer", "--list-devices", "--simulate", "--sim-option", "--replay",
        "--console", "--fast", "--buffers", "--version", "wait-for TEXT", "dut TEXT"})
    EXPECT_NE(help.Text.find(shown), std::string::npos) << shown;
  EXPECT_EQ(Parse({"-h"}).Action, TCommandLineAction::claHelp);
  // Help wins over a line that is otherwise wrong, as people ask for it to mend one.
  EXPECT_EQ(Parse({"--fast", "--help"}).Action, TCommandLineAction::claHelp);

  const TParsedCommandLine version = Parse({"--version"});
  ASSERT_EQ(version.Action, TCommandLineAction::claVersion);
  EXPECT_EQ(version.Text, "brindavel 1.05\n");
}

TEST(CommandLine, TheSimulatedCardsOptionsAreListedOnRequest) {
  const std::string keys = "  noise=dBFS   the noise\n";
  const std::vector<std::string> help = {"--help"};
  EXPECT_NE(ParseCommandLine(help, keys).Text.find(keys), std::string::npos);
  // alone, and before the line's other faults, as it is asked for to mend them
  for (const std::vector<std::string>& line :
       {std::vector<std::string>{"--sim-option", "help"},
        std::vector<std::string>{"--simulate", "1k", "--sim-option", "noise=-80", "--sim-option",
                                 "help"}}) {
    const TParsedCommandLine parsed = ParseCommandLine(line, keys);
    EXPECT_EQ(parsed.Action, TCommandLineAction::claHelp);
    EXPECT_EQ(parsed.Text, keys);
  }
}

struct RefusedCase {
  const char* Name;
  std::vector<std::string> Arguments;
  const char* Says;  // part of the error line
};

// Named in the test list by its name, not its bytes.
void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.Name; }

class Refused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(Refused, OneLineNamingTheMistake) {
  const RefusedCase& c = GetParam();
  const TParsedCommandLine parsed = Parse(c.Arguments);
  ASSERT_EQ(parsed.Action, TCommandLineAction::claError);
  EXPECT_NE(parsed.Text.find(c.Says), std::string::npos) << parsed.Text;
  EXPECT_EQ(parsed.Text.find('\n'), std::string::npos) << parsed.Text;
  EXPECT_FALSE(parsed.Text.empty());
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, Refused,
    ::testing::Values(
        RefusedCase{"UnknownOption", {"--frobnicate"}, "--frobnicate"},
        RefusedCase{"StrayWord", {"100nF"}, "100nF"},
        RefusedCase{"SecondValue", {"--simulate", "100nF", "22k"}, "22k"},
        RefusedCase{"TwoSimOptionsAfterOneFlag",
                    {"--simulate", "1n", "--sim-option", "noise=-80", "seed=2"},
                    "seed=2"},
        RefusedCase{"SimulateAndReplay", {"--simulate", "1n", "--replay", "a.wav"}, "--replay"},
        RefusedCase{"DeviceAndSimulate", {"--device", "hw:1", "--simulate", "1n"}, "--device"},
        RefusedCase{"DeviceAndReplay", {"--replay", "a.wav", "--device", "hw:1"}, "--device"},
        RefusedCase{"FastAlone", {"--fast"}, "--fast needs --simulate or --replay"},
        RefusedCase{"FastOnTheRealCard", {"--fast", "--console", "--device", "hw:0"}, "--fast"},
        RefusedCase{"SimOptionAlone", {"--sim-option", "ideal"}, "--sim-option needs --simulate"},
        RefusedCase{"SimOptionWithReplay",
                    {"--replay", "a.wav", "--sim-option", "ideal"},
                    "--sim-option needs --simulate"},
        RefusedCase{"SimulateWithoutValue", {"--simulate"}, "--simulate"},
        RefusedCase{"SimulateEmpty", {"--simulate", ""}, "--simulate needs a component"},
        RefusedCase{"ReplayEmpty", {"--replay="}, "--replay"},
        RefusedCase{"DeviceEmpty", {"--device", ""}, "--device"},
        RefusedCase{"MixerEmpty", {"--mixer", ""}, "--mixer needs a control device name"},
        RefusedCase{"MixerWithoutValue", {"--mixer"}, "--mixer"},
        RefusedCase{"MixerTwice", {"--mixer", "hw:0", "--mixer", "none"}, "only once"},
        RefusedCase{"MixerAndSimulate", {"--simulate", "1n", "--mixer", "none"}, "--mixer"},
        RefusedCase{"MixerAndReplay", {"--mixer", "hw:1", "--replay", "a.wav"}, "--mixer"},
        RefusedCase{"SimulateTwice", {"--simulate", "1n", "--simulate", "2n"}, "only once"},
        RefusedCase{"BuffersTwice", {"--buffers", "1", "--buffers", "2"}, "only once"},
        RefusedCase{"BuffersWithoutValue", {"--buffers"}, "--buffers"},
        RefusedCase{"BuffersZero", {"--buffers", "0"}, "--buffers"},
        RefusedCase{"BuffersNegative", {"--buffers=-3"}, "--buffers"},
        RefusedCase{"BuffersWord", {"--buffers", "many"}, "--buffers"},
        RefusedCase{"BuffersFraction", {"--buffers", "1.5"}, "--buffers"},
        RefusedCase{"BuffersDecimalComma", {"--buffers", "1,5"}, "--buffers"},
        RefusedCase{"BuffersExponent", {"--buffers", "1e3"}, "--buffers"},
        RefusedCase{"BuffersSign", {"--buffers", "+5"}, "--buffers"},
        RefusedCase{"BuffersSpace", {"--buffers", " 5"}, "--buffers"},
        RefusedCase{"BuffersTooMany", {"--buffers", "99999999999999999999"}, "--buffers"},
        RefusedCase{"BuffersNewline", {"--buffers", "5\nrm"}, "--buffers"},
        RefusedCase{"ReferenceZero", {"--reference", "0"}, "--reference needs a resistance"},
        RefusedCase{"ReferenceNegative", {"--reference=-100"}, "--reference needs a resistance"},
        RefusedCase{"ReferenceNan", {"--reference", "nan"}, "--reference needs a resistance"},
        RefusedCase{"ReferenceInfinite", {"--reference", "inf"}, "--reference needs a resistance"},
        RefusedCase{"ReferenceOverflow", {"--reference", "1e999"}, "--reference"},
        RefusedCase{"ReferenceUnit", {"--reference", "100 ohm"}, "--reference"},
        RefusedCase{"ReferenceEmpty", {"--reference", ""}, "--reference"},
        RefusedCase{"FrequencyNotDividing", {"--frequency", "1000"}, "980, 1050"},
        RefusedCase{"FrequencyBelowTheCard", {"--frequency", "18"}, "20 to 20000 Hz"},
        RefusedCase{"FrequencyAboveTheCard", {"--frequency", "22050"}, "20 to 20000 Hz"},
        RefusedCase{"FrequencyWord", {"--frequency", "automatic"}, "or auto, or default, not"},
        RefusedCase{"FrequencyFraction", {"--frequency", "100.5"}, "--frequency"},
        RefusedCase{"FrequencyZero", {"--frequency", "0"}, "--frequency"},
        RefusedCase{"ReferenceTwice", {"--reference", "100", "--reference", "1k"}, "only once"},
        RefusedCase{"AverageZero", {"--average", "0"}, "--average needs a count of readings"},
        RefusedCase{"AverageTooMany", {"--average", "101"}, "from 1 to 100, auto or off"},
        RefusedCase{"AverageFraction", {"--average", "2.5"}, "not \"2.5\""},
        RefusedCase{"AverageNegative", {"--average=-4"}, "--average"},
        RefusedCase{"AverageWord", {"--average", "always"}, "--average"},
        RefusedCase{"AverageWithoutValue", {"--average"}, "--average"},
        RefusedCase{"AverageTwice", {"--average", "4", "--average", "auto"}, "only once"},
        RefusedCase{"SweepWithoutTo", {"--sweep", "100"}, "--sweep: sweep range must be"},
        RefusedCase{"SweepFalling", {"--sweep", "1000:100"}, "FROM below TO"},
        RefusedCase{"SweepOnePoint", {"--sweep", "100:1000:1"}, "sweep points"},
        RefusedCase{"SweepBeyondTheCard", {"--sweep", "100:30000"}, "between 20 and 20000 Hz"},
        RefusedCase{"SweepOfARecording",
                    {"--replay", "a.wav", "--sweep", "100:1000"},
                    "--sweep needs a card that plays the tone"},
        RefusedCase{"SweepTwice", {"--sweep", "100:1000", "--sweep", "20:200"}, "only once"},
        RefusedCase{"OutputNotCsv", {"--output", "speaker.png"}, "must end in .csv"},
        RefusedCase{"OutputOnlyExtension", {"--output", ".csv"}, "must end in .csv"},
        RefusedCase{"OutputEmpty", {"--output", ""}, "--output"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(CommandLine, CountsAreWholeNumbersInEveryLocale) {
  EXPECT_EQ(ReadCount("0"), 0);
  EXPECT_EQ(ReadCount("40"), 40);
  EXPECT_EQ(ReadCount("007"), 7);
  EXPECT_EQ(ReadCount("9223372036854775807"), INT64_MAX);
  for (const char* bad :
       {"", "-1", "+1", " 1", "1 ", "1.0", "1,0", "1e2", "0x10", "x", "9223372036854775808"})
    EXPECT_FALSE(ReadCount(bad)) << bad;
}

}  // namespace
