// The command line read into values, and every line that must be refused
// before anything starts.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include "commands/CommandLine.h"

namespace {

// Hands argument lists to ParseCommandLine and checks the TParsedCommandLine that comes back:
// Action says whether to run, print help or version, or refuse; Options holds the values; Text
// holds what is to be printed. Accepted lines are checked field by field, mostly from tables of a
// written value and the number or enumerator it must become, and refused lines by their error
// text. The tests of the help text and help book also walk CommandLineOptions, so an option added
// to that table is checked without a new test. Lists pass through Parse, except where the text
// about the simulated card is needed as a second argument. No state passes between the tests, so
// they can run in any order or alone.
TParsedCommandLine Parse(std::vector<std::string> arguments) { return ParseCommandLine(arguments); }

// An empty list is a valid line, and this pins what the rest of the program gets when the user
// says nothing.
TEST(CommandLine, NoArgumentsIsTheWindowOnTheRealCard) {
  const TParsedCommandLine parsed = Parse({});
  // ASSERT ends the test on a refusal and prints the parser's own message, so a failure shows the
  // reason instead of a row of mismatched values. The tables below do the same for each row.
  ASSERT_EQ(parsed.Action, TCommandLineAction::claRun) << parsed.Text;
  const TCommandLine& o = parsed.Options;
  // An option that was not given tests false, which keeps it apart from one given with a value.
  // The same field compares equal to the text once --device is on the line.
  EXPECT_FALSE(o.Device);
  EXPECT_FALSE(o.Simulate);
  EXPECT_FALSE(o.Replay);
  EXPECT_TRUE(o.SimOptions.empty());
  EXPECT_FALSE(o.Console);
  EXPECT_FALSE(o.Fast);
  EXPECT_FALSE(o.Buffers);
  EXPECT_EQ(o.Reference, 10000.0);
}

// The value is a number with an optional prefix, then optionally a colon and a percentage that is
// stored as a fraction: 10k:0.1% gives 10000 and 0.1 / 100 = 0.001.
TEST(CommandLine, TheReferenceIsOhmsWithAnOptionalPrefixAndTolerance) {
  // Rows without a colon expect 0.001, the default of 0.1 %. A tolerance of 0 % is taken as
  // exactly zero and must not fall back to that default, while 100 % is among the refused cases
  // further down.
  const struct {
    const char* Text;
    double Ohms;
    double Tolerance;
  } cases[] = {{"100", 100.0, 0.001},   {"4.7k", 4700.0, 0.001}, {"1M", 1e6, 0.001},
               {"1e3", 1000.0, 0.001},  {"0.5", 0.5, 0.001},     {"10k:0.1%", 1e4, 0.001},
               {"100:1%", 100.0, 0.01}, {"100:0%", 100.0, 0.0},  {"1k:0.01%", 1e3, 1e-4},
               {"47:5%", 47.0, 0.05}};
  for (const auto& c : cases) {
    const TParsedCommandLine parsed = Parse({"--reference", c.Text});
    ASSERT_EQ(parsed.Action, TCommandLineAction::claRun) << c.Text << ": " << parsed.Text;
    // Scaling by a prefix and dividing by 100 can round in the last bits, so the comparison allows
    // a few units in the last place instead of exact equality.
    EXPECT_DOUBLE_EQ(parsed.Options.Reference, c.Ohms) << c.Text;
    EXPECT_DOUBLE_EQ(parsed.Options.ReferenceTolerance, c.Tolerance) << c.Text;
  }
}

// Without the option the setting is esDefault, a value of its own, as the help describes a default
// that goes by frequency: transform at 980 and 11025 Hz, fit elsewhere. Folding it into either of
// the two named choices would lose that.
TEST(CommandLine, TheEstimatorIsFitOrTransform) {
  EXPECT_EQ(Parse({}).Options.Estimator, esDefault);
  const struct {
    const char* Text;
    TEstimator Estimator;
  } cases[] = {{"fit", esFit}, {"transform", esTransform}, {"FIT", esFit}};
  for (const auto& c : cases) {
    const TParsedCommandLine parsed = Parse({"--estimator", c.Text});
    ASSERT_EQ(parsed.Action, TCommandLineAction::claRun) << c.Text << ": " << parsed.Text;
    EXPECT_EQ(parsed.Options.Estimator, c.Estimator) << c.Text;
  }
}

// The default is checked apart from the table, because the multitone rows alone would still pass
// if the default changed to stepped.
TEST(CommandLine, SweepsAreMultitoneUnlessAsked) {
  EXPECT_EQ(Parse({}).Options.SweepMethod, TSweepMethod::smMultitone);
  const struct {
    const char* Text;
    TSweepMethod Method;
  } cases[] = {{"stepped", TSweepMethod::smStepped},
               {"STEPPED", TSweepMethod::smStepped},
               {"multitone", TSweepMethod::smMultitone},
               {"Multitone", TSweepMethod::smMultitone}};
  for (const auto& c : cases) {
    const TParsedCommandLine parsed = Parse({"--sweep-method", c.Text});
    ASSERT_EQ(parsed.Action, TCommandLineAction::claRun) << c.Text << ": " << parsed.Text;
    EXPECT_EQ(parsed.Options.SweepMethod, c.Method) << c.Text;
  }
}

// One integer carries the whole setting: 0 is auto, 1 is off, and larger numbers are the count of
// readings. So "off" and "1" give the same result, and a typed "0" must be refused (see
// AverageZero), or it would silently turn on auto.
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

// The frequency is stored in whole hertz after the prefix is applied, so 2.5k is accepted as 2500,
// while 2.5005k is 2500.5 and is refused below. The rows 20 and 20k are the two ends of the
// accepted range.
TEST(CommandLine, TheFrequencyIsHertzAutoOrDefault) {
  const struct {
    const char* Text;
    int Frequency;
    // Auto and default both leave Frequency at 0, so only this flag tells them apart: 0 with true
    // lets the meter choose for the part, 0 with false keeps each mode's own frequency.
    bool Auto;
  } cases[] = {{"20", 20, false},     {"50", 50, false},     {"980", 980, false},
               {"1000", 1000, false}, {"1k", 1000, false},   {"120", 120, false},
               {"10K", 10000, false}, {"2.5k", 2500, false}, {"20k", 20000, false},
               {"auto", 0, true},     {"default", 0, false}};
  for (const auto& c : cases) {
    const TParsedCommandLine parsed = Parse({"--frequency", c.Text});
    ASSERT_EQ(parsed.Action, TCommandLineAction::claRun) << c.Text << ": " << parsed.Text;
    EXPECT_EQ(parsed.Options.Frequency, c.Frequency) << c.Text;
    EXPECT_EQ(parsed.Options.AutoFrequency, c.Auto) << c.Text;
  }
}

TEST(CommandLine, EveryOptionTakesItsValueAsWritten) {
  // The two --sim-option entries are written differently on purpose, once with the value as the
  // next argument and once joined by an equals sign. Both forms must work on one line.
  const TParsedCommandLine parsed =
      Parse({"--simulate", "100nF||22k", "--sim-option", "noise=-80", "--sim-option=ideal",
             "--console", "--fast", "--buffers", "40"});
  ASSERT_EQ(parsed.Action, TCommandLineAction::claRun) << parsed.Text;
  const TCommandLine& o = parsed.Options;
  EXPECT_EQ(o.Simulate, "100nF||22k");
  // Repeated values are collected in the order given. Each flag takes one value only: a second
  // word after it is refused, as TwoSimOptionsAfterOneFlag checks.
  EXPECT_EQ(o.SimOptions, (std::vector<std::string>{"noise=-80", "ideal"}));
  EXPECT_TRUE(o.Console);
  EXPECT_TRUE(o.Fast);
  EXPECT_EQ(o.Buffers, 40);

  // The ends of a sweep take the same k prefix as a frequency, so 20k becomes 20000. The output
  // name keeps its space and capitals, and its .CSV ending is accepted although the error text
  // speaks of .csv.
  const TParsedCommandLine sweep =
      Parse({"--simulate", "1k", "--sweep", "20:20k:30", "--output", "Speaker 1.CSV"});
  ASSERT_EQ(sweep.Action, TCommandLineAction::claRun) << sweep.Text;
  // This has to be an ASSERT, since the next lines dereference Sweep.
  ASSERT_TRUE(sweep.Options.Sweep);
  EXPECT_EQ(sweep.Options.Sweep->From, 20);
  EXPECT_EQ(sweep.Options.Sweep->To, 20000);
  EXPECT_EQ(sweep.Options.Sweep->Points, 30);
  EXPECT_EQ(sweep.Options.Output, "Speaker 1.CSV");
  EXPECT_EQ(Parse({"--sweep", "100:1000"}).Options.Sweep->Points, 60) << "the default";

  const TParsedCommandLine replay = Parse({"--replay", "take 1.wav", "--fast"});
  ASSERT_EQ(replay.Action, TCommandLineAction::claRun) << replay.Text;
  EXPECT_EQ(replay.Options.Replay, "take 1.wav");

  // The device name holds an equals sign, a comma and a colon, none of which may split it. The
  // single buffer is the smallest count accepted, as 0 is refused.
  const TParsedCommandLine device = Parse({"--device", "plughw:CARD=USB,DEV=0", "--buffers", "1"});
  ASSERT_EQ(device.Action, TCommandLineAction::claRun) << device.Text;
  EXPECT_EQ(device.Options.Device, "plughw:CARD=USB,DEV=0");
  EXPECT_EQ(device.Options.Buffers, 1);
  // Unset is a third state beside a name and "none": it means the mixer that belongs to the chosen
  // device.
  EXPECT_FALSE(device.Options.Mixer) << "the card of the device";

  // "none" is kept as that word and not turned into an unset option, because unset already means
  // the card of the device. Code reading Mixer must therefore compare with "none" before using it
  // as a name.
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
  // The last two entries are console commands, not options, so the list also proves that the help
  // includes the commands read from standard input.
  for (const char* shown :
       {"--device", "--mixer", "--list-devices", "--simulate", "--sim-option", "--replay",
        "--console", "--fast", "--buffers", "--version", "wait-for TEXT", "dut TEXT"})
    EXPECT_NE(help.Text.find(shown), std::string::npos) << shown;
  // The short form must give the same action. The line after it uses --fast alone, which is an
  // error by itself (FastAlone), to show that help is decided before the rules on combinations.
  EXPECT_EQ(Parse({"-h"}).Action, TCommandLineAction::claHelp);
  // Help wins over a line that is otherwise wrong, as people ask for it to mend one.
  EXPECT_EQ(Parse({"--fast", "--help"}).Action, TCommandLineAction::claHelp);

  const TParsedCommandLine version = Parse({"--version"});
  ASSERT_EQ(version.Action, TCommandLineAction::claVersion);
  // The whole text is compared, with its line end, so it can be written out as it stands.
  EXPECT_EQ(version.Text, "brindavel 1.05\n");
}

// The table the options are read from also writes --help: the text users and
// scripts have seen stays as it was, byte for byte.
TEST(CommandLine, HelpIsWrittenFromTheOptionTableAsBefore) {
  // This stands in for the list of the simulated card's keys, which the caller supplies. It must
  // turn up unchanged between the last option and the paragraph about running without --simulate
  // or --replay.
  const std::string simOptions = "--sim-option values:\n  ideal   every flaw at zero\n";
  // Inside a raw string each space and line break counts in the comparison, including the newline
  // before the closing bracket. A changed description, default or column width in the option table
  // must be repeated here by hand.
  const std::string expected = R"(Brindavel: a sound-card RLC meter.
Usage: brindavel [OPTIONS]

Options:
  -h,--help                   Print this help message and exit
  --version                   Display program version information and exit
  --device NAME               the ALSA PCM device to measure with (default: default)
  --mixer NAME|none           the ALSA control device whose mixer is set for measuring and put back at the end (default: the card of the device), or none to leave every mixer alone
  --data-folder               run in the user's data folder ($XDG_DATA_HOME/brindavel, made if missing) instead of the current directory, as the desktop entry does
  --list-devices              list the ALSA devices that record and play, which have a stereo line input, and the rates each takes
  --mode r|c|l                measure resistance, capacitance or inductance from the start
  --log FILE.csv              write a row for every buffer to FILE.csv: the time, the value in SI units at full precision and what the display shows; an existing log is continued
  --simulate TEXT             a simulated sound card with this component between its terminals, e.g. "100nF||22k"
  --sim-option KEY=VALUE ...  a flaw of the simulated card, e.g. noise=-80, or ideal; may be repeated
  --replay FILE.wav           take the line input from a recording (stereo 16-bit PCM WAV at the rate of --rate, 44100 Hz unless given)
  --console                   print the display as text lines instead of a window
  --fast                      run the simulated or replayed card in virtual time
  --buffers N                 close normally after N recorded buffers
  --model parallel|series|auto
                              the equivalent circuit of the value: parallel (the default), series, or auto (series below the reference resistance, parallel above)
  --reference OHMS[:TOL%]     the resistor fitted between the drive and the terminals (default 10000) and its tolerance (default 0.1 %), which every reading's uncertainty includes
  --rate 44100|48000|88200|96000|176400|192000
                              record and play at this many frames per second (default 44100); above 44100 the test frequencies reach 0.45 times it, 40 kHz at 96000, 86 kHz at 192000
  --frequency HZ|auto|default test every mode at this frequency, a whole number of hertz from 20 Hz to 20 kHz such as 120, 1k or 10k, or auto: the one that suits the part (default 980 Hz for R and C, 11025 Hz for L)
  --estimator fit|transform   read each buffer's tone by a least-squares fit with DC and mains hum in the model, or by the windowed transform (default: the transform at 980 and 11025 Hz, the fit at every other frequency)
  --average N|auto|off        show the mean of the last N readings of the same part (1 to 100), or auto: until the value is known to 0.1 % or 16 readings; off (the default) shows each buffer's own reading
  --sweep FROM:TO[:POINTS]    measure the impedance at POINTS frequencies (default 60) from FROM to TO Hz, e.g. 20:20000:60, then print what the curve shows
  --sweep-method stepped|multitone
                              how a sweep measures its points: multitone, many at once in blocks of a second (the default), or stepped, one frequency after another
  --output FILE.csv           write each sweep to this CSV file, its curve beside it as .zma and its plots as .png and .svg (default: sweep-DATE-TIME.csv)
  --fit auto|MODEL            fit each sweep's points to an equivalent circuit and print its values with their uncertainties: auto (the simplest that explains the curve), r, c, l, series-rc, parallel-rc, series-rl, parallel-rl, series-rlc, parallel-rlc, capacitor, coil, loudspeaker or lossy-loudspeaker
  --name TEXT                 the part's name for the title of each sweep's plot (default: the fitted model)
  --free-air FILE.csv         a loudspeaker's sweep made in free air, for Mms, Cms, Vas and Bl from each sweep made with --added-mass or --box-volume
  --added-mass MASS           the mass put on the cone for the sweep, e.g. 10g (g, kg or mg)
  --box-volume LITRES         the closed box the driver is on for the sweep, in litres
  --cone-area AREA            the cone's area Sd for Vas, e.g. 132cm2 (cm2, mm2 or m2)
  --cone-diameter LENGTH      the cone's diameter, for its area, e.g. 13cm (cm, mm or m)
  --zoom 1|1.5|2|3|auto       draw the window this many times as large, fonts and all; auto (the default) chooses from the screen's resolution

--sim-option values:
  ideal   every flaw at zero

Without --simulate or --replay the meter runs on the sound card: ALSA's default
device, or the one --device names. Commands are read from standard input, one a
line, in the window as in the console:
  calibrate [cancel] calibrate, or continue a calibration; cancel: give it up, keeping the one before
  r              measure resistance
  c              measure capacitance
  l              measure inductance
  level          fixed output level on / stop (diagnostics panel)
  freq           the other test frequency at fixed level (diagnostics panel)
  diagnostics    diagnostics panel on / off
  model [parallel|series|auto] the equivalent circuit of the value; alone: say which
  frequency [HZ|auto|default] the test frequency: a whole number of hertz for every mode, auto (the one that suits the part), or each mode's own; alone: say which
  reference [OHMS] the resistor between the drive and the terminals, e.g. reference 100; alone: say which
  relative       the value shown becomes the reference (click on the display); again: off
  hold           freeze the display; again: go on
  average [N|auto|off] show the mean of the last N readings (1 to 100), auto (until known to 0.1 % or 16 readings) or off; alone: say which
  help           the help file
  quit           close the meter
  dut TEXT       put another component between the terminals, e.g. dut 100nF||22k
  log FILE.csv   write every buffer's reading to FILE.csv; log off stops
  sweep [FROM:TO[:POINTS]] the impedance from FROM to TO Hz (alone: 20:20000:60), written as CSV and plots
  stop           stop a sweep, keeping and writing the points measured
  fit [auto|MODEL] fit the last sweep's points to an equivalent circuit (alone: auto) and print its values
  wait N         wait until N more buffers have been recorded
  wait-for TEXT  wait until the display shows TEXT (at most 2000 buffers)
The help book BRINDAVEL.html tells the rest.
)";
  // ParseCommandLine is called directly because Parse has no way to pass the second text.
  const TParsedCommandLine parsed =
      ParseCommandLine(std::vector<std::string>{"--help"}, simOptions);
  ASSERT_EQ(parsed.Action, TCommandLineAction::claHelp);
  EXPECT_EQ(parsed.Text, expected);
  // The two spaces before and the one after make the name match as an entry of its own. Without
  // the trailing space, "--sweep" would be satisfied by the entry for "--sweep-method".
  for (const TOptionInfo& option : CommandLineOptions())
    EXPECT_NE(parsed.Text.find("  " + std::string(option.Name) + " "), std::string::npos)
        << option.Name;
  // The models --fit lists are the ones it takes.
  const std::size_t fit = parsed.Text.find("  --fit ");
  // The entry is cut from its start up to the next line end, so names found elsewhere cannot
  // count: "loudspeaker" also occurs in the text of --free-air.
  const std::string fitLine = parsed.Text.substr(fit, parsed.Text.find('\n', fit) - fit);
  for (TCircuitModel model : AllCircuitModels) {
    const std::string name(CircuitModelName(model));
    // The three patterns cover a name in the middle of the list, the one before "or", and the last
    // one. The separators are needed because a bare search for a name such as "r" would match
    // nearly any word. A new model has to be added to the help line in one of these forms.
    EXPECT_TRUE(fitLine.find(", " + name + ",") != std::string::npos ||
                fitLine.find(" " + name + " or") != std::string::npos ||
                fitLine.find(" or " + name) != std::string::npos)
        << name;
  }
}

