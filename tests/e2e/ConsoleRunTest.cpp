// The meter in the console, as scripts and people without a screen use it:
// readings of a simulated part, a whole calibration driven through standard
// input, the regional decimal separator, the end of a run.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <complex>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ProgramRun.h"
#include "WaveFile.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TProgramLaunch Console(std::vector<std::string> arguments, const std::string& directory,
                       std::string input = "") {
  TProgramLaunch launch;
  launch.Argv = {BRINDAVEL_PROGRAM, "--console"};
  launch.Argv.insert(launch.Argv.end(), arguments.begin(), arguments.end());
  launch.Directory = directory;
  launch.Input = std::move(input);
  // The decimal point in every test but the one about the separator.
  launch.Environment = {{"LC_ALL", "C.UTF-8"}, {"DISPLAY", std::nullopt}};
  return launch;
}

struct TLine {
  double Seconds = -1;
  std::string Text;
};

// "[  12.34 s] TEXT"; Seconds stays -1 for a line of another form.
TLine ParseLine(const std::string& line) {
  TLine parsed;
  const auto close = line.find(" s] ");
  if (line.empty() || line[0] != '[' || close == std::string::npos || close != 8) return parsed;
  const std::string time = line.substr(1, close - 1);
  if (time.find_first_not_of(" 0123456789.") != std::string::npos) return parsed;
  parsed.Seconds = std::stod(time);
  parsed.Text = line.substr(close + 4);
  return parsed;
}

// The values of the readings "NNN nF" among the lines, with the separator
// given; the line beneath the value follows after " | ".
std::vector<double> NanoFarads(const std::string& out, char separator = '.') {
  std::vector<double> values;
  for (const std::string& line : Lines(out)) {
    std::string text = ParseLine(line).Text;
    text = text.substr(0, text.find(" | "));
    if (!text.ends_with(" nF")) continue;
    text.resize(text.size() - 3);
    if (text.find_first_not_of(std::string("0123456789") + separator) != std::string::npos)
      continue;
    if (separator != '.') std::replace(text.begin(), text.end(), separator, '.');
    values.push_back(std::stod(text));
  }
  return values;
}

TEST(ConsoleRun, ReadingsOfASimulatedPartWithinTwoPercent) {
  TTempDirectory dir;
  const TProgramResult r = RunProgram(
      Console({"--simulate", "100nF||22k", "--fast", "--buffers", "40"}, dir.Path()), 300s);
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(r.Err, "");

  const std::vector<std::string> lines = Lines(r.Out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "[   0.00 s] initialisation");
  double previous = 0;
  for (const std::string& line : lines) {
    const TLine parsed = ParseLine(line);
    ASSERT_GE(parsed.Seconds, 0) << "every line stamped: " << line;
    EXPECT_GE(parsed.Seconds, previous) << line;
    previous = parsed.Seconds;
  }
  // 40 buffers of 16384 frames at 44100 frames per second, in virtual time.
  EXPECT_LE(previous, 40 * 16384 / 44100.0 + 0.5);

  const std::vector<double> readings = NanoFarads(r.Out);
  EXPECT_GE(readings.size(), 15u) << r.Out;
  for (double nF : readings) EXPECT_NEAR(nF, 100, 2) << r.Out;
  // Uncalibrated, every pass shows the value and says so beneath it.
  EXPECT_EQ(r.Out.find("] not calibrated !\n"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find(" nF | not calibrated !  D "), std::string::npos) << r.Out;
}

TEST(ConsoleRun, WithoutOptionsTheRealCardOrTheMetersWordsForNone) {
  if (HasSoundCard()) GTEST_SKIP() << "this machine has a sound card";
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, std::vector<std::string>{"--device", "hw:7"}}) {
    TTempDirectory dir;
    // A script learns that the meter could not start: it ends by itself.
    const TProgramResult r = RunProgram(Console(arguments, dir.Path()), 60s);
    EXPECT_FALSE(r.TimedOut);
    EXPECT_EQ(r.ExitCode, 1) << r.Err;
    ASSERT_FALSE(Lines(r.Out).empty());
    EXPECT_EQ(ParseLine(Lines(r.Out)[0]).Text, "soundcard error : | no soundcard detected");
    EXPECT_NE(r.Err.find("warning: the meter turns the sound card's output to full volume"),
              std::string::npos)
        << "a real card is warned of, found or not: " << r.Err;
  }
}

