// The fits against a least-squares fit made outside the program: scipy reads the
// same CSV, fits the same model from its own start and must land on the same
// values and uncertainties.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <sstream>

#include "FitCurves.h"
#include "sweep/DriverMethod.h"
#include "sweep/SweepCsv.h"

namespace {

using enum TCircuitModel;

std::string Cell(double v) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, v);
  return {text, result.ptr};
}

double Read(std::string_view text) {
  double v = std::nan("");
  std::from_chars(text.data(), text.data() + text.size(), v);
  return v;
}

// The sweep's own columns, so the script reads a sweep's CSV as well.
std::string CsvOf(const std::vector<TFitPoint>& points) {
  std::string csv =
      "# made by the fit cross-check\nfrequency_Hz,abs_Z_ohm,phase_deg,uncertainty_percent\n";
  for (const TFitPoint& p : points)
    csv += Cell(p.Frequency) + ',' + Cell(std::abs(p.Z)) + ',' +
           Cell(std::arg(p.Z) * 180.0 / std::numbers::pi) + ',' +
           Cell(100.0 * p.Sigma / std::abs(p.Z)) + '\n';
  return csv;
}

// The points as the CSV holds them, for the program's fit of the same numbers.
std::vector<TFitPoint> PointsOf(const std::string& csv) {
  std::vector<TFitPoint> points;
  std::istringstream in(csv);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#' || line.starts_with("frequency")) continue;
    std::vector<double> cells;
    for (std::size_t from = 0; from <= line.size();) {
      const std::size_t to = std::min(line.find(',', from), line.size());
      cells.push_back(Read(std::string_view(line).substr(from, to - from)));
      from = to + 1;
    }
    const double absZ = cells[1];
    points.push_back(
        {cells[0], std::polar(absZ, cells[2] * std::numbers::pi / 180.0), absZ * cells[3] / 100.0});
  }
  return points;
}

struct TScipyFit {
  int Status = -1;
  std::string Output;
  std::map<std::string, std::pair<double, double>> Elements;  // value, sigma
  double ReducedChiSquare = std::nan("");
};

TScipyFit RunScript(const std::string& python, const std::string& arguments) {
  TScipyFit out;
  const std::string command = python + " '" FIT_CHECK_SCRIPT "' " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  std::string text;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
  const int status = pclose(pipe);
  out.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  out.Output = text;
  std::istringstream lines(text);
  std::string name, value, sigma;
  while (lines >> name >> value) {
    if (name == "chi2r") {
      out.ReducedChiSquare = Read(value);
      continue;
    }
    lines >> sigma;
    out.Elements[name] = {Read(value), Read(sigma)};
  }
  return out;
}

// The package's interpreter first: another python3 may come first on the
// path. The shell answers 127 for a missing interpreter, the script 77 for a
// missing scipy; both are a machine the test script did not set up.
TScipyFit Scipy(const std::string& arguments) {
  TScipyFit theirs;
  for (const char* python : {"/usr/bin/python3", "python3"}) {
    theirs = RunScript(python, arguments);
    if (theirs.Status != 77 && theirs.Status != 127) break;
  }
  if (theirs.Status == 77 || theirs.Status == 127)
    ADD_FAILURE() << "python3 with scipy is missing: run tools/install-deps test. "
                  << theirs.Output;
  return theirs;
}

void ExpectTheSame(const TModelFit& ours, TScipyFit& theirs) {
  for (const TFitValue& e : ours.Elements) {
    const std::string element(e.Name);
    ASSERT_TRUE(theirs.Elements.contains(element)) << element;
    const auto [value, sigma] = theirs.Elements[element];
    EXPECT_NEAR(e.Value, value, e.Uncertainty) << element;
    // Both reach the same minimum: far closer than a sigma.
    EXPECT_NEAR(e.Value, value, 1e-3 * e.Uncertainty) << element;
    EXPECT_NEAR(e.Uncertainty, sigma, 0.01 * sigma) << element;
  }
  EXPECT_NEAR(ours.ReducedChiSquare, theirs.ReducedChiSquare, 1e-6 * theirs.ReducedChiSquare);
}