// One case rule for every option: keywords in any case, names as written.
TEST(CommandLine, KeywordsAreTakenInAnyCase) {
  // Rows hold a full argument list and a check on the one field that it should change. The
  // messages below print the first two arguments, so a row needs at least two.
  const struct {
    std::vector<std::string> Line;
    // A plain function pointer is enough because the lambdas capture nothing. A check that
    // captured a local variable would not convert to it.
    bool (*Holds)(const TCommandLine&);
  } cases[] = {
      {{"--mode", "R"}, [](const TCommandLine& o) { return o.Mode == 'R'; }},
      {{"--mode", "c"}, [](const TCommandLine& o) { return o.Mode == 'C'; }},
      {{"--model", "SERIES"}, [](const TCommandLine& o) { return o.Model == 'S'; }},
      {{"--model", "Auto"}, [](const TCommandLine& o) { return o.Model == 'A'; }},
      {{"--frequency", "AUTO"}, [](const TCommandLine& o) { return o.AutoFrequency; }},
      {{"--frequency", "Default"},
       [](const TCommandLine& o) { return o.Frequency == 0 && !o.AutoFrequency; }},
      {{"--average", "Off"}, [](const TCommandLine& o) { return o.Average == 1; }},
      {{"--average", "AUTO"}, [](const TCommandLine& o) { return o.Average == 0; }},
      {{"--mixer", "NONE"}, [](const TCommandLine& o) { return o.Mixer == "none"; }},
      {{"--zoom", "AUTO"}, [](const TCommandLine& o) { return !o.Zoom; }},
      {{"--zoom", "1.5"}, [](const TCommandLine& o) { return o.Zoom == 1.5; }},
      {{"--zoom", "3"}, [](const TCommandLine& o) { return o.Zoom == 3.0; }},
      // what the user names is theirs: a device, a file, a component
      {{"--mixer", "Hw:1"}, [](const TCommandLine& o) { return o.Mixer == "Hw:1"; }},
      {{"--log", "RUN.CSV"}, [](const TCommandLine& o) { return o.Log == "RUN.CSV"; }},
      {{"--simulate", "1MOhm", "--sim-option", "ideal"},
       [](const TCommandLine& o) { return o.Simulate == "1MOhm"; }},
      {{"--fit", "AUTO"}, [](const TCommandLine& o) { return o.Fit && o.Fit->Auto; }},
      {{"--fit", "Series-RLC"},
       [](const TCommandLine& o) {
         // Fit is tested before it is dereferenced, so a missing value fails the check instead of
         // crashing. Auto has to be false as well, since the model only counts when one was named.
         return o.Fit && !o.Fit->Auto && o.Fit->Model == TCircuitModel::cmSeriesRLC;
       }},
      {{"--fit", "lossy-loudspeaker"},
       [](const TCommandLine& o) {
         return o.Fit && !o.Fit->Auto && o.Fit->Model == TCircuitModel::cmLossyLoudspeaker;
       }},
  };
  for (const auto& c : cases) {
    const TParsedCommandLine parsed = Parse(c.Line);
    ASSERT_EQ(parsed.Action, TCommandLineAction::claRun) << c.Line[1] << ": " << parsed.Text;
    EXPECT_TRUE(c.Holds(parsed.Options)) << c.Line[0] << " " << c.Line[1];
  }
  // The word help after --sim-option is a keyword too, so capitals are accepted, although other
  // values of that option are kept as typed. It answers with the help action and not with a value
  // in SimOptions.
  const std::vector<std::string> simHelp = {"--sim-option", "HELP"};
  EXPECT_EQ(ParseCommandLine(simHelp, "keys\n").Action, TCommandLineAction::claHelp);
}