// The desktop entry starts the meter in the user's data folder, made if
// missing, so that what it writes (the calibration file, a log named without
// a folder) stays there whichever folder the desktop started it in.
TEST(ConsoleRun, TheDataFolderIsMadeAndTheMeterRunsThere) {
  TTempDirectory dir;
  const fs::path home = fs::path(dir.Path()) / "home";
  const fs::path xdg = fs::path(dir.Path()) / "xdg";
  struct TCase {
    std::optional<std::string> XdgDataHome;
    fs::path Folder;
  };
  const TCase cases[] = {
      {xdg.string(), xdg / "brindavel"},
      {std::nullopt, home / ".local/share/brindavel"},
      {"relative/data", home / ".local/share/brindavel"},  // not absolute: ignored
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Folder.string());
    TProgramLaunch launch = Console(
        {"--simulate", "100nF", "--fast", "--buffers", "2", "--data-folder", "--log", "run.csv"},
        dir.Path());
    launch.Environment.push_back({"HOME", home.string()});
    launch.Environment.push_back({"XDG_DATA_HOME", c.XdgDataHome});
    const TProgramResult r = RunProgram(launch, 60s);
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_TRUE(fs::is_directory(c.Folder)) << "made";
    // A log named relative to where the meter started lands there, as typed.
    EXPECT_TRUE(fs::exists(fs::path(dir.Path()) / "run.csv"));
    EXPECT_FALSE(fs::exists(c.Folder / "run.csv"));
    fs::remove_all(c.Folder);
    fs::remove(fs::path(dir.Path()) / "run.csv");
  }
}

TEST(ConsoleRun, AWholeCalibrationThroughStandardInput) {
  TTempDirectory dir;
  const std::string script =
      "wait 25\ncalibrate\ndut open\ncalibrate\nwait-for shortcircuit\ndut short\ncalibrate\n"
      "wait-for through\ndut through\ncalibrate\nwait-for calibration done\nquit\n";
  const TProgramResult r =
      RunProgram(Console({"--simulate", "100nF||22k", "--fast"}, dir.Path(), script), 300s);
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(r.Err, "");
  for (const char* shown :
       {"] calibration step 1 : leave | connections open, click continue\n",
        "] calibration step 1 ... | 0 %\n", "] calibration step 1 ... | 100 %\n",
        "] calibration step 2 : shortcircuit | connections, click continue\n",
        "] calibration step 2 ... | 100 %\n",
        "] calibration step 3 : through | bridge the reference with a wire, terminals open, click "
        "continue\n",
        "] calibration step 3 ... | 100 %\n", "] calibration done\n"})
    EXPECT_NE(r.Out.find(shown), std::string::npos) << shown << "\n" << r.Out;
  EXPECT_EQ(r.Out.find("calibration done"), r.Out.rfind("calibration done"))
      << "quit follows at once";
  EXPECT_EQ(r.Out.find("time limit"), std::string::npos) << "a quiet card needs no more";

  const fs::path file = fs::path(dir.Path()) / "Brindavel.cal";
  ASSERT_TRUE(fs::exists(file)) << "written when the meter closed";
  std::ifstream in(file);
  std::vector<std::string> values;
  for (std::string line; std::getline(in, line);) values.push_back(line);
  ASSERT_EQ(values.size(), 7u);
  EXPECT_EQ(values[4], "reference 10000\r") << "the resistor it was made with";
  EXPECT_TRUE(values[5].starts_with("standard-errors ")) << "and how well it knows the leads";
  EXPECT_TRUE(values[6].starts_with("through 980 ")) << "and the channels";

  // The next run in the same place starts calibrated: no warning any more,
  // and the strays of the card come out of the reading.
  const TProgramResult next = RunProgram(
      Console({"--simulate", "100nF||22k", "--fast", "--buffers", "30"}, dir.Path()), 300s);
  ASSERT_EQ(next.ExitCode, 0) << next.Err;
  EXPECT_EQ(next.Out.find("not calibrated"), std::string::npos) << next.Out;
  const std::vector<double> readings = NanoFarads(next.Out);
  ASSERT_GE(readings.size(), 15u) << next.Out;
  for (double nF : readings) EXPECT_NEAR(nF, 100, 1) << next.Out;
}

// A card too noisy for a step to know its strays well enough within its time:
// the step says so, and the calibration is kept with the errors it reached.
TEST(ConsoleRun, ANoisyCardsStepsSayWhenTheyStoppedAtTheirTimeLimit) {
  TTempDirectory dir;
  const std::string script =
      "wait 25\ncalibrate\ndut open\ncalibrate\nwait-for shortcircuit\ndut short\ncalibrate\n"
      "wait-for through\ndut through\ncalibrate\nwait-for calibration done\nquit\n";
  const TProgramResult r =
      RunProgram(Console({"--simulate", "100nF||22k", "--fast", "--sim-option", "noise=-30"},
                         dir.Path(), script),
                 300s);
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  for (const char* shown :
       {"] calibration step 2 ... stopped at the time limit, less precise than asked | 76 %\n",
        "] calibration step 3 ... stopped at the time limit, less precise than asked | 100 %\n",
        "] calibration done\n"})
    EXPECT_NE(r.Out.find(shown), std::string::npos) << shown << "\n" << r.Out;
  std::ifstream in(fs::path(dir.Path()) / "Brindavel.cal");
  std::vector<std::string> values;
  for (std::string line; std::getline(in, line);) values.push_back(line);
  ASSERT_EQ(values.size(), 7u);
  EXPECT_TRUE(values[5].starts_with("standard-errors ")) << values[5];
}

