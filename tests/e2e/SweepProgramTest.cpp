// Sweeps of the whole program in the console, in virtual time, on simulated
// circuits, against ngspice's AC analysis of the same netlists: the points,
// the resonances and a loudspeaker's parameters; a sweep stopped halfway; and
// the files a sweep leaves, kept as test output for a person to look at.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <locale>
#include <map>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "CsvFields.h"
#include "ProgramRun.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Complex = std::complex<double>;

const fs::path Kept = fs::path(BRINDAVEL_E2E_OUTPUT) / "sweep";

// The card without flaws a calibration would take out, so that what is
// measured is the part alone; its noise is kept, so points have an uncertainty.
TProgramLaunch Sweep(std::vector<std::string> arguments, const std::string& directory,
                     std::string input = "") {
  TProgramLaunch launch;
  launch.Argv = {BRINDAVEL_PROGRAM, "--console",    "--fast",   "--sim-option",
                 "ideal",           "--sim-option", "noise=-90"};
  launch.Argv.insert(launch.Argv.end(), arguments.begin(), arguments.end());
  launch.Directory = directory;
  launch.Input = std::move(input);
  launch.Environment = {{"LC_ALL", "C.UTF-8"}, {"DISPLAY", std::nullopt}};
  return launch;
}

// The default card, with the flaws a calibration takes out: calibrated as a
// user does, with the clips open and shorted, then `part` swept over `range`
// and the run ended.
TProgramLaunch CalibratedSweep(const std::string& part, const std::string& range,
                               std::vector<std::string> arguments, const std::string& directory) {
  arguments.insert(arguments.begin(), {"--simulate", part});
  TProgramLaunch launch =
      Sweep(arguments, directory,
            "wait 25\ncalibrate\ndut open\ncalibrate\nwait-for shortcircuit\ndut short\ncalibrate\n"
            "wait-for through\ndut through\ncalibrate\nwait-for calibration done\ndut " +
                part + "\nwait 5\nsweep " + range + "\nwait-for sweep done\nquit\n");
  // Without "ideal" and the noise the Sweep launch sets.
  launch.Argv.erase(launch.Argv.begin() + 3, launch.Argv.begin() + 7);
  return launch;
}

struct TRow {
  double Frequency, AbsZ, Phase, Uncertainty;  // Hz, ohm, degrees, percent
};

struct TSweepFile {
  std::vector<std::string> Comments;  // without "# "
  std::string Header;
  std::vector<TRow> Rows;
};

TSweepFile ReadSweepCsv(const fs::path& file) {
  TSweepFile sweep;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with("# ")) {
      sweep.Comments.push_back(line.substr(2));
    } else if (sweep.Header.empty()) {
      sweep.Header = line;
    } else {
      std::vector<std::string> cells;
      std::stringstream row(line);
      for (std::string cell; std::getline(row, cell, ',');) cells.push_back(cell);
      if (cells.size() < 9) continue;
      sweep.Rows.push_back(
          {std::stod(cells[0]), std::stod(cells[1]), std::stod(cells[2]), std::stod(cells[8])});
    }
  }
  return sweep;
}

// "10.75 kHz" and the like in SI units, from the start of `text`; nothing
// without a number there.
std::optional<double> NumberWithPrefix(const std::string& text) {
  std::istringstream line(text);
  line.imbue(std::locale::classic());
  double value = 0.0;
  std::string unit;
  if (!(line >> value)) return std::nullopt;
  line >> unit;
  static const std::map<char, double> Prefixes = {{'p', 1e-12}, {'n', 1e-9}, {'u', 1e-6},
                                                  {'m', 1e-3},  {'k', 1e3},  {'M', 1e6}};
  // A unit of more than one letter after a prefix: "mH", "kohm" but not "ohm" or "F".
  if (unit.size() > 1 && !unit.starts_with("ohm") && Prefixes.contains(unit[0]))
    value *= Prefixes.at(unit[0]);
  return value;
}

// The number after `key` in the first comment that has it, in SI units.
std::optional<double> Figure(const std::vector<std::string>& comments, const std::string& key) {
  for (const std::string& line : comments) {
    const auto at = line.find(key);
    if (at != std::string::npos) return NumberWithPrefix(line.substr(at + key.size()));
  }
  return std::nullopt;
}

// The part alone, fed 1 A by ngspice's AC analysis: its voltage is its
// impedance. At each of `frequencies`, and on a fine log grid from `low` to
// `high` for the resonances.
struct TSpice {
  std::map<long long, Complex> At;  // by SpiceKey
  std::vector<std::pair<double, Complex>> Fine;
};

std::vector<std::pair<double, Complex>> ReadSpiceData(const fs::path& file) {
  std::vector<std::pair<double, Complex>> data;
  std::ifstream in(file);
  double f, re, im;
  while (in >> f >> re >> im) data.emplace_back(f, Complex(re, im));
  return data;
}

// A sweep's frequencies are whole hertz or hundredths.
long long SpiceKey(double hertz) { return std::llround(hertz * 100.0); }