// A loudspeaker's second sweep: the mass, box and cone in the units people
// give them, and options that mean nothing alone refused in one line.
TEST(CommandLine, TheSecondSweepOfALoudspeakerTakesItsMethod) {
  // Values are converted to SI units: 10g is 0.01 kg, 20 litres is 0.02 cubic metres and 132cm2 is
  // 0.0132 square metres. A bare mass counts as grams, so 12 gives 0.012 kg. A diameter becomes an
  // area through its radius: 13cm and 130mm both give pi * 0.065 * 0.065, about 0.01327 square
  // metres.
  const struct {
    std::vector<std::string> Line;
    TDriverMethod::TKind Kind;
    double Added, Area;  // kg or m^3, m^2
    // Rows that leave this out expect f.csv, matching their own --free-air argument. The last row
    // sets it to an empty string, which is how an absent file is stored.
    std::string FreeAir = "f.csv";
  } taken[] = {
      {{"--added-mass", "10g", "--cone-area", "132cm2", "--free-air", "f.csv"},
       TDriverMethod::dmAddedMass,
       0.01,
       0.0132},
      {{"--added-mass", "0.5kg", "--free-air", "f.csv"}, TDriverMethod::dmAddedMass, 0.5, 0},
      {{"--added-mass", "250mg", "--cone-area", "0.01m2", "--free-air", "f.csv"},
       TDriverMethod::dmAddedMass,
       250e-6,
       0.01},
      {{"--added-mass", "12", "--cone-diameter", "13cm", "--free-air", "f.csv"},
       TDriverMethod::dmAddedMass,
       0.012,
       std::numbers::pi * 0.065 * 0.065},
      {{"--box-volume", "20", "--cone-diameter", "130mm", "--free-air", "f.csv"},
       TDriverMethod::dmKnownVolume,
       0.02,
       std::numbers::pi * 0.065 * 0.065},
      {{"--box-volume", "7.5l", "--free-air", "f.csv"}, TDriverMethod::dmKnownVolume, 0.0075, 0},
      // Without the free-air file, the run's first sweep gives it.
      {{"--added-mass", "10g"}, TDriverMethod::dmAddedMass, 0.01, 0, ""},
  };
  for (const auto& c : taken) {
    const TParsedCommandLine parsed = Parse(c.Line);
    ASSERT_EQ(parsed.Action, TCommandLineAction::claRun) << c.Line[1] << ": " << parsed.Text;
    const auto& driver = parsed.Options.Driver;
    // Driver stays unset unless a method was chosen, so it must be checked before the fields are
    // read.
    ASSERT_TRUE(driver) << c.Line[1];
    EXPECT_EQ(driver->Kind, c.Kind) << c.Line[1];
    // The margin is relative, one part in 10^12, so it suits milligrams and kilograms alike. For
    // the cone area below, an expected 0 makes the margin 0 too, so a line without a cone option
    // must give exactly zero.
    EXPECT_NEAR(driver->Added, c.Added, c.Added * 1e-12) << c.Line[1];
    EXPECT_NEAR(driver->ConeArea, c.Area, c.Area * 1e-12) << c.Line[1];
    EXPECT_EQ(driver->FreeAirFile, c.FreeAir);
  }
  // A valid line without these options must leave Driver unset and not filled with zeros, as its
  // presence is what says that a method was chosen.
  EXPECT_FALSE(Parse({"--fast", "--simulate", "1k"}).Options.Driver);

  // A bad value is reported before a missing partner: "--cone-area 100cm2" alone asks for a
  // method, but "--cone-area -5cm2" alone complains about the area. The number rows cover zero, an
  // unknown unit, a negative, nan, and 1e400, which is too large for a double.
  const struct {
    std::vector<std::string> Line;
    const char* Error;
  } refused[] = {
      {{"--free-air", "f.csv"}, "--free-air needs --added-mass or --box-volume"},
      {{"--cone-area", "100cm2"}, "--cone-area needs --added-mass or --box-volume"},
      {{"--added-mass", "10g", "--box-volume", "20", "--free-air", "f.csv"},
       "--added-mass and --box-volume are two methods"},
      {{"--added-mass", "10g", "--cone-area", "1cm2", "--cone-diameter", "1cm", "--free-air", "f"},
       "--cone-area and --cone-diameter say the same"},
      {{"--added-mass", "0g", "--free-air", "f.csv"}, "--added-mass needs a mass above zero"},
      {{"--added-mass", "10 lb", "--free-air", "f.csv"}, "--added-mass needs a mass above zero"},
      {{"--cone-area", "-5cm2"}, "--cone-area needs an area above zero"},
      {{"--cone-diameter", "nan"}, "--cone-diameter needs a length above zero"},
      {{"--box-volume", "1e400"}, "--box-volume needs litres above zero"},
      {{"--name", "two\nlines"}, "--name needs a text without control characters"},
  };
  for (const auto& c : refused) {
    const TParsedCommandLine parsed = Parse(c.Line);
    ASSERT_EQ(parsed.Action, TCommandLineAction::claError) << c.Error;
    // The message must begin with this text, which is stricter than the search used by the Refused
    // cases, so nothing may be put in front of the option's name.
    EXPECT_TRUE(parsed.Text.starts_with(c.Error)) << parsed.Text;
  }
}