struct TShownValue {
  double Value = 0;     // in ohm, farad or henry
  double HalfStep = 0;  // half the last shown digit: the rounding the display hides
  char Quantity = 0;    // 'R', 'C' or 'L'
};

// "1.00 kOhm", "99.9 nF", "1000 µH"; nothing for any other line.
std::optional<TShownValue> ShownValue(const std::string& text) {
  struct TUnit {
    const char* Suffix;
    double Scale;
    char Quantity;
  };
  static const TUnit units[] = {{" Ohm", 1, 'R'},    {" kOhm", 1e3, 'R'}, {" MOhm", 1e6, 'R'},
                                {" pF", 1e-12, 'C'}, {" nF", 1e-9, 'C'},  {" µF", 1e-6, 'C'},
                                {" µH", 1e-6, 'L'},  {" mH", 1e-3, 'L'},  {" H", 1.0, 'L'}};
  for (const TUnit& unit : units) {
    if (!text.ends_with(unit.Suffix)) continue;
    const std::string number = text.substr(0, text.size() - std::strlen(unit.Suffix));
    if (number.empty() || number.find_first_not_of("0123456789.") != std::string::npos)
      return std::nullopt;
    const auto point = number.find('.');
    const int decimals = point == std::string::npos ? 0 : int(number.size() - point - 1);
    return TShownValue{std::stod(number) * unit.Scale, 0.5 * std::pow(10.0, -decimals) * unit.Scale,
                       unit.Quantity};
  }
  return std::nullopt;
}

// After a calibration on the card with every default flaw, the three parts a
// newcomer tries first read within 0.5 %: each shown reading is one that a
// value within 0.5 % of the truth rounds to. A looser guard than the accuracy
// report, but it fails the build when a change costs accuracy.
TEST(ConsoleRun, CalibratedReadingsOfOneOfEachKindWithinHalfAPercent) {
  TTempDirectory dir;
  const std::string script =
      "wait 25\ncalibrate\ndut open\ncalibrate\nwait-for shortcircuit\ndut short\ncalibrate\n"
      "wait-for through\ndut through\ncalibrate\nwait-for calibration done\n"
      "dut 1k\nr\nwait 12\ndut 100nF\nc\nwait 12\ndut 1mH\nl\nwait 15\nquit\n";
  const TProgramResult r =
      RunProgram(Console({"--simulate", "100nF||22k", "--fast"}, dir.Path(), script), 300s);
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  ASSERT_NE(r.Out.find("] calibration done\n"), std::string::npos) << r.Out;
  const std::string afterCalibration = r.Out.substr(r.Out.find("] calibration done\n"));

  struct TCase {
    char Quantity;
    double Truth;
  };
  for (const TCase c : {TCase{'R', 1e3}, TCase{'C', 100e-9}, TCase{'L', 1e-3}}) {
    std::vector<TShownValue> shown;
    for (const std::string& line : Lines(afterCalibration)) {
      // The value stands before the second line's " | ".
      const std::string text = ParseLine(line).Text;
      const auto value = ShownValue(text.substr(0, text.find(" | ")));
      if (value && value->Quantity == c.Quantity) shown.push_back(*value);
    }
    // the last readings, well after the part and the mode changed
    ASSERT_GE(shown.size(), 4u) << c.Quantity << "\n" << r.Out;
    for (auto it = shown.end() - 4; it != shown.end(); ++it)
      EXPECT_LE(std::abs(it->Value - c.Truth), 0.005 * c.Truth + it->HalfStep)
          << c.Quantity << " shows " << it->Value << "\n"
          << afterCalibration;
  }
}

