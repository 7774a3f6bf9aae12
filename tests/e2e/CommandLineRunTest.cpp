// The program's command line as a shell passes it: help, version, and every
// wrong argument refused with one line on standard error and exit code 2
// before anything starts.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "ProgramRun.h"
#include "WaveFile.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs the built program with many command lines and checks its exit code, standard output and
// standard error. Brindavel() launches it directly with a list of arguments; the exit code cases
// go through /bin/sh instead, because they redirect standard output. Wrong arguments form a table
// of WrongCase values, each run as a test of its own in a fresh temporary directory, which the
// case's Prepare may fill first. That test holds every case to the same form of refusal, so a new
// wrong argument needs only a new row.
TProgramResult Brindavel(std::vector<std::string> arguments, const std::string& directory = "",
                         std::vector<std::pair<std::string, std::optional<std::string>>> env = {}) {
  TProgramLaunch launch;
  launch.Argv = {BRINDAVEL_PROGRAM};
  launch.Argv.insert(launch.Argv.end(), arguments.begin(), arguments.end());
  launch.Directory = directory;
  launch.Environment = std::move(env);
  return RunProgram(launch, 120s);
}

TEST(CommandLineRun, HelpAndVersionGoToStandardOutput) {
  // DISPLAY is given no value, so the help text must not depend on a window system.
  const TProgramResult help = Brindavel({"--help"}, "", {{"DISPLAY", std::nullopt}});
  EXPECT_EQ(help.ExitCode, 0);
  EXPECT_NE(help.Out.find("Usage: brindavel [OPTIONS]"), std::string::npos) << help.Out;
  EXPECT_NE(help.Out.find("--sim-option KEY=VALUE"), std::string::npos);
  EXPECT_EQ(help.Err, "");

  const TProgramResult version = Brindavel({"--version"});
  EXPECT_EQ(version.ExitCode, 0);
  // Compared whole, newline included, so a new version number has to be entered here as well.
  EXPECT_EQ(version.Out, "brindavel 1.05\n");
  EXPECT_EQ(version.Err, "");
}

