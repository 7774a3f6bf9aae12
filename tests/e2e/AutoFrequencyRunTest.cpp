// The ends of every range with --frequency auto, as a user measures them: the
// whole program on the simulated card, calibrated through standard input, each
// part read at the frequency auto chose for it. The log gives every reading at
// full precision, where the display keeps two or three digits.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "CsvFields.h"
#include "ProgramRun.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using TRow = csvtest::TNamedRow;

std::vector<TRow> LogRows(const fs::path& path) { return csvtest::NamedRows(path); }

// The rows with a value from the last "calibration done" on; nothing when the
// run never finished a calibration.
std::optional<std::vector<TRow>> ReadingsAfterCalibration(const std::vector<TRow>& rows) {
  std::size_t done = rows.size();
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].at("display").starts_with("calibration done")) done = i;
  if (done == rows.size()) return std::nullopt;
  std::vector<TRow> readings;
  for (std::size_t i = done; i < rows.size(); ++i)
    if (!rows[i].at("value").empty()) readings.push_back(rows[i]);
  return readings;
}

// The meter on a 100 nF capacitor, calibrated through standard input, then
// the part in the terminals and its mode, then enough buffers for auto to move
// to the part's frequency and read.
TProgramResult MeasureWithAuto(const std::string& directory, const std::string& reference,
                               const std::string& part, char mode, const fs::path& log) {
  TProgramLaunch launch;
  launch.Argv = {BRINDAVEL_PROGRAM, "--console", "--simulate",  "100nF", "--fast",
                 "--reference",     reference,   "--frequency", "auto",  "--log",
                 log.string()};
  launch.Directory = directory;
  launch.Input =
      "wait 25\ncalibrate\ndut open\ncalibrate\nwait-for shortcircuit\ndut short\n"
      "calibrate\nwait-for through\ndut through\ncalibrate\nwait-for calibration done\ndut " +
      part + "\n" + std::string(1, mode) + "\nwait 30\nquit\n";
  launch.Environment = {{"LC_ALL", "C.UTF-8"}, {"DISPLAY", std::nullopt}};
  return RunProgram(launch, 120s);
}

struct TAutoCase {
  const char* Reference;
  const char* Part;
  char Mode;
  double Value;  // ohm, farad or henry
  // Where auto settles, coming from 100 nF's 120 Hz (or 10 kHz against
  // 100 ohm); 0 for a resistor, which any frequency suits.
  int Frequency;
};

// The table of the ranges' ends: each part reads within 0.5 % in the mean of
// the last readings, and none reads wrong with a small stated uncertainty.
TEST(AutoFrequencyRun, TheEndsOfEveryRangeReadWithinHalfAPercent) {
  const TAutoCase cases[] = {
      {"100", "1", 'r', 1.0, 0},
      {"10000", "10M", 'r', 10e6, 0},
      {"10000", "10pF", 'c', 10e-12, 10000},
      {"10000", "4.7nF", 'c', 4.7e-9, 4410},
      {"10000", "1mF", 'c', 1e-3, 20},
      {"100", "1uH", 'l', 1e-6, 10000},
      {"10000", "10H", 'l', 10.0, 120},
  };
  for (const TAutoCase& c : cases) {
    const std::string name = std::string(c.Part) + " against " + c.Reference + " ohm";
    TTempDirectory dir;
    const fs::path log = fs::path(dir.Path()) / "run.csv";
    const TProgramResult r = MeasureWithAuto(dir.Path(), c.Reference, c.Part, c.Mode, log);
    ASSERT_EQ(r.ExitCode, 0) << name << ": " << r.Err;
    const std::optional<std::vector<TRow>> found = ReadingsAfterCalibration(LogRows(log));
    ASSERT_TRUE(found) << name << ": no calibration\n" << r.Out;
    const std::vector<TRow>& readings = *found;
    ASSERT_GE(readings.size(), 8u) << name << "\n" << r.Out;
    const std::vector<TRow> last(readings.end() - 6, readings.end());

    double sum = 0.0;
    for (const TRow& row : last) {
      const double value = std::strtod(row.at("value").c_str(), nullptr);
      const double uncertainty = std::strtod(row.at("uncertainty").c_str(), nullptr);
      EXPECT_EQ(row.at("frequency"), last.front().at("frequency")) << name << ": auto hunts";
      // Each reading near its own stated doubt, beyond the card's 0.1 % of
      // channel mismatch that no calibration of the leads can see.
      EXPECT_LE(std::fabs(value / c.Value - 1.0), 1.5 * uncertainty + 0.002)
          << name << ": " << row.at("value") << " stated within " << uncertainty;
      sum += value;
    }
    EXPECT_NEAR(sum / 6 / c.Value, 1.0, 0.005) << name;
    if (c.Frequency != 0) {
      EXPECT_EQ(last.front().at("frequency"), std::to_string(c.Frequency)) << name;
    }
    const int usual = c.Mode == 'l' ? 11025 : 980;
    if (c.Frequency != 0 && c.Frequency != usual) {
      EXPECT_NE(r.Out.find("adjusting frequency"), std::string::npos) << name;
      EXPECT_NE(r.Out.find("  " + std::to_string(c.Frequency) + " Hz\n"), std::string::npos)
          << name << ": the second line names the frequency";
    }
  }
}