// A large electrolytic at the frequency it is specified at: every buffer after
// the calibration reads within 1 %, not only their mean.
TEST(ConsoleRun, OneMillifaradAt100HzWithinOnePercentInEveryBuffer) {
  TTempDirectory dir;
  const std::string script =
      "wait 25\ncalibrate\ndut open\ncalibrate\nwait-for shortcircuit\ndut short\ncalibrate\n"
      "wait-for through\ndut through\ncalibrate\nwait-for calibration done\ndut 1mF\nc\nwait "
      "20\nquit\n";
  const TProgramResult r = RunProgram(
      Console({"--simulate", "100nF||22k", "--fast", "--frequency", "100"}, dir.Path(), script),
      300s);
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  const auto done = r.Out.find("] calibration done\n");
  ASSERT_NE(done, std::string::npos) << r.Out;
  std::vector<TShownValue> shown;
  for (const std::string& line : Lines(r.Out.substr(done))) {
    const std::string text = ParseLine(line).Text;
    const auto value = ShownValue(text.substr(0, text.find(" | ")));
    if (value && value->Quantity == 'C') shown.push_back(*value);
  }
  // the mode and the part change first; the last ten are settled
  ASSERT_GE(shown.size(), 10u) << r.Out;
  for (auto it = shown.end() - 10; it != shown.end(); ++it)
    EXPECT_LE(std::abs(it->Value - 1e-3), 0.01e-3 + it->HalfStep) << it->Value << "\n" << r.Out;
}

TEST(ConsoleRun, TheRegionalDecimalSeparatorOnlyInTheDisplay) {
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no de_DE.UTF-8 locale here";
  std::setlocale(LC_NUMERIC, "C");
  TTempDirectory dir;
  TProgramLaunch launch = Console({"--simulate", "4.7nF", "--sim-option", "lead_resistance=0.05",
                                   "--sim-option", "noise=-100.5", "--fast", "--buffers", "20"},
                                  dir.Path(), "dut 4.7nF\n");
  launch.Environment = {{"LC_ALL", "de_DE.UTF-8"}, {"DISPLAY", std::nullopt}};
  const TProgramResult r = RunProgram(launch, 300s);
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(r.Err, "");
  // Values typed with a point mean the same in every locale: 4.7 nF and the
  // card's 120 pF of strays, uncalibrated.
  const std::vector<double> readings = NanoFarads(r.Out, ',');
  ASSERT_GE(readings.size(), 5u) << r.Out;
  for (double nF : readings) EXPECT_NEAR(nF, 4.82, 0.05) << r.Out;
  // The time stamps keep their point.
  for (const std::string& line : Lines(r.Out)) EXPECT_GE(ParseLine(line).Seconds, 0) << line;
}

TEST(ConsoleRun, WaitForGivesUpAfterTwoThousandBuffers) {
  TTempDirectory dir;
  const TProgramResult r = RunProgram(
      Console({"--simulate", "100nF", "--fast"}, dir.Path(), "wait-for a text never shown\nquit\n"),
      600s);
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_EQ(r.Err,
            "wait-for: the display did not show \"a text never shown\" within 2000 buffers\n");
  const std::vector<std::string> lines = Lines(r.Out);
  ASSERT_FALSE(lines.empty());
  const double buffer = 16384 / 44100.0;
  EXPECT_NEAR(ParseLine(lines.back()).Seconds, 2000 * buffer, 2 * buffer) << lines.back();
}

TEST(ConsoleRun, WrongLinesAreReportedAndTheScriptGoesOn) {
  TTempDirectory dir;
  const TProgramResult r =
      RunProgram(Console({"--simulate", "100nF", "--fast"}, dir.Path(),
                         "frobnicate\nlevel\nwait soon\ndut 5 apples\nwait 3\nquit\n"),
                 300s);
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Err,
            "unknown command: frobnicate\n"
            "level is not available now\n"
            "wait: give a number of buffers, e.g. wait 10\n"
            "dut: cannot read \"5 apples\" at character 3\n");
}

TEST(ConsoleRun, HelpSaysWhereTheBookIsAndListsTheCommands) {
  TTempDirectory dir;
  TProgramResult r =
      RunProgram(Console({"--simulate", "100nF", "--fast"}, dir.Path(), "help\nquit\n"), 300s);
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  const fs::path besideTheProgram = fs::path(BRINDAVEL_PROGRAM).parent_path() / "BRINDAVEL.html";
  EXPECT_NE(r.Out.find("help book: " + besideTheProgram.string() + "\n"), std::string::npos)
      << r.Out;
  for (const char* command : {"  calibrate ", "  dut TEXT ", "  wait N ", "  wait-for TEXT "})
    EXPECT_NE(r.Out.find(command), std::string::npos) << command;

  // A book in the current directory comes first.
  std::ofstream(fs::path(dir.Path()) / "BRINDAVEL.html") << "<html></html>\n";
  r = RunProgram(Console({"--simulate", "100nF", "--fast"}, dir.Path(), "help\nquit\n"), 300s);
  EXPECT_NE(r.Out.find("help book: " + (fs::path(dir.Path()) / "BRINDAVEL.html").string() + "\n"),
            std::string::npos)
      << r.Out;
}