// Exit code 0 only when the run did what it was asked and wrote what it said
// it wrote; each case through the real program, in virtual time.
TEST(CommandLineRun, TheExitCodeSaysWhetherTheRunDidWhatItWasAsked) {
  // Walks through a calibration by changing the part between steps: open, short, through. Each
  // wait-for stands before the next change, so the part is not swapped until the program has
  // reached that step.
  const std::string calibrate =
      "wait 25\ncalibrate\ndut open\ncalibrate\nwait-for shortcircuit\ndut short\ncalibrate\n"
      "wait-for through\ndut through\ncalibrate\nwait-for calibration done\nquit\n";
  // The stream is a temporary that closes at the end of its statement, so the four values are on
  // disk before the file loses its write permission.
  const auto readOnlyCalibration = [](const fs::path& dir) {
    std::ofstream(dir / "Brindavel.cal") << "1e9\r\n0.01\r\n1e-11\r\n1e-8\r\n";
    fs::permissions(dir / "Brindavel.cal", fs::perms::owner_read);
  };
  // Writes to /dev/full fail for lack of space, so help and version sent there must end with code
  // 1 although the arguments were right. The last case feeds one line of over 70000 bytes, far
  // past the limit of 8192, with a log command at its end; the quit on the next line must still
  // work, hence code 0.
  const struct {
    const char* Name;
    // The double quotes keep a program path with spaces in one piece, and the single quotes around
    // 100nF||22k stop the shell from reading || as its own "or".
    std::string Shell;  // $0 is the program
    std::string Input;
    std::function<void(const fs::path&)> Prepare;
    int Code;
    const char* Says;  // the start of standard error
  } cases[] = {
      {"help", "\"$0\" --help > /dev/null", "", nullptr, 0, ""},
      {"help on a full disk", "\"$0\" --help > /dev/full", "", nullptr, 1,
       "brindavel: cannot write to standard output: "},
      {"version on a full disk", "\"$0\" --version > /dev/full", "", nullptr, 1,
       "brindavel: cannot write to standard output: "},
      {"calibrated and saved", "\"$0\" --console --fast --simulate '100nF||22k' > /dev/null",
       calibrate, nullptr, 0, ""},
      {"calibrated, not saved", "\"$0\" --console --fast --simulate '100nF||22k' > /dev/null",
       calibrate, readOnlyCalibration, 1, "brindavel: Brindavel.cal not saved: it is read-only"},
      {"a line refused", "\"$0\" --console --fast --simulate 1k > /dev/null",
       std::string(70000, 'x') + "log pwned.csv\nquit\n", nullptr, 0,
       "a line longer than 8192 bytes is refused; nothing of it was done\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempDirectory dir;
    if (c.Prepare) c.Prepare(dir.Path());
    TProgramLaunch launch;
    // With -c, sh takes the first argument after the command text as $0, which is how the
    // program's path reaches the Shell strings.
    launch.Argv = {"/bin/sh", "-c", c.Shell, BRINDAVEL_PROGRAM};
    launch.Directory = dir.Path();
    launch.Input = c.Input;
    launch.Environment = {{"LC_ALL", "C"}, {"DISPLAY", std::nullopt}};
    const TProgramResult r = RunProgram(launch, 120s);
    EXPECT_EQ(r.ExitCode, c.Code) << r.Err;
    EXPECT_TRUE(r.Err.starts_with(c.Says)) << r.Err;
    // Had the tail of the overlong line been taken as a command of its own, its log file would be
    // here.
    EXPECT_FALSE(fs::exists(fs::path(dir.Path()) / "pwned.csv"));
  }
}

// The table fills these fields by position. The last two have defaults, so most rows stop after
// Says; a row that needs Prepare but no environment passes {} in between.
struct WrongCase {
  const char* Name;
  std::vector<std::string> Arguments;
  const char* Says;  // part of the one line
  std::vector<std::pair<std::string, std::optional<std::string>>> Environment = {};
  // Files the case needs, made in its directory.
  std::function<void(const fs::path&)> Prepare = nullptr;
};

// Named in the test list by its name, not its bytes.
void PrintTo(const WrongCase& c, std::ostream* out) { *out << c.Name; }

// Takes its cases from the INSTANTIATE_TEST_SUITE_P table at the end.
class WrongArgument : public ::testing::TestWithParam<WrongCase> {};

TEST_P(WrongArgument, OneLineExitCodeTwoAndNothingStarted) {
  const WrongCase& c = GetParam();
  TTempDirectory dir;
  // Prepare runs before the directory is listed, so the files it makes are not counted as the
  // program's.
  if (c.Prepare) c.Prepare(dir.Path());
  std::vector<std::string> before;
  for (const auto& e : fs::directory_iterator(dir.Path())) before.push_back(e.path().string());

  const TProgramResult r = Brindavel(c.Arguments, dir.Path(), c.Environment);
  EXPECT_EQ(r.ExitCode, 2) << r.Err;
  EXPECT_EQ(r.Out, "") << "no display line, no window";
  // Must come before the one-line check: on empty text size() - 1 wraps round to npos, which is
  // also what find returns, and that check would pass.
  ASSERT_FALSE(r.Err.empty());
  EXPECT_EQ(r.Err.rfind("brindavel: ", 0), 0u) << r.Err;
  // The first newline has to be the last character, which rules out both a second line and an
  // unfinished one.
  EXPECT_EQ(r.Err.find('\n'), r.Err.size() - 1) << "one line: " << r.Err;
  EXPECT_NE(r.Err.find(c.Says), std::string::npos) << r.Err;
  // what is echoed is escaped and cut
  EXPECT_LT(r.Err.size(), 1000u);
  // The cases with an escape character in a path expect it spelled out as the text \x1b; the raw
  // byte must not reach the terminal.
  EXPECT_EQ(r.Err.find('\x1b'), std::string::npos) << r.Err;

  std::vector<std::string> after;
  for (const auto& e : fs::directory_iterator(dir.Path())) after.push_back(e.path().string());
  // Only the counts are compared, as directory_iterator lists entries in no fixed order.
  EXPECT_EQ(after.size(), before.size()) << "no calibration file, nothing else";
}

// One second of sound at 44100 frames per second, so the single channel is all that sets it apart
// from a stereo recording at that rate.
void MonoRecording(const fs::path& dir) {
  WriteWave((dir / "mono.wav").string(), 1, 44100, std::vector<std::int16_t>(44100, 1000));
}
// The 44100 samples are shared by two channels, which gives 22050 frames or one second; here only
// the rate differs.
void SlowRecording(const fs::path& dir) {
  WriteWave((dir / "slow.wav").string(), 2, 22050, std::vector<std::int16_t>(44100, 1000));
}
// The name ends in .wav, so the refusal has to come from the content.
void TextRecording(const fs::path& dir) {
  std::ofstream((dir / "notes.wav").string()) << "not a recording\n";
}
// Linux lets a directory be opened for reading and fails only at the read, so this takes another
// path than a missing file.
void DirectoryRecording(const fs::path& dir) { fs::create_directory(dir / "folder.wav"); }

// The lambda at the end turns Name into the test's name, so each Name must be unique and made of
// letters, digits or underscores. Some values are chosen to pass a limit: 123456789012345678901 is
// about 1.2e20, more than 64 bits hold (about 1.8e19), and 70 brackets exceed the 64 allowed.
INSTANTIATE_TEST_SUITE_P(
    CommandLineRun, WrongArgument,
    ::testing::Values(
        WrongCase{"UnknownOption", {"--frobnicate"}, "--frobnicate"},
        WrongCase{"StrayArgument", {"--console", "100nF"}, "100nF"},
        WrongCase{"SimulateWithReplay",
                  {"--simulate", "100nF", "--replay", "x.wav"},
                  "--simulate and --replay"},
        WrongCase{"FastWithoutACardOfItsOwnTime", {"--fast", "--console"}, "--fast needs"},
        WrongCase{"SimOptionWithoutSimulate",
                  {"--console", "--sim-option", "ideal"},
                  "--sim-option needs --simulate"},
        WrongCase{"DeviceWithSimulate",
                  {"--device", "hw:0", "--simulate", "1nF", "--console"},
                  "--device"},
        WrongCase{"BuffersZero", {"--console", "--buffers", "0"}, "--buffers"},
        WrongCase{"BuffersNegative", {"--console", "--buffers=-4"}, "--buffers"},
        WrongCase{"BuffersNotANumber", {"--console", "--buffers", "ten"}, "--buffers"},
        WrongCase{"BuffersWithDecimals", {"--console", "--buffers", "2.5"}, "--buffers"},
        WrongCase{
            "BuffersTooLarge", {"--console", "--buffers", "123456789012345678901"}, "--buffers"},
        WrongCase{"MissingValue", {"--console", "--simulate"}, "--simulate"},
        WrongCase{"OptionTwice", {"--simulate", "1nF", "--simulate", "2n"}, "only once"},
        WrongCase{"BadComponentText", {"--console", "--simulate", "100qF"}, "--simulate"},
        WrongCase{
            "UnbalancedComponentText", {"--console", "--simulate", "(100nF||22k"}, "--simulate"},
        WrongCase{"EmptyComponentText", {"--console", "--simulate", ""}, "--simulate"},
        WrongCase{"UnknownSimOption",
                  {"--console", "--simulate", "1nF", "--sim-option", "hum=50"},
                  "--sim-option"},
        WrongCase{"BadSimOptionValue",
                  {"--console", "--simulate", "1nF", "--sim-option", "noise=loud"},
                  "--sim-option"},
        WrongCase{"MissingRecording", {"--console", "--replay", "absent.wav"}, "--replay"},
        WrongCase{"RecordingThatIsADirectory",
                  {"--console", "--replay", "folder.wav"},
                  "--replay",
                  {},
                  DirectoryRecording},
        WrongCase{"RecordingThatIsText",
                  {"--console", "--replay", "notes.wav"},
                  "--replay",
                  {},
                  TextRecording},
        WrongCase{
            "MonoRecording", {"--console", "--replay", "mono.wav"}, "--replay", {}, MonoRecording},
        WrongCase{"RecordingAtAnotherRate",
                  {"--console", "--replay", "slow.wav"},
                  "--replay",
                  {},
                  SlowRecording},
        WrongCase{"MalformedDeviceName", {"--console", "--device", "sound card"}, "--device"},
        WrongCase{
            "MalformedMixerName", {"--console", "--mixer", "my mixer"}, "--mixer: \"my mixer\""},
        WrongCase{"LogPathWithAnEscape",
                  {"--console", "--simulate", "1k", "--log", "a\x1b[31m/x.csv"},
                  "--log: cannot open a\\x1b[31m/x.csv: "},
        WrongCase{"ReplayPathWithAnEscape",
                  {"--console", "--replay", "b\x1b[0m.wav"},
                  "--replay: cannot read \"b\\x1b[0m.wav\": "},
        WrongCase{"AHundredKilobyteValue",
                  {"--console", "--simulate", "1k", "--model", std::string(100000, 'x')},
                  "--model needs parallel, series or auto, not \"xxxxxxxxxx"},
        WrongCase{"DeepBrackets",
                  {"--console", "--simulate", std::string(70, '(') + "1k" + std::string(70, ')')},
                  "brackets go at most 64 deep"},
        WrongCase{"NoDisplay", {"--simulate", "100nF"}, "--console", {{"DISPLAY", std::nullopt}}},
        WrongCase{"DisplayThatCannotBeOpened",
                  {"--simulate", "100nF"},
                  "--console",
                  {{"DISPLAY", ":65000"}}}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