TSpice Ngspice(const std::string& netlist, const std::vector<double>& frequencies, double low,
               double high) {
  TTempDirectory dir;
  std::ofstream cir(fs::path(dir.Path()) / "part.cir");
  cir << "* part\nI1 0 t DC 0 AC 1\n"
      << netlist << ".control\nset wr_singlescale\nset appendwrite\noption numdgt=15\n";
  cir.precision(12);
  for (double f : frequencies) cir << "ac lin 1 " << f << " " << f << "\nwrdata at.txt v(t)\n";
  cir << "ac dec 2000 " << low << " " << high << "\nwrdata fine.txt v(t)\nquit\n.endc\n.end\n";
  cir.close();
  TSpice spice;
  const std::string command = "cd '" + dir.Path() + "' && ngspice -b part.cir > ngspice.log 2>&1";
  if (std::system(command.c_str()) != 0) return spice;
  for (const auto& [f, z] : ReadSpiceData(fs::path(dir.Path()) / "at.txt"))
    spice.At[SpiceKey(f)] = z;
  spice.Fine = ReadSpiceData(fs::path(dir.Path()) / "fine.txt");
  return spice;
}

// Where the phase crosses 0 on ngspice's fine grid, interpolated.
std::vector<double> PhaseZeros(const std::vector<std::pair<double, Complex>>& curve) {
  std::vector<double> zeros;
  for (std::size_t i = 1; i < curve.size(); ++i) {
    const double a = std::arg(curve[i - 1].second), b = std::arg(curve[i].second);
    if ((a > 0) == (b > 0) || std::abs(a - b) > 1.0) continue;
    const double t = a / (a - b);
    zeros.push_back(curve[i - 1].first * std::pow(curve[i].first / curve[i - 1].first, t));
  }
  return zeros;
}

struct TLoudspeakerModel {
  double Fs, Re, Qms, Qes, Qts;
};

struct TSweepCase {
  const char* Name;
  const char* Part;
  const char* Netlist;
  const char* Reference;
  const char* Range;
  std::optional<TLoudspeakerModel> Loudspeaker;
};

// Voice coil 6 ohm + 0.5 mH before R || L || C: fs = 1 / (2 pi sqrt(L C)),
// Qms = R sqrt(C / L), Qes = Re sqrt(C / L), Qts = Qms Qes / (Qms + Qes).
TLoudspeakerModel Speaker(double r, double l, double c) {
  const double k = std::sqrt(c / l);
  return {1.0 / (2.0 * std::numbers::pi * std::sqrt(l * c)), 6.0, r * k, 6.0 * k,
          r * k * 6.0 * k / (r * k + 6.0 * k)};
}

const TSweepCase Cases[] = {
    {"rc", "1k+100nF", "R1 t m 1k\nC1 m 0 100n\n", "10k", "100:20000:14", std::nullopt},
    {"series_lc", "10mH+10uF+10", "L1 t m 10m\nC1 m n 10u\nR1 n 0 10\n", "100", "100:5000:15",
     std::nullopt},
    {"parallel_lc", "(10mH+2)||10uF", "L1 t m 10m\nR1 m 0 2\nC1 t 0 10u\n", "1k", "100:5000:15",
     std::nullopt},
    // Above its self-resonance (7.1 kHz) the capacitor is a coil.
    {"capacitor_esr_esl", "100uF+0.5+5uH", "C1 t m 100u\nR1 m n 0.5\nL1 n 0 5u\n", "10",
     "1000:20000:13", std::nullopt},
    {"loudspeaker", "(6+0.5mH)+(30||20mH||200uF)",
     "R1 t a 6\nL1 a b 0.5m\nR2 b 0 30\nL2 b 0 20m\nC2 b 0 200u\n", "100", "20:5000:20",
     Speaker(30, 20e-3, 200e-6)},
    {"loudspeaker_159Hz", "(6+0.5mH)+(30||10mH||100uF)",
     "R1 t a 6\nL1 a b 0.5m\nR2 b 0 30\nL2 b 0 10m\nC2 b 0 100u\n", "100", "40:5000:20",
     Speaker(30, 10e-3, 100e-6)},
};

// The case's name, not its bytes, in the test's name and messages.
void PrintTo(const TSweepCase& c, std::ostream* out) { *out << c.Name; }

class SweepAgainstNgspice : public testing::TestWithParam<TSweepCase> {};