// One echo rule for every refusal: the value escaped, so that it cannot drive
// the terminal, and cut, so that a pasted file is not printed back whole.
TEST(CommandLine, ARefusedValueIsEchoedEscapedAndCut) {
  // Five bytes of a terminal colour sequence are followed by 102400 letters, so a single value
  // tests both the escaping and the cutting.
  const std::string hostile = "\x1b[31m" + std::string(100 * 1024, 'x');
  int refused = 0;
  for (const TOptionInfo& option : CommandLineOptions()) {
    if (!option.Take) continue;
    const TParsedCommandLine parsed = Parse({std::string(option.Name), hostile});
    // An option that accepts the text as a name has no refusal to examine, so it is passed over.
    // The counter below keeps the loop from passing with nothing examined.
    if (parsed.Action != TCommandLineAction::claError) continue;
    ++refused;
    EXPECT_LT(parsed.Text.size(), 400u) << option.Name;
    EXPECT_EQ(parsed.Text.find('\x1b'), std::string::npos) << option.Name;
    // Some refusals do not repeat the value, so the cut is only checked where the escaped start is
    // present. There the letters must end in three dots.
    if (parsed.Text.find("\\x1b[31m") != std::string::npos) {
      EXPECT_NE(parsed.Text.find("xxx..."), std::string::npos) << parsed.Text;
    }
  }
  // mode, buffers, model, reference, frequency, average, sweep and output judge their value
  EXPECT_GE(refused, 8);
  // Here the option's name is what gets echoed. The long one must be escaped and cut, and the
  // short one is a known option with one control byte added, which must be neither taken for
  // --fast nor printed raw.
  for (const std::string& unknown : {"--" + hostile, std::string("--fast\x1b")}) {
    const TParsedCommandLine parsed = Parse({unknown});
    ASSERT_EQ(parsed.Action, TCommandLineAction::claError);
    EXPECT_LT(parsed.Text.size(), 400u);
    EXPECT_EQ(parsed.Text.find('\x1b'), std::string::npos) << parsed.Text;
    EXPECT_NE(parsed.Text.find("\\x1b"), std::string::npos) << parsed.Text;
  }
}

