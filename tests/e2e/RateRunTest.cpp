// The meter at the higher rates, as a user runs it: the whole program on the
// simulated card in virtual time, each rate recording and playing, a test
// frequency above 20 kHz where the rate reaches it, and the wrong ones refused.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "CsvFields.h"
#include "ProgramRun.h"
#include "WaveFile.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using TRow = csvtest::TNamedRow;

std::vector<TRow> LogRows(const fs::path& path) { return csvtest::NamedRows(path); }

TProgramResult RunConsole(const TTempDirectory& dir, std::vector<std::string> arguments,
                          const std::string& input = {}) {
  TProgramLaunch launch;
  launch.Argv = {BRINDAVEL_PROGRAM, "--console", "--fast"};
  launch.Argv.insert(launch.Argv.end(), arguments.begin(), arguments.end());
  launch.Directory = dir.Path();
  launch.Input = input;
  launch.Environment = {{"LC_ALL", "C.UTF-8"}, {"DISPLAY", std::nullopt}};
  return RunProgram(launch, 120s);
}

// The seconds of the last two display lines ("[   4.10 s] ..."): one buffer apart.
double LastBufferSeconds(const std::string& out) {
  std::vector<double> times;
  std::size_t at = 0;
  while ((at = out.find("\n[", at)) != std::string::npos) times.push_back(std::atof(&out[at += 2]));
  return times.size() < 2 ? 0.0 : times.back() - times[times.size() - 2];
}

// The calibration, then the part in the terminals and `mode` for it.
std::string CalibratedRun(const std::string& part, const std::string& mode) {
  return "wait 10\ncalibrate\ndut open\ncalibrate\nwait-for shortcircuit\ndut short\n"
         "calibrate\nwait-for through\ndut through\ncalibrate\nwait-for calibration done\ndut " +
         part + "\n" + mode + "\nwait 16\nquit\n";
}

// The readings after the calibration.
std::vector<TRow> CalibratedReadings(const fs::path& log) {
  const std::vector<TRow> rows = LogRows(log);
  std::size_t done = rows.size();
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].at("display").starts_with("calibration done")) done = i;
  std::vector<TRow> readings;
  for (std::size_t i = done; i < rows.size(); ++i)
    if (!rows[i].at("value").empty()) readings.push_back(rows[i]);
  return readings;
}

TEST(RateRun, EachRateRecordsAndReadsTenKiloOhmAtOneKilohertz) {
  for (const char* rate : {"44100", "48000", "88200", "96000", "176400", "192000"}) {
    TTempDirectory dir;
    const fs::path log = fs::path(dir.Path()) / "run.csv";
    const TProgramResult r = RunConsole(
        dir, {"--simulate", "10k", "--rate", rate, "--frequency", "1k", "--log", log.string()},
        CalibratedRun("10k", "r"));
    ASSERT_EQ(r.ExitCode, 0) << rate << ": " << r.Err;
    const std::vector<TRow> readings = CalibratedReadings(log);
    ASSERT_GE(readings.size(), 6u) << rate << "\n" << r.Out;
    EXPECT_EQ(readings.back().at("mode"), "R") << rate;
    EXPECT_EQ(readings.back().at("frequency"), "1000") << rate;
    EXPECT_NEAR(std::strtod(readings.back().at("value").c_str(), nullptr) / 10e3, 1.0, 0.005)
        << rate << ": " << readings.back().at("value");
    // The buffer keeps its length in time whatever the rate.
    EXPECT_NEAR(LastBufferSeconds(r.Out), 0.36, 0.03) << rate << "\n" << r.Out;
  }
}

// Above the 20 kHz of the instrument's own rate, after a calibration.
TEST(RateRun, OneNanofaradReadsWithinHalfAPercentAtFortyKilohertz) {
  TTempDirectory dir;
  const fs::path log = fs::path(dir.Path()) / "run.csv";
  const TProgramResult r = RunConsole(
      dir, {"--simulate", "1nF", "--rate", "96000", "--frequency", "40k", "--log", log.string()},
      CalibratedRun("1nF", "c"));
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  const std::vector<TRow> readings = CalibratedReadings(log);
  ASSERT_GE(readings.size(), 6u) << r.Out;
  for (auto row = readings.end() - 4; row != readings.end(); ++row) {
    EXPECT_EQ(row->at("frequency"), "40000");
    EXPECT_NEAR(std::strtod(row->at("value").c_str(), nullptr) / 1e-9, 1.0, 0.005)
        << row->at("value");
  }
  EXPECT_NE(r.Out.find("  40000 Hz\n"), std::string::npos) << r.Out;
}