TEST_P(SweepAgainstNgspice, PointsResonancesAndLoudspeaker) {
  if (std::system("command -v ngspice >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "ngspice is not installed";
  fs::create_directories(Kept);
  const TSweepCase& c = GetParam();
  TTempDirectory dir;
  const std::string csv = std::string(c.Name) + ".csv";
  const TProgramResult r = RunProgram(
      Sweep({"--simulate", c.Part, "--reference", c.Reference, "--sweep", c.Range, "--output", csv},
            dir.Path()),
      120s);
  ASSERT_EQ(r.ExitCode, 0) << r.Err << r.Out;
  EXPECT_EQ(r.Err, "");
  for (const char* extension : {".csv", ".zma", ".png", ".svg"}) {
    const fs::path file = fs::path(dir.Path()) / (std::string(c.Name) + extension);
    ASSERT_TRUE(fs::exists(file)) << file;
    fs::copy_file(file, Kept / file.filename(), fs::copy_options::overwrite_existing);
  }
  const TSweepFile sweep = ReadSweepCsv(fs::path(dir.Path()) / csv);
  ASSERT_GE(sweep.Rows.size(), 10u) << r.Out;

  std::vector<double> frequencies;
  for (const TRow& row : sweep.Rows) frequencies.push_back(row.Frequency);
  const TSpice spice =
      Ngspice(c.Netlist, frequencies, sweep.Rows.front().Frequency, sweep.Rows.back().Frequency);
  ASSERT_EQ(spice.At.size(), frequencies.size()) << "ngspice gave no answer";

  // Every point whose uncertainty says it is good, and most of them are.
  std::size_t good = 0;
  for (const TRow& row : sweep.Rows) {
    if (row.Uncertainty >= 1.0) continue;
    ++good;
    const Complex z = spice.At.at(SpiceKey(row.Frequency));
    EXPECT_NEAR(row.AbsZ / std::abs(z), 1.0, 0.01) << row.Frequency << " Hz";
    EXPECT_NEAR(row.Phase, std::arg(z) * 180.0 / std::numbers::pi, 1.0) << row.Frequency << " Hz";
  }
  EXPECT_GE(good, sweep.Rows.size() * 3 / 4);

  // Each resonance ngspice finds inside the plan is found, within 1 %.
  const std::vector<double> zeros = PhaseZeros(spice.Fine);
  std::vector<double> found;
  for (const std::string& line : sweep.Comments)
    if (line.starts_with("resonance ")) found.push_back(*Figure({line}, " at "));
  ASSERT_EQ(found.size(), zeros.size()) << r.Out;
  for (std::size_t i = 0; i < zeros.size(); ++i)
    EXPECT_NEAR(found[i] / zeros[i], 1.0, 0.01) << zeros[i] << " Hz";

  if (!c.Loudspeaker) {
    EXPECT_FALSE(Figure(sweep.Comments, "loudspeaker: fs ")) << "no voice coil, no loudspeaker";
    return;
  }
  // Until the meter measures low enough, a resonance below the plan's start
  // cannot be seen; the run says where the plan starts.
  const TLoudspeakerModel& m = *c.Loudspeaker;
  if (sweep.Rows.front().Frequency > m.Fs / 1.5) {
    EXPECT_NE(r.Out.find("sweep starts at "), std::string::npos) << r.Out;
    return;
  }
  const auto near = [&](const char* key, double expected, double tolerance) {
    const std::optional<double> value = Figure(sweep.Comments, key);
    ASSERT_TRUE(value) << key << "\n" << r.Out;
    EXPECT_NEAR(*value / expected, 1.0, tolerance) << key << *value << " against " << expected;
  };
  near("loudspeaker: fs ", m.Fs, 0.01);
  near(" Re ", m.Re, 0.02);
  near(" Qms ", m.Qms, 0.03);
  near(" Qes ", m.Qes, 0.03);
  near(" Qts ", m.Qts, 0.03);
}

INSTANTIATE_TEST_SUITE_P(Circuits, SweepAgainstNgspice, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<TSweepCase>& info) {
                           return std::string(info.param.Name);
                         });

TEST(SweepProgram, ProgressALinePerPointThenTheSummaryAndTheFiles) {
  TTempDirectory dir;
  const TProgramResult r =
      RunProgram(Sweep({"--simulate", "1k+100nF", "--sweep", "210:2100:5"}, dir.Path()), 120s);
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  std::vector<std::string> points;
  for (const std::string& line : Lines(r.Out))
    if (line.starts_with("point ")) points.push_back(line);
  ASSERT_EQ(points.size(), 5u) << r.Out;
  EXPECT_TRUE(points[0].starts_with("point 1 of 5: 210 Hz, |Z| ")) << points[0];
  for (const std::string& line : points)
    for (const char* part : {" Hz, |Z| ", " ohm, phase ", " deg, \u00b1", " %"})
      EXPECT_NE(line.find(part), std::string::npos) << line;
  EXPECT_NE(r.Out.find("\nsweep 210 Hz to 2.1 kHz, 5 of 5 points, reference 10 kohm\n"),
            std::string::npos)
      << r.Out;
  // Without --output, a name of its own with the time it began.
  std::vector<std::string> written;
  for (const auto& entry : fs::directory_iterator(dir.Path()))
    if (entry.path().filename().string().starts_with("sweep-"))
      written.push_back(entry.path().extension().string());
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (std::vector<std::string>{".csv", ".png", ".svg", ".zma"}));
  EXPECT_EQ(r.Out.find("fit:"), std::string::npos) << "no fit without --fit";
}

// The card's time at the display line that says the sweep is done, in seconds.
std::optional<double> SweepDoneAt(const std::string& out) {
  for (const std::string& line : Lines(out))
    if (line.starts_with("[") && line.find(" s] sweep done") != std::string::npos)
      return std::stod(line.substr(1));
  return std::nullopt;
}

Complex ParallelRlc(double hertz) {
  const double w = 2.0 * std::numbers::pi * hertz;
  return 1.0 / (1.0 / 1000.0 + 1.0 / Complex(0.0, w * 10e-3) + Complex(0.0, w * 100e-9));
}