TEST(ConsoleRun, TheEndOfStandardInputIsNotTheEndOfTheRun) {
  TTempDirectory dir;
  // The input ends after the wait has begun; the run goes on to its last buffer.
  const TProgramResult r = RunProgram(
      Console({"--simulate", "100nF", "--fast", "--buffers", "30"}, dir.Path(), "wait 5\n"), 300s);
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  const std::vector<std::string> lines = Lines(r.Out);
  ASSERT_FALSE(lines.empty());
  EXPECT_GT(ParseLine(lines.back()).Seconds, 25 * 16384 / 44100.0) << r.Out;
}

TEST(ConsoleRun, ClosedStandardDescriptorsBecomeTheNullDevice) {
  TTempDirectory dir;
  const fs::path file = fs::path(dir.Path()) / "Brindavel.cal";
  // A calibration in force is written back when the meter closes.
  std::ofstream(file) << "20000\n0.05\n1.2E-10\n1.5E-6\n";
  TProgramLaunch launch = Console({"--simulate", "100nF", "--fast"}, dir.Path());
  launch.CloseStandardDescriptors = true;
  TProgram program(launch);
  ASSERT_TRUE(program.Started());

  // Once all three are open again, none of them is anything but the null
  // device: not the message queue's descriptor, not the calibration file.
  const fs::path fds = "/proc/" + std::to_string(program.Pid()) + "/fd";
  std::string links[3];
  const auto deadline = Clock::now() + 60s;
  for (bool all = false; !all && Clock::now() < deadline;) {
    all = true;
    for (int fd = 0; fd <= 2; ++fd) {
      std::error_code missing;
      links[fd] = fs::read_symlink(fds / std::to_string(fd), missing).string();
      all = all && !missing;
    }
    if (!all) std::this_thread::sleep_for(10ms);
  }
  for (int fd = 0; fd <= 2; ++fd) EXPECT_EQ(links[fd], "/dev/null") << "descriptor " << fd;

  std::this_thread::sleep_for(200ms);
  program.Signal(SIGTERM);
  const TProgramResult r = program.Finish(Clock::now() + 60s);
  EXPECT_EQ(r.ExitCode, 0);
  std::ifstream in(file);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text.find('['), std::string::npos) << "no display line in the file: " << text;
  EXPECT_EQ(Lines(text).size(), 4u) << text;
}

// The line beneath the value follows it: D and ESR of a capacitor in series
// model, then the deviation once relative is on. Hold and its release are
// taken without a word.
TEST(ConsoleRun, TheSecondLineWithModelRelativeAndHold) {
  TTempDirectory dir;
  const TProgramResult r = RunProgram(
      Console({"--simulate", "100uF+1", "--model", "series", "--fast", "--buffers", "40"},
              dir.Path(), "wait-for ESR\nrelative\nwait 2\nhold\nwait 3\nhold\n"),
      300s);
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(r.Err, "");
  const std::string micro = "\xC2\xB5";
  // Uncalibrated, the leads' own resistance and inductance stay in the value.
  EXPECT_NE(r.Out.find(micro + "F | not calibrated !  D 0.6"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find(micro + "F | \xCE\x94 "), std::string::npos) << r.Out;
  // The series capacitance of the option, not the parallel one (72 uF).
  EXPECT_TRUE(r.Out.find("] 100 " + micro + "F") != std::string::npos ||
              r.Out.find("] 99.") != std::string::npos)
      << r.Out;
  EXPECT_EQ(r.Out.find("] 72."), std::string::npos) << r.Out;
}

// A user who fits another resistor tells the meter with --reference; the
// simulated card builds its divider with the same one. Calibrated against
// 100 Ohm, a 10 uH coil gives a hundred times the signal it gives at 10 kOhm.
TEST(ConsoleRun, AnotherReferenceResistorReadsASmallCoil) {
  TTempDirectory dir;
  const std::string script =
      "wait 25\ncalibrate\ndut open\ncalibrate\nwait-for shortcircuit\ndut short\ncalibrate\n"
      "wait-for through\ndut through\ncalibrate\nwait-for calibration done\ndut "
      "10uH\nl\ndiagnostics\nwait 12\nquit\n";
  const TProgramResult r = RunProgram(
      Console({"--simulate", "100nF", "--reference", "100", "--fast"}, dir.Path(), script), 300s);
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(r.Err, "");
  EXPECT_NE(r.Out.find("| Rref 100 Ohm | 11025 Hz"), std::string::npos) << r.Out;
  const std::string micro = "\xC2\xB5";
  std::vector<double> readings;
  for (const std::string& line : Lines(r.Out)) {
    std::string text = ParseLine(line).Text;
    text = text.substr(0, text.find(" | "));
    if (!text.ends_with(" " + micro + "H")) continue;
    readings.push_back(std::stod(text));
  }
  ASSERT_GE(readings.size(), 5u) << r.Out;
  for (std::size_t i = readings.size() - 5; i < readings.size(); ++i)
    EXPECT_NEAR(readings[i], 10.0, 0.05) << r.Out;
}

// Strays measured through one resistor are wrong with another: the meter shows
// no value and asks for a calibration with the resistor fitted, in R, C and
// L alike, until one is made; then both are kept and either resistor reads.
TEST(ConsoleRun, ACalibrationHoldsOnlyForTheResistorItWasMadeWith) {
  TTempDirectory dir;
  const std::string calibrate =
      "wait 25\ncalibrate\ndut open\ncalibrate\nwait-for shortcircuit\ndut short\ncalibrate\n"
      "wait-for through\ndut through\ncalibrate\nwait-for calibration done\nquit\n";
  const auto run = [&](const char* reference, const std::string& script) {
    return RunProgram(
        Console({"--simulate", "100nF", "--reference", reference, "--fast"}, dir.Path(), script),
        300s);
  };
  ASSERT_EQ(run("100", calibrate).ExitCode, 0);

  const TProgramResult other = run("10k", "wait 8\nr\nwait 8\nl\nwait 8\nquit\n");
  ASSERT_EQ(other.ExitCode, 0) << other.Err;
  int asked = 0;
  for (const std::string& line : Lines(other.Out)) {
    const std::string text = ParseLine(line).Text;
    EXPECT_FALSE(text.ends_with(" nF") || text.find(" nF | ") != std::string::npos ||
                 text.find("Ohm | ") != std::string::npos || text.find("H | ") != std::string::npos)
        << "no value without its calibration: " << text;
    if (text == "----- | calibrate for 10 kOhm") ++asked;
  }
  EXPECT_GE(asked, 8) << other.Out;

  ASSERT_EQ(run("10k", calibrate).ExitCode, 0);
  std::ifstream in(fs::path(dir.Path()) / "Brindavel.cal");
  const std::string file{std::istreambuf_iterator<char>(in), {}};
  EXPECT_LT(file.find("reference 10000\r\n"), file.find("calibration\r\n")) << "the newest first";
  EXPECT_GT(file.find("reference 100\r\n"), file.find("calibration\r\n")) << file;
  for (const char* reference : {"100", "10k"}) {
    const TProgramResult r = run(reference, "wait 12\nquit\n");
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Out.find("calibrate"), std::string::npos) << reference << r.Out;
    const std::vector<double> readings = NanoFarads(r.Out);
    ASSERT_GE(readings.size(), 5u) << reference << r.Out;
    for (double nF : readings) EXPECT_NEAR(nF, 100, 0.5) << reference << r.Out;
  }
}

