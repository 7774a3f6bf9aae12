// The log of a whole run as a script reads it: one row per buffer that a CSV
// reader takes apart, values at full precision, the console's output the same
// with and without it, and the files it must not touch.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "CsvFields.h"
#include "ProgramRun.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TProgramLaunch Console(std::vector<std::string> arguments, const std::string& directory,
                       std::string input = "") {
  TProgramLaunch launch;
  launch.Argv = {BRINDAVEL_PROGRAM, "--console"};
  launch.Argv.insert(launch.Argv.end(), arguments.begin(), arguments.end());
  launch.Directory = directory;
  launch.Input = std::move(input);
  launch.Environment = {{"LC_ALL", "C.UTF-8"}, {"DISPLAY", std::nullopt}, {"TZ", "UTC0"}};
  return launch;
}

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The log's rows as name -> field maps, the header checked on the way.
std::vector<std::map<std::string, std::string>> Rows(const fs::path& path) {
  const auto records = csvtest::Records(Slurp(path));
  std::vector<std::map<std::string, std::string>> rows;
  if (records.empty()) {
    ADD_FAILURE() << "no header";
    return rows;
  }
  std::vector<std::string> names;
  for (const std::string& column : records.front())
    names.push_back(column.substr(0, column.find(" [")));
  for (std::size_t r = 1; r < records.size(); ++r) {
    EXPECT_EQ(records[r].size(), names.size()) << "row " << r;
    std::map<std::string, std::string> row;
    for (std::size_t i = 0; i < names.size() && i < records[r].size(); ++i)
      row[names[i]] = records[r][i];
    rows.push_back(std::move(row));
  }
  return rows;
}

TEST(LogRun, AThousandBuffersGiveAThousandRowsAtFullPrecision) {
  TTempDirectory dir;
  const fs::path log = fs::path(dir.Path()) / "run.csv";
  const TProgramResult r = RunProgram(
      Console({"--simulate", "100nF||22k", "--fast", "--buffers", "1000", "--log", log.string()},
              dir.Path()),
      600s);
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  const auto rows = Rows(log);
  ASSERT_EQ(rows.size(), 1000u);
  // 2026-12-15T10:20:30.123+00:00, with 9 for a digit.
  const auto iso = [](const std::string& time) {
    const std::string shape = "9999-99-99T99:99:99.999+00:00";
    if (time.size() != shape.size()) return false;
    for (std::size_t i = 0; i < shape.size(); ++i)
      if (shape[i] == '9' ? !std::isdigit(static_cast<unsigned char>(time[i]))
                          : time[i] != shape[i])
        return false;
    return true;
  };
  std::size_t values = 0, precise = 0;
  std::string previous;
  for (const auto& row : rows) {
    ASSERT_TRUE(iso(row.at("time"))) << row.at("time");
    EXPECT_GE(row.at("time"), previous) << "in the order of the buffers";
    previous = row.at("time");
    EXPECT_EQ(row.at("mode"), "C");
    EXPECT_EQ(row.at("frequency"), "980");
    EXPECT_EQ(row.at("calibrated"), "no");
    const std::string& value = row.at("value");
    if (value.empty()) {
      EXPECT_NE(row.at("display"), "") << "a row without a value says what was shown";
      continue;
    }
    ++values;
    char* end = nullptr;
    const double farad = std::strtod(value.c_str(), &end);
    ASSERT_EQ(*end, '\0') << value;
    EXPECT_NEAR(farad, 100e-9, 3e-9) << value;
    // The display's three digits are not the log's: the shortest text that
    // reads back as the same double has many more for a measured value.
    if (value.find_first_of("0123456789") != std::string::npos &&
        value.size() - (value.find('e') == std::string::npos ? 0 : 4) > 10)
      ++precise;
  }
  EXPECT_GT(values, 900u) << "a reading for all but the first few buffers";
  EXPECT_GT(precise, values * 9 / 10);
}