// Many tones at once: a hundred points from 20 Hz to 20 kHz in seconds of the
// card's time from start-up, each on the whole hertz nearest its place on the
// log grid and on the circuit's curve; and point by point the stepped sweep's
// values within the uncertainty both state (the stepped one's frequency
// carried to the tone's by the circuit's curve).
TEST(SweepProgram, AMultitoneSweepTakesSecondsAndAgreesWithTheSteppedOne) {
  TTempDirectory dir;
  const auto run = [&](const std::string& method, const std::string& range) {
    const std::string csv = method + ".csv";
    const TProgramResult r =
        RunProgram(Sweep({"--simulate", "1k||10mH||100nF", "--reference", "1k", "--sweep", range,
                          "--sweep-method", method, "--output", csv, "--log", method + ".log"},
                         dir.Path()),
                   120s);
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Err, "");
    return std::make_pair(r, ReadSweepCsv(fs::path(dir.Path()) / csv));
  };
  const auto [fast, sweep] = run("multitone", "20:20000:100");
  const std::optional<double> seconds = SweepDoneAt(fast.Out);
  ASSERT_TRUE(seconds) << fast.Out;
  EXPECT_LE(*seconds, 20.0) << fast.Out;
  ASSERT_EQ(sweep.Rows.size(), 100u) << fast.Out;
  std::size_t near = 0;
  for (std::size_t i = 0; i < sweep.Rows.size(); ++i) {
    const TRow& row = sweep.Rows[i];
    const double place = 20.0 * std::pow(1000.0, static_cast<double>(i) / 99.0);
    EXPECT_LE(std::abs(row.Frequency - place), std::max(0.5, 1e-3 * place)) << place << " Hz";
    if (std::abs(row.AbsZ / std::abs(ParallelRlc(row.Frequency)) - 1.0) <= 0.02) ++near;
  }
  EXPECT_GE(near, 95u);

  const auto [many, multitone] = run("multitone", "20:20000:20");
  const auto [one, stepped] = run("stepped", "20:20000:20");
  // While the tones play the log says so, and names no one frequency.
  int playing = 0;
  for (const csvtest::TNamedRow& row : csvtest::NamedRows(fs::path(dir.Path()) / "multitone.log")) {
    if (row.at("note") != "multitone sweep") continue;
    ++playing;
    EXPECT_EQ(row.at("frequency"), "");
    EXPECT_EQ(row.at("value"), "");
  }
  EXPECT_GT(playing, 0);
  ASSERT_EQ(multitone.Rows.size(), 20u) << many.Out;
  ASSERT_EQ(stepped.Rows.size(), 20u) << one.Out;
  for (std::size_t i = 0; i < stepped.Rows.size(); ++i) {
    const TRow& m = multitone.Rows[i];
    const TRow& s = stepped.Rows[i];
    const auto z = [](const TRow& row) {
      return std::polar(row.AbsZ, row.Phase * std::numbers::pi / 180.0);
    };
    const Complex carried = z(s) * ParallelRlc(m.Frequency) / ParallelRlc(s.Frequency);
    EXPECT_LE(std::abs(z(m) - carried) / std::abs(z(m)) * 100.0,
              std::hypot(m.Uncertainty, s.Uncertainty))
        << m.Frequency << " Hz against " << s.Frequency << " Hz";
  }
}

// The plot's words: the SVG writes each letter as a character reference.
std::string SvgText(const fs::path& file) {
  std::ifstream in(file);
  const std::string svg{std::istreambuf_iterator<char>(in), {}};
  std::string text;
  for (std::size_t i = 0; i < svg.size(); ++i) {
    const std::size_t end = svg.find(';', i);
    if (svg.compare(i, 3, "&#x") == 0 && end != std::string::npos && end - i <= 6) {
      text += static_cast<char>(std::stoi(svg.substr(i + 3, end - i - 3), nullptr, 16));
      i = end;
    } else {
      text += svg[i];
    }
  }
  return text;
}

// A sweep made without a calibration for its reference says so where its
// points are read: the summary, the CSV's comments and the plot's title; a
// calibrated one says nothing of it. Either way its points carry the whole
// budget, not the noise alone.
TEST(SweepProgram, AnUncalibratedSweepSaysSoEverywhere) {
  const std::string said = "not calibrated: no calibration made with the 10 kohm reference";
  for (const bool calibrated : {false, true}) {
    TTempDirectory dir;
    const std::vector<std::string> arguments = {"--output", "s.csv"};
    std::vector<std::string> ideal = {"--simulate", "1k+100nF", "--sweep", "210:2100:3"};
    ideal.insert(ideal.end(), arguments.begin(), arguments.end());
    const TProgramResult r =
        RunProgram(calibrated ? CalibratedSweep("1k+100nF", "210:2100:3", arguments, dir.Path())
                              : Sweep(ideal, dir.Path()),
                   120s);
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Err, "");
    const bool inSummary = r.Out.find("\n" + said) != std::string::npos;
    EXPECT_EQ(inSummary, !calibrated) << r.Out;
    const TSweepFile sweep = ReadSweepCsv(fs::path(dir.Path()) / "s.csv");
    EXPECT_EQ(sweep.Rows.size(), 3u) << r.Out;
    // The reference's tolerance (0.1 % unless stated) is in every point,
    // however little noise the points' buffers had.
    for (const TRow& row : sweep.Rows) EXPECT_GE(row.Uncertainty, 0.1) << row.Frequency;
    const bool inCsv = std::any_of(sweep.Comments.begin(), sweep.Comments.end(),
                                   [&](const std::string& line) { return line.starts_with(said); });
    EXPECT_EQ(inCsv, !calibrated) << calibrated;
    const std::string plot = SvgText(fs::path(dir.Path()) / "s.svg");
    ASSERT_NE(plot.find("reference 10 kohm"), std::string::npos) << "the title is text";
    EXPECT_EQ(plot.find("reference 10 kohm, not calibrated") != std::string::npos, !calibrated);
  }
}