// The stated uncertainty of a line's value, "±0.35 %", relative; 0 without.
double StatedUncertainty(const std::string& line) {
  const std::string mark = "\xC2\xB1";
  const auto at = line.find(mark);
  if (at == std::string::npos) return 0.0;
  return std::stod(line.substr(at + mark.size())) / 100.0;
}

// Cards whose inputs differ, by a delay or a gain, read right once the
// through step has measured them: every value within what it states.
TEST(ConsoleRun, TheThroughStepTakesTheChannelsOut) {
  const struct { const char* Flaw; } cards[] = {{"skew=2us"}, {"skew=11us"}, {"gain_mismatch=1%"}};
  const struct {
    const char* Part;
    const char* Mode;
    double Truth;
  } parts[] = {
      {"100pF", "c", 100e-12}, {"10uH", "l", 10e-6}, {"10mH", "l", 10e-3}, {"10k", "r", 1e4}};
  for (const auto& card : cards) {
    TTempDirectory dir;
    const std::string calibrate =
        "wait 25\ncalibrate\ndut open\ncalibrate\nwait-for shortcircuit\ndut short\ncalibrate\n"
        "wait-for through\ndut through\ncalibrate\nwait-for calibration done\nquit\n";
    const TProgramResult calibration = RunProgram(
        Console({"--simulate", "open", "--sim-option", card.Flaw, "--fast"}, dir.Path(), calibrate),
        300s);
    ASSERT_EQ(calibration.ExitCode, 0) << calibration.Err;
    for (const char* frequency : {"980", "11025"}) {
      for (const auto& part : parts) {
        const TProgramResult r =
            RunProgram(Console({"--simulate", part.Part, "--sim-option", card.Flaw, "--mode",
                                part.Mode, "--frequency", frequency, "--fast", "--buffers", "14"},
                               dir.Path()),
                       300s);
        ASSERT_EQ(r.ExitCode, 0) << r.Err;
        int shown = 0;
        for (const std::string& line : Lines(r.Out)) {
          const std::string text = ParseLine(line).Text;
          const auto value = ShownValue(text.substr(0, text.find(" | ")));
          if (!value) continue;
          ++shown;
          const double stated = StatedUncertainty(text) * part.Truth + value->HalfStep;
          EXPECT_NEAR(value->Value, part.Truth, stated)
              << card.Flaw << ' ' << part.Part << " at " << frequency << " Hz: " << text;
        }
        // Parts the divider sees well show a value at all.
        const bool measurable = std::string(part.Part) != "10uH" &&
                                !(std::string(part.Part) == "100pF" && *frequency == '9');
        if (measurable) {
          EXPECT_GE(shown, 5) << card.Flaw << ' ' << part.Part << r.Out;
        }
      }
    }
  }
}