struct TCrossCase {
  TCircuitModel Model;
  std::vector<double> Values;
  TCurveShape Shape;
  std::vector<double> Start;  // scipy's start, as factors of the true values
};

TEST(ScipyCrossCheck, SameCsvSameValuesWithinTheirUncertainties) {
  const std::vector<TCrossCase> cases{
      {cmLoudspeaker, Speaker, {.Seed = 41}, {1.25, 0.75, 1.25, 0.75, 1.25}},
      // The coil's resonance is a few hertz wide: a start that misses it by more
      // leaves any local solver on a side slope, so L and Cp are off together
      // with their product kept.
      {cmCoil, {100e-3, 20.0, 2e-9}, {.Seed = 42}, {1.25, 0.75, 0.8}},
      {cmCapacitor,
       {4700e-6, 0.02, 40e-9},
       {.To = 40000, .Uncertainty = 0.01, .Seed = 43},
       {1.25, 0.75, 1.25}},
      {cmLossyLoudspeaker,
       {6.0, 1e-3, 20.0, 30.0, 20e-3, 200e-6},
       {.Seed = 44},
       {1.25, 0.75, 1.25, 0.75, 1.25, 0.75}},
  };
  const auto folder = std::filesystem::current_path() / "fit-check";
  std::filesystem::create_directories(folder);
  for (const TCrossCase& c : cases) {
    const std::string name(CircuitModelName(c.Model));
    SCOPED_TRACE(name);
    const std::string csv = CsvOf(ModelCurve(c.Model, c.Values, c.Shape));
    const auto file = folder / (name + ".csv");
    std::ofstream(file) << csv;

    std::string arguments = name + " '" + file.string() + "'";
    const auto elements = ModelElements(c.Model);
    for (std::size_t i = 0; i < elements.size(); ++i)
      arguments += " " + std::string(elements[i].Name) + "=" + Cell(c.Values[i] * c.Start[i]);
    TScipyFit theirs = Scipy(arguments);
    ASSERT_EQ(theirs.Status, 0) << theirs.Output;

    std::string error;
    const auto ours = FitModel(c.Model, PointsOf(csv), error);
    ASSERT_TRUE(ours) << error;
    ExpectTheSame(*ours, theirs);
  }
}

// The CSV as a sweep writes it, with the fitted model's columns and the
// summary's comments, read by scipy by its header as a user's script would;
// the program's fit is of the points it reads back from the same file.
TEST(ScipyCrossCheck, TheSweepsOwnCsvFitsTheSame) {
  TSweepReport report;
  for (const TFitPoint& p : ModelCurve(cmLoudspeaker, Speaker, {.Points = 60, .Seed = 45}))
    report.Points.push_back({p.Frequency, p.Z, p.Sigma / std::abs(p.Z), 1});
  std::string error;
  ASSERT_TRUE(FitSweep(report, {false, cmLoudspeaker}, error)) << error;
  std::ostringstream csv;
  WriteSweepCsv(csv, report);
  const auto folder = std::filesystem::current_path() / "fit-check";
  std::filesystem::create_directories(folder);
  const auto file = folder / "sweep.csv";
  std::ofstream(file) << csv.str();

  std::string arguments = "loudspeaker '" + file.string() + "'";
  const auto elements = ModelElements(cmLoudspeaker);
  for (std::size_t i = 0; i < elements.size(); ++i)
    arguments += " " + std::string(elements[i].Name) + "=" + Cell(Speaker[i] * (i % 2 ? 0.8 : 1.2));
  TScipyFit theirs = Scipy(arguments);
  ASSERT_EQ(theirs.Status, 0) << theirs.Output;
  std::istringstream in(csv.str());
  const auto points = ReadSweepCsvPoints(in, error);
  ASSERT_TRUE(points) << error;
  const auto ours = FitModel(cmLoudspeaker, FitPointsOf(*points), error);
  ASSERT_TRUE(ours) << error;
  ExpectTheSame(*ours, theirs);
}

}  // namespace