// A card whose left input sits behind a coupling capacitor (a high-pass at
// 5 Hz), lags 11 us and is 1 % louder: no gain and delay stand for it below
// the through step's 980 Hz. A sweep run while the calibration waits for the
// through wire measures the channels at its own frequencies (40 of them here);
// a later sweep at other frequencies (15) reads the part through that table,
// each point within its stated uncertainty of the circuit.
TEST(SweepProgram, AThroughSweepTakesTheChannelsOutAtEveryFrequency) {
  TTempDirectory dir;
  TProgramLaunch launch =
      Sweep({"--simulate", "1k+100nF", "--output", "s.csv", "--sim-option", "left_corner=5",
             "--sim-option", "skew=11us", "--sim-option", "gain_mismatch=1%"},
            dir.Path(),
            "wait 25\ncalibrate\ndut open\ncalibrate\nwait-for shortcircuit\ndut short\ncalibrate\n"
            "wait-for through\ndut through\nsweep 20:20000:40\nwait-for channels at\ncalibrate\n"
            "wait-for calibration done\ndut 1k+100nF\nwait 5\nsweep 20:20000:15\nwait-for sweep "
            "done\nquit\n");
  // The default card's flaws, not the ideal one's.
  launch.Argv.erase(launch.Argv.begin() + 3, launch.Argv.begin() + 7);
  const TProgramResult r = RunProgram(launch, 120s);
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(r.Err, "");
  EXPECT_NE(r.Out.find("\nthrough sweep: the channels at 40 frequencies go with the calibration"),
            std::string::npos)
      << r.Out;
  EXPECT_FALSE(fs::exists(fs::path(dir.Path()) / "s-2.csv")) << "the through sweep writes no file";
  std::ifstream in(fs::path(dir.Path()) / "Brindavel.cal");
  const std::string file{std::istreambuf_iterator<char>(in), {}};
  EXPECT_NE(file.find("\r\nchannel 20 "), std::string::npos) << file;
  EXPECT_NE(file.find("\r\nchannel 20000 "), std::string::npos) << file;

  const TSweepFile sweep = ReadSweepCsv(fs::path(dir.Path()) / "s.csv");
  ASSERT_EQ(sweep.Rows.size(), 15u) << r.Out;
  for (const TRow& row : sweep.Rows) {
    const Complex z{1000.0, -1.0 / (2 * std::numbers::pi * row.Frequency * 100e-9)};
    const double stated = row.Uncertainty / 100.0;
    EXPECT_LE(std::fabs(row.AbsZ / std::abs(z) - 1.0), stated) << row.Frequency << " Hz";
    EXPECT_LE(
        std::fabs((row.Phase - std::arg(z) * 180 / std::numbers::pi) * std::numbers::pi / 180),
        stated)
        << row.Frequency << " Hz";
    EXPECT_LT(stated, 0.005) << row.Frequency << " Hz";
  }
}

TEST(SweepProgram, StoppedHalfwayKeepsItsPointsAndSaysSo) {
  TTempDirectory dir;
  // The sweep command of standard input, stopped after a few points; the
  // meter goes on measuring until quit.
  const TProgramResult r =
      RunProgram(Sweep({"--simulate", "10mH+10uF+10", "--reference", "100", "--output", "s.csv",
                        "--sweep-method", "stepped"},
                       dir.Path(), "wait 10\nsweep 100:5000:12\nwait 25\nstop\nwait 10\nquit\n"),
                 120s);
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(r.Err, "");
  const TSweepFile sweep = ReadSweepCsv(fs::path(dir.Path()) / "s.csv");
  ASSERT_GT(sweep.Rows.size(), 0u) << r.Out;
  ASSERT_LT(sweep.Rows.size(), 12u) << r.Out;
  const std::string said =
      "sweep interrupted: " + std::to_string(sweep.Rows.size()) + " of 12 points measured";
  EXPECT_NE(r.Out.find(said + "\n"), std::string::npos) << r.Out;
  ASSERT_FALSE(sweep.Comments.empty());
  EXPECT_NE(std::find(sweep.Comments.begin(), sweep.Comments.end(), said), sweep.Comments.end());
  EXPECT_TRUE(fs::exists(fs::path(dir.Path()) / "s.png"));
  const auto shown = r.Out.find("] sweep interrupted ! | ");
  ASSERT_NE(shown, std::string::npos) << "on the display\n" << r.Out;
  EXPECT_NE(r.Out.find("] ", shown + 1), std::string::npos) << "the meter measures on\n" << r.Out;
}