// The value of the last line that shows one in `unit` after `after`.
double LastValueIn(const std::string& out, const std::string& unit, std::size_t after = 0) {
  double value = 0;
  for (const std::string& line : Lines(out.substr(after))) {
    std::string text = ParseLine(line).Text;
    text = text.substr(0, text.find(" | "));
    if (text.ends_with(" " + unit)) value = std::stod(text);
  }
  return value;
}

// Parts the usual frequencies leave without signal, or beyond a resonance of
// the leads, read at a frequency of the user's: the second line names it.
TEST(ConsoleRun, AChosenFrequencyReadsTheEndsOfTheRanges) {
  const std::string micro = "\xC2\xB5";
  const struct {
    const char* Frequency;
    const char* Part;
    const char* Mode;
    std::string Unit;
    double Value;
  } cases[] = {{"100", "100uF", "c", micro + "F", 100.0}, {"980", "2.2H", "l", "H", 2.2}};
  for (const auto& c : cases) {
    TTempDirectory dir;
    const std::string script =
        "wait 25\ncalibrate\ndut open\ncalibrate\nwait-for shortcircuit\ndut short\n"
        "calibrate\nwait-for through\ndut through\ncalibrate\nwait-for calibration done\ndut " +
        std::string(c.Part) + "\n" + c.Mode + "\nwait 10\nquit\n";
    const TProgramResult r = RunProgram(
        Console({"--simulate", "100nF", "--frequency", c.Frequency, "--fast"}, dir.Path(), script),
        300s);
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const std::size_t done = r.Out.find("calibration done");
    ASSERT_NE(done, std::string::npos) << r.Out;
    EXPECT_NEAR(LastValueIn(r.Out, c.Unit, done), c.Value, c.Value * 0.005) << c.Part << r.Out;
    EXPECT_NE(r.Out.find(std::string("%  ") + c.Frequency + " Hz\n", done), std::string::npos)
        << r.Out;
  }
}

// The values shown in `unit` after `after`, with the line beneath each.
std::vector<std::pair<double, std::string>> ValuesIn(const std::string& out,
                                                     const std::string& unit,
                                                     std::size_t after = 0) {
  std::vector<std::pair<double, std::string>> values;
  for (const std::string& line : Lines(out.substr(after))) {
    const std::string text = ParseLine(line).Text;
    const std::size_t bar = text.find(" | ");
    const std::string value = text.substr(0, bar);
    if (!value.ends_with(" " + unit)) continue;
    values.emplace_back(std::stod(value), bar == std::string::npos ? "" : text.substr(bar + 3));
  }
  return values;
}

// How far consecutive values move: the root mean square of their steps.
double StepSize(const std::vector<double>& values) {
  double sum = 0;
  for (std::size_t i = 1; i < values.size(); ++i)
    sum += (values[i] - values[i - 1]) * (values[i] - values[i - 1]);
  return values.size() > 1 ? std::sqrt(sum / static_cast<double>(values.size() - 1)) : 0.0;
}

// A 100 uF capacitor leaves a few counts on the part's channel at the usual
// frequency: each buffer alone wanders by a few tenths of a percent, the mean
// of auto much less, and says how many readings it holds.
TEST(ConsoleRun, AutoAveragingSteadiesAPartAtTheEndOfTheRange) {
  const std::string micro = "\xC2\xB5";
  std::vector<double> raw, averaged;
  for (const bool average : {false, true}) {
    TTempDirectory dir;
    std::vector<std::string> arguments = {"--simulate", "100uF", "--fast", "--buffers", "80"};
    if (average) arguments.insert(arguments.end(), {"--average", "auto"});
    const TProgramResult r = RunProgram(Console(arguments, dir.Path()), 300s);
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    for (const auto& [value, beneath] : ValuesIn(r.Out, micro + "F")) {
      if (!average) {
        EXPECT_EQ(beneath.find("avg"), std::string::npos) << beneath;
        raw.push_back(value);
      } else if (beneath.ends_with("avg 16")) {
        averaged.push_back(value);
      }
    }
  }
  ASSERT_GE(raw.size(), 30u);
  ASSERT_GE(averaged.size(), 20u);
  for (double v : averaged) EXPECT_NEAR(v, 100.0, 0.3);
  EXPECT_LT(StepSize(averaged), StepSize(raw) / 2) << StepSize(averaged) << " " << StepSize(raw);
}