// A lossy capacitor's ESR, D and Q, each against its own stated uncertainty:
// on the ideal card without a calibration nothing but the noise and the
// reference's tolerance is between the reading and the part.
TEST(LogRun, TheLossCarriesItsOwnUncertainty) {
  TTempDirectory dir;
  const fs::path log = fs::path(dir.Path()) / "lossy.csv";
  const TProgramResult r =
      RunProgram(Console({"--simulate", "470nF+22", "--sim-option", "ideal", "--sim-option",
                          "noise=-60", "--fast", "--buffers", "60", "--log", log.string()},
                         dir.Path()),
                 120s);
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  const double omega = 2 * std::numbers::pi * 980;
  const double trueD = omega * 470e-9 * 22;
  struct TLoss {
    const char* Column;
    const char* Uncertainty;
    double True;
    bool Relative;
  };
  for (const TLoss& loss :
       {TLoss{"Rs", "Rs uncertainty", 22.0, false}, TLoss{"D", "D uncertainty", trueD, false},
        TLoss{"Q", "Q uncertainty", 1 / trueD, true}}) {
    SCOPED_TRACE(loss.Column);
    std::vector<double> errors, stated;
    for (const auto& row : Rows(log)) {
      if (row.at("value").empty()) continue;
      const double value = std::stod(row.at(loss.Column));
      const double u = std::stod(row.at(loss.Uncertainty));
      ASSERT_TRUE(std::isfinite(u) && u > 0) << row.at(loss.Uncertainty);
      errors.push_back(value - loss.True);
      stated.push_back(loss.Relative ? u * value : u);
    }
    ASSERT_GT(errors.size(), 40u);
    std::size_t inside = 0;
    double bias = 0, square = 0, mean = 0;
    for (std::size_t i = 0; i < errors.size(); ++i) {
      inside += std::fabs(errors[i]) <= stated[i];
      bias += errors[i] / static_cast<double>(errors.size());
      mean += stated[i] / static_cast<double>(errors.size());
    }
    for (const double e : errors) square += (e - bias) * (e - bias);
    const double twoSigma = 2 * std::sqrt(square / static_cast<double>(errors.size() - 1));
    EXPECT_GE(inside, errors.size() * 9 / 10);
    EXPECT_LT(mean, 3 * (twoSigma + std::fabs(bias))) << "an uncertainty that says little";
  }
}

TEST(LogRun, TheConsoleShowsTheSameWithAndWithoutALog) {
  TTempDirectory dir;
  const std::vector<std::string> run{"--simulate", "1mH",    "--fast", "--buffers",
                                     "40",         "--mode", "l"};
  std::vector<std::string> logged = run;
  logged.insert(logged.end(), {"--log", (fs::path(dir.Path()) / "l.csv").string()});
  const TProgramResult plain = RunProgram(Console(run, dir.Path()), 300s);
  const TProgramResult withLog = RunProgram(Console(logged, dir.Path()), 300s);
  ASSERT_EQ(plain.ExitCode, 0) << plain.Err;
  ASSERT_EQ(withLog.ExitCode, 0) << withLog.Err;
  EXPECT_EQ(withLog.Out, plain.Out);
  EXPECT_EQ(withLog.Err, "");
  EXPECT_NE(plain.Out.find(" mH"), std::string::npos) << "--mode l measured inductance";
  const auto rows = Rows(fs::path(dir.Path()) / "l.csv");
  ASSERT_EQ(rows.size(), 40u);
  for (const auto& row : rows) EXPECT_EQ(row.at("mode"), "L");
  EXPECT_EQ(rows.back().at("frequency"), "11025");
  EXPECT_EQ(rows.back().at("reference"), "10000");
}

TEST(LogRun, AnotherFileIsRefusedBeforeAnythingStarts) {
  TTempDirectory dir;
  const fs::path file = fs::path(dir.Path()) / "notes.csv";
  const std::string notes = "date,what\n2026-01-01,bought resistors\n";
  std::ofstream(file) << notes;
  const TProgramResult r = RunProgram(
      Console({"--simulate", "100nF", "--fast", "--log", file.string()}, dir.Path()), 60s);
  EXPECT_EQ(r.ExitCode, 2);
  EXPECT_EQ(r.Err, "brindavel: --log: " + file.string() +
                       " is not a log of this meter (its first line is not the header); give "
                       "another file\n");
  EXPECT_EQ(r.Out, "");
  EXPECT_EQ(Slurp(file), notes);
}

// A run that cannot measure leaves its words in the log, and the log goes on
// where the last run left it.
TEST(LogRun, FailuresAreRowsWithoutAValueAndTheLogIsContinued) {
  TTempDirectory dir;
  const fs::path log = fs::path(dir.Path()) / "run.csv";
  const std::string path = log.string();
  RunProgram(Console({"--simulate", "1k", "--fast", "--buffers", "3", "--log", path}, dir.Path()),
             60s);
  RunProgram(Console({"--simulate", "1k", "--fast", "--sim-option", "no-line-in", "--log", path},
                     dir.Path()),
             60s);
  RunProgram(
      Console({"--simulate", "1k", "--fast", "--sim-option", "playback_fails_at=1", "--log", path},
              dir.Path()),
      60s);
  const auto rows = Rows(log);
  ASSERT_EQ(rows.size(), 3u + 1u + 3u);
  EXPECT_EQ(rows[3].at("display"), "soundcard error : | no line in detected");
  EXPECT_EQ(rows[3].at("value"), "");
  EXPECT_EQ(rows.back().at("display"), "soundcard error : | playback stopped");
  EXPECT_EQ(rows.back().at("note"), "the simulated card stopped playing");
}