// Design programs read the curve as it is: three numbers a line, a full stop
// as the decimal separator even where the locale writes a comma, and the same
// |Z| and phase as the CSV.
TEST(SweepProgram, TheZmaBesideTheCsvIsItsCurve) {
  TTempDirectory dir;
  TProgramLaunch launch =
      Sweep({"--simulate", "1k+100nF", "--sweep", "100:20000:12", "--output", "s.csv"}, dir.Path());
  launch.Environment.push_back({"LC_ALL", "de_DE.UTF-8"});
  const TProgramResult r = RunProgram(launch, 120s);
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_NE(r.Out.find("\nsweep written to s.csv, s.zma, s.png, s.svg\n"), std::string::npos)
      << r.Out;
  const TSweepFile sweep = ReadSweepCsv(fs::path(dir.Path()) / "s.csv");
  ASSERT_EQ(sweep.Rows.size(), 12u) << r.Out;
  std::ifstream zma(fs::path(dir.Path()) / "s.zma");
  std::vector<TRow> curve;
  for (std::string line; std::getline(zma, line);) {
    ASSERT_EQ(line.find_first_not_of("0123456789.-+e \t"), std::string::npos) << line;
    std::istringstream fields(line);
    fields.imbue(std::locale::classic());
    TRow row{};
    std::string rest;
    ASSERT_TRUE(fields >> row.Frequency >> row.AbsZ >> row.Phase) << line;
    EXPECT_FALSE(fields >> rest) << line;
    curve.push_back(row);
  }
  ASSERT_EQ(curve.size(), sweep.Rows.size());
  for (std::size_t i = 0; i < curve.size(); ++i) {
    EXPECT_EQ(curve[i].Frequency, sweep.Rows[i].Frequency);
    EXPECT_EQ(curve[i].AbsZ, sweep.Rows[i].AbsZ) << curve[i].Frequency << " Hz";
    EXPECT_EQ(curve[i].Phase, sweep.Rows[i].Phase) << curve[i].Frequency << " Hz";
  }
}

// The value of "fit: NAME 100.2 mH ..." in SI units; nothing without the line.
std::optional<double> FittedValue(const std::string& out, const std::string& name) {
  const std::string key = "\nfit: " + name + " ";
  const std::size_t at = out.find(key);
  if (at == std::string::npos) return std::nullopt;
  return NumberWithPrefix(out.substr(at + key.size(), out.find('\n', at + 1) - at - key.size()));
}

// Parts whose values are known, measured and fitted by the whole program: the
// values within a few percent and the resonance within 1 %; auto finds the model.
TEST(SweepProgram, AFitGivesThePartsValues) {
  const struct {
    const char* Part;
    const char* Reference;
    const char* Range;
    const char* Fit;
    const char* Model;                                        // the one the fit says it used
    std::map<std::string, std::pair<double, double>> Values;  // expected, relative tolerance
    bool DefaultCard = false;                                 // calibrated, as a user's
    const char* Method = "multitone";
  } cases[] = {
      {"(100mH+20)||2nF",
       "10k",
       "2000:20000:40",
       "coil",
       "coil",
       {{"L", {0.1, 0.03}}, {"Cp", {2e-9, 0.03}}, {"fsr", {11253.95, 0.01}}}},
      {"(100mH+20)||2nF",
       "10k",
       "2000:20000:40",
       "coil",
       "coil",
       {{"L", {0.1, 0.03}}, {"Cp", {2e-9, 0.03}}, {"fsr", {11253.95, 0.01}}},
       true},
      // An ESL large enough that the self-resonance lies in the card's band.
      {"10uF+1+20uH",
       "10",
       "1000:20000:40",
       "capacitor",
       "capacitor",
       {{"C", {10e-6, 0.03}},
        {"ESR", {1, 0.03}},
        {"ESL", {20e-6, 0.03}},
        {"fsr", {11253.95, 0.01}}}},
      {"1k+100nF",
       "10k",
       "100:20000:30",
       "AUTO",
       "series-rc",
       {{"R", {1000, 0.03}}, {"C", {1e-7, 0.03}}}},
      {"(6+0.5mH)+(30||20mH||200uF)",
       "100",
       "20:2000:40",
       "loudspeaker",
       "loudspeaker",
       {{"Re", {6, 0.01}},
        {"fs", {79.577, 0.01}},
        {"Qms", {3.0, 0.01}},
        {"Qes", {0.6, 0.01}},
        {"Qts", {0.5, 0.01}}}},
      {"(6+0.5mH)+(30||20mH||200uF)",
       "100",
       "20:2000:40",
       "loudspeaker",
       "loudspeaker",
       {{"Re", {6, 0.01}},
        {"fs", {79.577, 0.01}},
        {"Qms", {3.0, 0.01}},
        {"Qes", {0.6, 0.01}},
        {"Qts", {0.5, 0.01}}},
       false,
       "stepped"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Part) + (c.DefaultCard ? " on the default card" : "") + ", " +
                 c.Method);
    TTempDirectory dir;
    const std::vector<std::string> arguments = {"--reference",    c.Reference, "--output",
                                                "f.csv",          "--fit",     c.Fit,
                                                "--sweep-method", c.Method};
    std::vector<std::string> ideal = {"--simulate", c.Part, "--sweep", c.Range};
    ideal.insert(ideal.end(), arguments.begin(), arguments.end());
    const TProgramResult r =
        RunProgram(c.DefaultCard ? CalibratedSweep(c.Part, c.Range, arguments, dir.Path())
                                 : Sweep(ideal, dir.Path()),
                   120s);
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Err, "");
    const std::string model = "\nfit: model " + std::string(c.Model) + ", residual ";
    EXPECT_NE(r.Out.find(model), std::string::npos) << r.Out;
    for (const auto& [name, expected] : c.Values) {
      const std::optional<double> value = FittedValue(r.Out, name);
      ASSERT_TRUE(value) << name << "\n" << r.Out;
      EXPECT_NEAR(*value / expected.first, 1.0, expected.second) << name << " " << *value;
    }
    const TSweepFile sweep = ReadSweepCsv(fs::path(dir.Path()) / "f.csv");
    EXPECT_TRUE(std::any_of(sweep.Comments.begin(), sweep.Comments.end(), [&](const auto& line) {
      return line.starts_with("fit: model " + std::string(c.Model));
    })) << "the CSV carries the fit";
  }
}