// Another part between the terminals: the mean starts again with it at once,
// and no value between the old part and the new one is ever shown.
TEST(ConsoleRun, AveragingFollowsASwappedPart) {
  const std::string micro = "\xC2\xB5";
  TTempDirectory dir;
  const TProgramResult r =
      RunProgram(Console({"--simulate", "100uF", "--average", "auto", "--fast"}, dir.Path(),
                         "wait-for avg 16\ndut 47uF\nwait 10\naverage 4\nwait 8\nquit\n"),
                 300s);
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  const std::size_t full = r.Out.find("avg 16\n");
  ASSERT_NE(full, std::string::npos) << r.Out;
  const auto values = ValuesIn(r.Out, micro + "F", full);
  std::size_t first = values.size();
  for (std::size_t i = 0; i < values.size(); ++i) {
    const double v = values[i].first;
    EXPECT_TRUE(std::fabs(v - 100) <= 0.3 || std::fabs(v - 47) <= 0.15) << v << r.Out;
    if (first == values.size() && std::fabs(v - 47) <= 0.15) first = i;
  }
  ASSERT_LE(first, 3u) << r.Out;
  for (std::size_t i = first; i < values.size(); ++i)
    EXPECT_NEAR(values[i].first, 47.0, 0.15) << r.Out;
  // Started again with the new part, and again with the new setting.
  const std::string& restarted = values[first].second;
  EXPECT_TRUE(restarted.ends_with("avg 1") || restarted.ends_with("avg 2")) << r.Out;
  EXPECT_TRUE(values.back().second.ends_with("avg 4")) << r.Out;
}

TEST(ConsoleRun, AStopSignalClosesTheMeterNormally) {
  TTempDirectory dir;
  TProgram program(Console({"--simulate", "100nF", "--fast"}, dir.Path()));
  ASSERT_TRUE(program.Started());
  ASSERT_TRUE(program.WaitForOutput(" nF | ", Clock::now() + 120s)) << program.Out();
  program.Signal(SIGTERM);
  const TProgramResult r = program.Finish(Clock::now() + 60s);
  EXPECT_FALSE(r.TimedOut);
  EXPECT_EQ(r.Signal, 0);
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
}

TEST(ConsoleRun, AReaderThatGoesAwayEndsTheRunNormally) {
  TTempDirectory dir;
  TProgram program(Console({"--simulate", "100nF", "--fast"}, dir.Path()));
  ASSERT_TRUE(program.Started());
  ASSERT_TRUE(program.WaitForOutput(" nF | ", Clock::now() + 120s)) << program.Out();
  program.CloseOutput();
  const TProgramResult r = program.Finish(Clock::now() + 60s);
  EXPECT_FALSE(r.TimedOut);
  EXPECT_EQ(r.Signal, 0) << "not killed by the broken pipe";
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
}

TEST(ConsoleRun, AReplayedRecordingIsMeasuredAndEndsTheRun) {
  // The card's two line inputs as if a 10 kOhm reference fed 100 nF || 22 kOhm
  // at 980 Hz: the right one records the drive, the left one the part's share.
  const double w = 2 * std::numbers::pi * 980;
  const std::complex<double> part = 1.0 / std::complex<double>(1 / 22000.0, w * 100e-9);
  const std::complex<double> reference(10000, 0);
  const std::complex<double> share = part / (reference + part);
  const double gain = std::abs(share), phase = std::arg(share);
  const int frames = 16384 * 24;
  std::vector<std::int16_t> samples;
  samples.reserve(frames * 2);
  for (int i = 0; i < frames; ++i) {
    const double t = i / 44100.0;
    const double drive = 0.6 * 32767 * std::sin(w * t);
    const double across = 0.6 * 32767 * gain * std::sin(w * t + phase);
    samples.push_back(static_cast<std::int16_t>(std::lround(across)));
    samples.push_back(static_cast<std::int16_t>(std::lround(drive)));
  }
  TTempDirectory dir;
  const std::string wav = (fs::path(dir.Path()) / "100nF.wav").string();
  ASSERT_TRUE(WriteWave(wav, 2, 44100, samples));

  const TProgramResult run = RunProgram(Console({"--replay", wav, "--fast"}, dir.Path()), 300s);
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_FALSE(run.TimedOut) << "closes when the recording has been played through";
  const std::vector<double> readings = NanoFarads(run.Out);
  EXPECT_GE(readings.size(), 10u) << run.Out;
  for (double nF : readings) EXPECT_NEAR(nF, 100, 2) << run.Out;
}

}  // namespace