// The help book tells what each option does, and what the exit code says.
TEST(CommandLine, TheHelpBookDescribesEveryOptionAndExitCode) {
  // The path comes from a macro that the build has to define. If the file cannot be opened, the
  // next line ends the test and prints the path.
  std::ifstream file(BRINDAVEL_HELP_BOOK);
  ASSERT_TRUE(file) << BRINDAVEL_HELP_BOOK;
  // These iterators read the bytes as they are, with spaces and line breaks. The extra brackets
  // around the first one keep the line from being read as a function declaration.
  const std::string book((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  for (const TOptionInfo& option : CommandLineOptions()) {
    // The entry is the opening tag, the name and, if there is one, the value's placeholder, for
    // example "<dt>--buffers N". No closing tag is included, so the book may add more after it,
    // but the placeholder must be spelled as in the option table.
    std::string entry = "<dt>" + std::string(option.Name);
    if (!option.Value.empty()) entry += " " + std::string(option.Value);
    EXPECT_NE(book.find(entry), std::string::npos) << entry;
  }
  for (const char* code : {"<td>0</td>", "<td>1</td>", "<td>2</td>", "<td>128 + N</td>"})
    EXPECT_NE(book.find(code), std::string::npos) << code;
}

TEST(CommandLine, TheSimulatedCardsOptionsAreListedOnRequest) {
  const std::string keys = "  noise=dBFS   the noise\n";
  const std::vector<std::string> help = {"--help"};
  // The caller's text must appear whole inside the full help, between its other parts.
  EXPECT_NE(ParseCommandLine(help, keys).Text.find(keys), std::string::npos);
  // alone, and before the line's other faults, as it is asked for to mend them
  for (const std::vector<std::string>& line :
       {std::vector<std::string>{"--sim-option", "help"},
        std::vector<std::string>{"--simulate", "1k", "--sim-option", "noise=-80", "--sim-option",
                                 "help"}}) {
    const TParsedCommandLine parsed = ParseCommandLine(line, keys);
    EXPECT_EQ(parsed.Action, TCommandLineAction::claHelp);
    // Asked for through --sim-option, the answer is the caller's text alone, without the options
    // and commands around it that --help prints.
    EXPECT_EQ(parsed.Text, keys);
  }
}

// Name also becomes the last part of the test's name, so it must be unique in the list and hold
// only letters and digits, or GoogleTest rejects it.
struct RefusedCase {
  const char* Name;
  std::vector<std::string> Arguments;
  const char* Says;  // part of the error line
};

// Named in the test list by its name, not its bytes.
void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.Name; }

// The fixture holds nothing of its own; it only ties the test below to its list of cases.
class Refused : public ::testing::TestWithParam<RefusedCase> {};

// Runs once for each case. Says may stand anywhere in the message, so a case can check a full
// sentence or just that the option at fault is named.
TEST_P(Refused, OneLineNamingTheMistake) {
  const RefusedCase& c = GetParam();
  const TParsedCommandLine parsed = Parse(c.Arguments);
  ASSERT_EQ(parsed.Action, TCommandLineAction::claError);
  EXPECT_NE(parsed.Text.find(c.Says), std::string::npos) << parsed.Text;
  // An error is one line even when the refused value has a line break in it, as in BuffersNewline,
  // where the value is 5, a newline and rm.
  EXPECT_EQ(parsed.Text.find('\n'), std::string::npos) << parsed.Text;
  EXPECT_FALSE(parsed.Text.empty());
}

// The cases fix where neighbouring rules differ: --buffers refuses 1e3, which --reference accepts,
// and --zoom refuses 2.0 although 2 is allowed. The frequencies 18 and 22050 lie just outside the
// range of 20 Hz to 20 kHz. The function at the end names the tests, giving for example
// CommandLine/Refused.OneLineNamingTheMistake/UnknownOption, so one case can be chosen with a
// filter. A new model name must also be added to the text expected by FitUnknownModel.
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
        RefusedCase{
            "EstimatorUnknown", {"--estimator", "fft"}, "--estimator needs fit or transform"},
        RefusedCase{"SweepMethodUnknown",
                    {"--sweep-method", "fast"},
                    "--sweep-method takes stepped or multitone"},
        RefusedCase{"ReferenceZero", {"--reference", "0"}, "--reference needs a resistance"},
        RefusedCase{"ReferenceNegative", {"--reference=-100"}, "--reference needs a resistance"},
        RefusedCase{"ReferenceNan", {"--reference", "nan"}, "--reference needs a resistance"},
        RefusedCase{"ReferenceInfinite", {"--reference", "inf"}, "--reference needs a resistance"},
        RefusedCase{"ReferenceOverflow", {"--reference", "1e999"}, "--reference"},
        RefusedCase{"ReferenceUnit", {"--reference", "100 ohm"}, "--reference"},
        RefusedCase{"ReferenceEmpty", {"--reference", ""}, "--reference"},
        RefusedCase{"ToleranceWithoutPercent",
                    {"--reference", "10k:0.1"},
                    "--reference needs the tolerance"},
        RefusedCase{
            "ToleranceNegative", {"--reference", "10k:-1%"}, "--reference needs the tolerance"},
        RefusedCase{"ToleranceEmpty", {"--reference", "10k:%"}, "--reference needs the tolerance"},
        RefusedCase{
            "ToleranceWhole", {"--reference", "10k:100%"}, "--reference needs the tolerance"},
        RefusedCase{
            "ToleranceBeforeNothing", {"--reference", ":1%"}, "--reference needs a resistance"},
        RefusedCase{"FrequencyBelowTheCard", {"--frequency", "18"}, "from 20 Hz to 20 kHz"},
        RefusedCase{"FrequencyAboveTheCard", {"--frequency", "22050"}, "from 20 Hz to 20 kHz"},
        RefusedCase{"FrequencyNotWhole", {"--frequency", "2.5005k"}, "a whole number of hertz"},
        RefusedCase{"FrequencyWord", {"--frequency", "automatic"}, "or auto, or default, not"},
        RefusedCase{"FrequencyFraction", {"--frequency", "100.5"}, "--frequency"},
        RefusedCase{"FrequencyZero", {"--frequency", "0"}, "--frequency"},
        RefusedCase{"ReferenceTwice", {"--reference", "100", "--reference", "1k"}, "only once"},
        RefusedCase{"AverageZero", {"--average", "0"}, "--average needs a count of readings"},
        RefusedCase{"ZoomBetween", {"--zoom", "1.25"}, "--zoom needs 1, 1.5, 2, 3 or auto, not"},
        RefusedCase{"ZoomZero", {"--zoom", "0"}, "--zoom needs"},
        RefusedCase{"ZoomWritten", {"--zoom", "2.0"}, "not \"2.0\""},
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
        RefusedCase{"OutputEmpty", {"--output", ""}, "--output"},
        RefusedCase{"FitUnknownModel",
                    {"--fit", "rlc"},
                    "--fit needs one of auto, r, c, l, series-rc, parallel-rc, series-rl, "
                    "parallel-rl, series-rlc, parallel-rlc, capacitor, coil, loudspeaker, "
                    "lossy-loudspeaker, not \"rlc\""},
        RefusedCase{"FitEmpty", {"--fit", ""}, "--fit needs one of auto, "}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