// The fit command on the sweep made before it: what --fit would have printed,
// each time with the model asked for; a bad model is refused and the sweep kept.
TEST(SweepProgram, TheFitCommandFitsTheLastSweep) {
  TTempDirectory dir;
  const TProgramResult r = RunProgram(
      Sweep({"--simulate", "1k+100nF", "--output", "s.csv"}, dir.Path(),
            "wait 5\nsweep 100:20000:20\nwait-for sweep done\nfit\nfit parallel-rc\nfit rlc\n"
            "fit series-rc\nquit\n"),
      120s);
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  std::vector<std::string> models;
  for (const std::string& line : Lines(r.Out))
    if (line.starts_with("fit: model ")) models.push_back(line.substr(11, line.find(',') - 11));
  EXPECT_EQ(models, (std::vector<std::string>{"series-rc", "parallel-rc", "series-rc"})) << r.Out;
  const std::optional<double> c = FittedValue(r.Out, "C");
  ASSERT_TRUE(c) << r.Out;
  EXPECT_NEAR(*c / 1e-7, 1.0, 0.03);
  EXPECT_TRUE(r.Err.starts_with("fit needs one of auto, r, c, l, ")) << r.Err;
  EXPECT_EQ(Lines(r.Err).size(), 1u) << r.Err;
}

// A driver swept in free air, then with a mass on its cone or on a closed box:
// the circuit's moving mass grows with the mass (Cmes by (Mms + m) / Mms), or
// its suspension stiffens with the box's air (Lces by Vb / (Vas + Vb)). The
// driver: Bl 10 T m, so Mms 20 g and Cms 0.2 mm/N; Sd 132 cm2, so Vas 4.942 l.
// On the ideal card and on the default one, the free-air values within 1 % and
// the mechanics within 3 % (Mms in grams, Vas in litres, as printed).
TEST(SweepProgram, TheAddedMassAndTheKnownVolumeGiveTheMechanics) {
  constexpr double Vas = 4.941956e-3, Box = 5e-3;
  const std::string boxed =
      "(6+0.5mH)+(30||" + std::to_string(20e-3 * Box / (Vas + Box)) + "H||200uF)";
  const struct {
    const char* Name;
    bool DefaultCard;
    std::string Second;
    std::vector<std::string> Method;
    std::map<std::string, double> Values;
  } cases[] = {
      {"added mass",
       false,
       "(6+0.5mH)+(30||20mH||300uF)",
       {"--added-mass", "10g", "--cone-area", "132cm2"},
       {{"Mms", 20}, {"Cms", 2e-4}, {"Vas", 4.941956}, {"Bl", 10}}},
      {"added mass, default card",
       true,
       "(6+0.5mH)+(30||20mH||300uF)",
       {"--added-mass", "10g", "--cone-diameter", "12.964cm"},
       {{"Mms", 20}, {"Cms", 2e-4}, {"Vas", 4.941956}, {"Bl", 10}}},
      {"known volume",
       false,
       boxed,
       {"--box-volume", "5", "--cone-area", "132cm2"},
       {{"Mms", 20}, {"Cms", 2e-4}, {"Vas", 4.941956}, {"Bl", 10}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempDirectory dir;
    const auto launch = [&](const std::string& part, std::vector<std::string> arguments) {
      arguments.insert(arguments.begin(), {"--reference", "100"});
      if (c.DefaultCard) return CalibratedSweep(part, "20:2000:40", arguments, dir.Path());
      arguments.insert(arguments.begin(), {"--simulate", part});
      arguments.insert(arguments.end(), {"--sweep", "20:2000:40"});
      return Sweep(arguments, dir.Path());
    };
    const TProgramResult free = RunProgram(
        launch("(6+0.5mH)+(30||20mH||200uF)", {"--output", "free.csv", "--fit", "loudspeaker"}),
        120s);
    ASSERT_EQ(free.ExitCode, 0) << free.Err;
    const auto line = [](const std::string& out, const std::string& start) {
      for (const std::string& l : Lines(out))
        if (l.starts_with(start)) return std::vector<std::string>{l};
      return std::vector<std::string>{};
    };
    const std::vector<std::string> speaker = line(free.Out, "loudspeaker: fs ");
    ASSERT_EQ(speaker.size(), 1u) << free.Out;
    EXPECT_TRUE(speaker[0].ends_with(", from the fitted model")) << speaker[0];
    for (const auto& [key, expected] : std::map<std::string, double>{
             {"fs ", 79.5775}, {" Re ", 6}, {" Qms ", 3}, {" Qes ", 0.6}, {" Qts ", 0.5}}) {
      const std::optional<double> value = Figure(speaker, key);
      ASSERT_TRUE(value) << key << speaker[0];
      EXPECT_NEAR(*value / expected, 1.0, 0.01) << key << *value;
    }

    std::vector<std::string> second = {"--output", "second.csv", "--free-air", "free.csv"};
    second.insert(second.end(), c.Method.begin(), c.Method.end());
    const TProgramResult r = RunProgram(launch(c.Second, second), 120s);
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Err, "");
    const std::vector<std::string> mechanics = line(r.Out, "loudspeaker, ");
    ASSERT_EQ(mechanics.size(), 1u) << r.Out;
    for (const auto& [name, expected] : c.Values) {
      const std::optional<double> value = Figure(mechanics, " " + name + " ");
      ASSERT_TRUE(value) << name << " in " << mechanics[0];
      EXPECT_NEAR(*value / expected, 1.0, 0.03) << name << " in " << mechanics[0];
    }
    const TSweepFile csv = ReadSweepCsv(fs::path(dir.Path()) / "second.csv");
    EXPECT_TRUE(std::find(csv.Comments.begin(), csv.Comments.end(), mechanics[0]) !=
                csv.Comments.end())
        << "the CSV carries the mechanics";
  }
}

// Both sweeps in one run: the first is the free-air one, after which the
// meter asks for the mass; the second, the same band, gives the mechanics.
TEST(SweepProgram, BothSweepsOfADriverInOneRun) {
  TTempDirectory dir;
  const TProgramResult r = RunProgram(
      Sweep({"--simulate", "(6+0.5mH)+(30||20mH||200uF)", "--reference", "100", "--sweep",
             "20:2000:40", "--output", "s.csv", "--added-mass", "10g", "--cone-area", "132cm2"},
            dir.Path(),
            "wait-for sweep done\ndut (6+0.5mH)+(30||20mH||300uF)\nsweep\n"
            "wait-for sweep done\nquit\n"),
      120s);
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(r.Err, "");
  const std::string ask =
      "\nfree air measured; now put the 10 g mass on the cone and type sweep for the second "
      "sweep\n";
  ASSERT_NE(r.Out.find(ask), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("sweep 20 Hz to 2 kHz, 40 points, into s-2.csv", r.Out.find(ask)),
            std::string::npos)
      << r.Out;
  std::vector<std::string> mechanics;
  for (const std::string& line : Lines(r.Out))
    if (line.starts_with("loudspeaker, added mass 10 g: ")) mechanics.push_back(line);
  ASSERT_EQ(mechanics.size(), 1u) << r.Out;
  const std::optional<double> vas = Figure(mechanics, " Vas ");
  ASSERT_TRUE(vas) << mechanics[0];
  EXPECT_NEAR(*vas / 4.941956, 1.0, 0.03) << mechanics[0];
}

// The points are kept, but the sweep was not done: the exit code says which
// signal cut it short, as the shell reports a process it ended.
TEST(SweepProgram, AStopSignalKeepsThePointsMeasuredAndExitsWithItsNumber) {
  const struct {
    int Number;
    int Code;
  } cases[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Number);
    TTempDirectory dir;
    // So many points that the signal comes in the middle, even in virtual time.
    TProgram program(Sweep({"--simulate", "1k+100nF", "--sweep", "100:20000:1000", "--output",
                            "c.csv", "--sweep-method", "stepped"},
                           dir.Path()));
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(program.WaitForOutput("point 1 of ", Clock::now() + 60s)) << program.Out();
    program.Signal(c.Number);
    const TProgramResult r = program.Finish(Clock::now() + 60s);
    EXPECT_EQ(r.Signal, 0) << "closed, not killed";
    EXPECT_EQ(r.ExitCode, c.Code) << r.Err;
    const TSweepFile sweep = ReadSweepCsv(fs::path(dir.Path()) / "c.csv");
    ASSERT_GE(sweep.Rows.size(), 1u) << r.Out;
    EXPECT_NE(r.Out.find("sweep interrupted: " + std::to_string(sweep.Rows.size()) + " of "),
              std::string::npos)
        << r.Out;
  }
}