// The converters' filters and delays change with the rate: a calibration made
// at 96000 is not used at 44100, where every reading asks for one, and comes
// back when the meter records at 96000 again.
TEST(RateRun, ACalibrationHoldsOnlyForTheRateItWasMadeAt) {
  TTempDirectory dir;
  const fs::path log = fs::path(dir.Path()) / "run.csv";
  const TProgramResult made =
      RunConsole(dir, {"--simulate", "100nF", "--rate", "96000", "--sim-option", "skew=11e-6"},
                 CalibratedRun("100nF", "c"));
  ASSERT_EQ(made.ExitCode, 0) << made.Err;
  std::ifstream in(fs::path(dir.Path()) / "Brindavel.cal");
  const std::string file{std::istreambuf_iterator<char>(in), {}};
  EXPECT_NE(file.find("reference 10000\r\nrate 96000\r\n"), std::string::npos) << file;

  const TProgramResult other =
      RunConsole(dir, {"--simulate", "100nF", "--sim-option", "skew=11e-6", "--log", log.string()},
                 "wait 8\nr\nwait 8\nl\nwait 8\nquit\n");
  ASSERT_EQ(other.ExitCode, 0) << other.Err;
  const std::vector<TRow> rows = LogRows(log);
  ASSERT_GE(rows.size(), 12u) << other.Out;
  for (const TRow& row : rows) EXPECT_EQ(row.at("value"), "") << "no value without its calibration";
  int asked = 0;
  for (std::size_t at = 0;
       (at = other.Out.find("----- | calibrate at 44.1 kHz\n", at)) != std::string::npos; ++at)
    ++asked;
  EXPECT_GE(asked, 12) << other.Out;

  for (const char* rate : {"96000", "44100"}) {
    fs::remove(log);
    const TProgramResult r =
        RunConsole(dir,
                   {"--simulate", "100nF", "--rate", rate, "--sim-option", "skew=11e-6", "--log",
                    log.string()},
                   std::string(rate) == "96000" ? "wait 12\nquit\n" : CalibratedRun("100nF", "c"));
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    // Before the calibration at 44100 every reading asks for it.
    std::vector<TRow> readings = LogRows(log);
    std::erase_if(readings, [](const TRow& row) { return row.at("value").empty(); });
    ASSERT_GE(readings.size(), 5u) << rate << "\n" << r.Out;
    for (const TRow& row : readings)
      EXPECT_NEAR(std::strtod(row.at("value").c_str(), nullptr) / 100e-9, 1.0, 0.005)
          << rate << ": " << row.at("value");
  }
  // Both kept, the one made last first: a file names only a rate other than 44100.
  std::ifstream again(fs::path(dir.Path()) / "Brindavel.cal");
  const std::string both{std::istreambuf_iterator<char>(again), {}};
  EXPECT_LT(both.find("calibration\r\n"), both.find("rate 96000\r\n")) << both;
  EXPECT_EQ(both.find("rate 44100"), std::string::npos) << both;
}

// One line on standard error and the exit code of a wrong argument, before
// any card is opened.
TEST(RateRun, WrongRatesAndFrequenciesBeyondTheBandAreRefused) {
  TTempDirectory dir;
  const std::string wave = (fs::path(dir.Path()) / "in.wav").string();
  ASSERT_TRUE(WriteWave(wave, 2, 44100, std::vector<std::int16_t>(2 * 44100)));
  const struct {
    std::vector<std::string> Arguments;
    const char* Says;
  } cases[] = {
      {{"--rate", "12345"},
       "--rate needs 44100, 48000, 88200, 96000, 176400 or 192000 frames per second, not "
       "\"12345\""},
      {{"--rate", "96k5"}, "--rate needs 44100, "},
      {{"--frequency", "40k"}, "--frequency needs a whole number of hertz from 20 Hz to 20 kHz"},
      {{"--rate", "96000", "--frequency", "43201"},
       "--frequency needs a whole number of hertz from 20 Hz to 43.2 kHz"},
      {{"--rate", "96000", "--replay", wave}, "needed is 96000 Hz, 2 channels, 16-bit PCM"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = c.Arguments;
    if (arguments.back() != wave) arguments.insert(arguments.end(), {"--simulate", "10k"});
    const TProgramResult r = RunConsole(dir, arguments);
    EXPECT_EQ(r.ExitCode, 2) << c.Says << ": " << r.Err;
    EXPECT_NE(r.Err.find(c.Says), std::string::npos) << r.Err;
    EXPECT_EQ(r.Err.find('\n'), r.Err.size() - 1) << r.Err;
  }
}

}  // namespace