// The frequencies parts are specified at, asked for: each part reads within
// 0.5 % after a calibration, and the log's frequency is the one asked.
TEST(AutoFrequencyRun, TheStandardFrequenciesReadWithinHalfAPercent) {
  const struct {
    const char* Asked;
    const char* Part;
    double Farad;
    const char* Logged;
  } cases[] = {
      {"1k", "100nF", 100e-9, "1000"},
      {"120", "1uF", 1e-6, "120"},
      {"10k", "4.7nF", 4.7e-9, "10000"},
  };
  for (const auto& c : cases) {
    const std::string name = std::string(c.Part) + " at " + c.Asked;
    TTempDirectory dir;
    const fs::path log = fs::path(dir.Path()) / "run.csv";
    TProgramLaunch launch;
    launch.Argv = {BRINDAVEL_PROGRAM, "--console", "--simulate", c.Part,      "--fast",
                   "--frequency",     c.Asked,     "--log",      log.string()};
    launch.Directory = dir.Path();
    launch.Input =
        "wait 10\ncalibrate\ndut open\ncalibrate\nwait-for shortcircuit\ndut short\n"
        "calibrate\nwait-for through\ndut through\ncalibrate\nwait-for calibration done\ndut " +
        std::string(c.Part) + "\nwait 16\nquit\n";
    launch.Environment = {{"LC_ALL", "C.UTF-8"}, {"DISPLAY", std::nullopt}};
    const TProgramResult r = RunProgram(launch, 120s);
    ASSERT_EQ(r.ExitCode, 0) << name << ": " << r.Err;
    const std::optional<std::vector<TRow>> found = ReadingsAfterCalibration(LogRows(log));
    ASSERT_TRUE(found) << name << ": no calibration\n" << r.Out;
    const std::vector<TRow>& readings = *found;
    ASSERT_GE(readings.size(), 6u) << name << "\n" << r.Out;
    for (auto row = readings.end() - 4; row != readings.end(); ++row) {
      EXPECT_EQ(row->at("frequency"), c.Logged) << name;
      EXPECT_NEAR(std::strtod(row->at("value").c_str(), nullptr) / c.Farad, 1.0, 0.005)
          << name << ": " << row->at("value");
    }
  }
}

// A fraction of a hertz or a frequency outside the band is refused with one
// line naming the band; the command refuses the same, and waits for a
// calibration.
TEST(AutoFrequencyRun, RefusedFrequenciesNameTheBand) {
  TTempDirectory dir;
  const TProgramResult option = RunProgram(
      [&] {
        TProgramLaunch launch;
        launch.Argv = {BRINDAVEL_PROGRAM, "--console",   "--simulate", "100nF",
                       "--fast",          "--frequency", "1000.5"};
        launch.Directory = dir.Path();
        return launch;
      }(),
      30s);
  EXPECT_NE(option.ExitCode, 0);
  EXPECT_NE(option.Err.find("--frequency needs a whole number of hertz from 20 Hz to 20 kHz, "
                            "such as 120, 1k or 2.5k, or auto, or default, not \"1000.5\""),
            std::string::npos)
      << option.Err;

  TProgramLaunch launch;
  launch.Argv = {BRINDAVEL_PROGRAM, "--console", "--simulate", "100nF", "--fast"};
  launch.Directory = dir.Path();
  launch.Input =
      "wait 10\nfrequency 30k\nfrequency 100\nwait 8\ncalibrate\nfrequency auto\n"
      "frequency\nquit\n";
  launch.Environment = {{"LC_ALL", "C.UTF-8"}, {"DISPLAY", std::nullopt}};
  const TProgramResult r = RunProgram(launch, 60s);
  EXPECT_NE(r.Err.find("frequency needs a whole number of hertz from 20 Hz to 20 kHz"),
            std::string::npos)
      << r.Err;
  EXPECT_NE(r.Err.find("frequency is not available during a calibration"), std::string::npos)
      << r.Err;
  EXPECT_NE(r.Out.find("adjusting frequency"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("  100 Hz\n"), std::string::npos) << r.Out;
  EXPECT_NE(r.Err.find("frequency 100 Hz"), std::string::npos) << r.Err;
}

}  // namespace