TEST(SweepProgram, RefusalsAreOneLine) {
  const struct {
    std::vector<std::string> Arguments;
    std::string Input, Error;
    int Code;
  } cases[] = {
      {{"--sweep", "100"}, "", "brindavel: --sweep: sweep range must be FROM:TO[:POINTS]", 2},
      {{"--output", "s.txt"}, "", "brindavel: --output: the sweep's file must end in .csv", 2},
      {{"--sweep", "100:1000", "--output", "/nonexistent/s.csv"},
       "",
       "sweep: cannot write /nonexistent/s.csv",
       1},
      {{}, "sweep 100:10\nquit\n", "sweep range must rise: FROM below TO", 0},
      {{}, "stop\nquit\n", "stop: no sweep is running", 0},
      {{}, "fit\nquit\n", "fit: there is no sweep to fit yet", 0},
      {{"--name", ""}, "", "brindavel: --name needs a text of 1 to 60 characters", 2},
      {{"--added-mass", "10g", "--free-air", "missing.csv"},
       "",
       "brindavel: --free-air: cannot read missing.csv",
       2},
      {{"--fit", "rlc"}, "", "brindavel: --fit needs one of auto, r, c, l, ", 2},
      // Too few points for the model: said, and the sweep is written all the same.
      {{"--sweep", "100:200:2", "--fit", "lossy-loudspeaker"},
       "",
       "fit: a fit of the lossy-loudspeaker model needs at least 4 points, the curve has 2",
       0},
  };
  for (const auto& c : cases) {
    TTempDirectory dir;
    std::vector<std::string> arguments = {"--simulate", "1k"};
    arguments.insert(arguments.end(), c.Arguments.begin(), c.Arguments.end());
    const TProgramResult r = RunProgram(Sweep(arguments, dir.Path(), c.Input), 120s);
    EXPECT_EQ(r.ExitCode, c.Code) << c.Error << r.Err;
    EXPECT_TRUE(r.Err.starts_with(c.Error)) << r.Err;
    EXPECT_EQ(Lines(r.Err).size(), 1u) << r.Err;
  }
}

}  // namespace