// A log begun before the loss had its uncertainties: the program goes on
// writing it in its own columns, and a reader of it finds every row alike.
TEST(LogRun, ALogWithTheEarlierHeaderGoesOnInItsOwnColumns) {
  TTempDirectory dir;
  const fs::path log = fs::path(dir.Path()) / "earlier.csv";
  const std::string earlier =
      "time [ISO 8601],mode [R/C/L],frequency [Hz],reference [ohm],value [ohm/F/H],model [P/S],"
      "Rs [ohm],Xs [ohm],Rp [ohm],Cs [F],Cp [F],Ls [H],Lp [H],D [1],Q [1],phase [deg],"
      "abs Z [ohm],uncertainty [relative 2 sigma],Z uncertainty [relative 2 sigma],"
      "averaged [readings],level [ok/low/overflow],calibrated [yes/no],display [text],"
      "note [text]\n";
  std::ofstream(log, std::ios::binary) << earlier;
  const TProgramResult r = RunProgram(
      Console({"--simulate", "470nF+22", "--fast", "--buffers", "12", "--log", log.string()},
              dir.Path()),
      120s);
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(Slurp(log).substr(0, earlier.size()), earlier);
  const auto rows = Rows(log);
  ASSERT_EQ(rows.size(), 12u);
  EXPECT_NE(rows.back().at("value"), "");
  EXPECT_EQ(rows.back().count("D uncertainty"), 0u);
}

TEST(LogRun, TheLogCommandStartsAndStopsALog) {
  TTempDirectory dir;
  const TProgramResult r = RunProgram(
      Console({"--simulate", "100nF", "--fast"}, dir.Path(),
              "log typed.csv\nwait 4\nlog off\nwait 3\nlog\nlog no/such/dir.csv\nquit\n"),
      120s);
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Err,
            "log: give a file name, e.g. log run.csv, or log off\n"
            "log: cannot open no/such/dir.csv: No such file or directory\n");
  EXPECT_EQ(Rows(fs::path(dir.Path()) / "typed.csv").size(), 4u);
}

// Mains hum beside a 100 Hz tone, read by the windowed transform or by the
// fit: the stated uncertainty is what the hum-free card states, within a
// factor of two, and it still covers the readings' real error.
TEST(LogRun, HumBesideTheToneLeavesTheUncertaintyHonest) {
  const std::string script =
      "wait 25\ncalibrate\ndut open\ncalibrate\nwait-for shortcircuit\ndut short\ncalibrate\n"
      "wait-for through\ndut through\ncalibrate\nwait-for calibration done\ndut 1uF\nwait 30\n"
      "quit\n";
  // The median stated uncertainty, and the share of readings it covers.
  const auto run = [&](const std::string& estimator, const std::string& hum, double& covered) {
    TTempDirectory dir;
    const fs::path log = fs::path(dir.Path()) / "run.csv";
    // Without the reference's tolerance the buffer's noise is most of what is stated.
    const TProgramResult r =
        RunProgram(Console({"--simulate", "1uF", "--mode", "c", "--frequency", "100", "--estimator",
                            estimator, "--reference", "10k:0%", "--sim-option", "hum=" + hum,
                            "--fast", "--log", log.string()},
                           dir.Path(), script),
                   120s);
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    const auto rows = Rows(log);
    std::vector<double> stated;
    int inside = 0;
    for (std::size_t i = rows.size() > 20 ? rows.size() - 20 : 0; i < rows.size(); ++i) {
      const auto& row = rows[i];
      EXPECT_NE(row.at("value"), "") << estimator << ", hum " << hum << ": " << row.at("display");
      if (row.at("value").empty()) continue;
      const double error = std::fabs(std::stod(row.at("value")) / 1e-6 - 1.0);
      stated.push_back(std::stod(row.at("uncertainty")));
      if (error <= stated.back()) ++inside;
    }
    if (stated.empty()) return 1.0;
    covered = static_cast<double>(inside) / static_cast<double>(stated.size());
    std::ranges::sort(stated);
    return stated[stated.size() / 2];
  };
  for (const char* estimator : {"transform", "fit"}) {
    double covered = 0.0;
    const double clean = run(estimator, "off", covered);
    for (const char* hum : {"-50", "-35"}) {
      EXPECT_LT(run(estimator, hum, covered), 2.0 * clean) << estimator << ", hum " << hum;
      EXPECT_GE(covered, 0.9) << estimator << ", hum " << hum;
    }
  }
}

}  // namespace
