// The sweep's table and plot, from a curve computed exactly.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <locale>
#include <numbers>
#include <sstream>
#include <tuple>

#include "../engine/LocaleGuard.h"
#include "sweep/DriverMethod.h"
#include "sweep/SweepCsv.h"
#include "sweep/SweepPlot.h"

namespace {

std::string Slurp(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A loudspeaker model: 6 ohm + 0.5 mH before 30 ohm || 20 mH || 200 uF.
TSweepReport Speaker(int points, bool interrupted = false) {
  TSweepReport report;
  report.Range = {20, 20000, points};
  report.Reference = 100;
  report.Plan = SweepFrequencies(report.Range);
  for (double f : report.Plan) {
    const double w = 2 * std::numbers::pi * f;
    const std::complex<double> z =
        std::complex<double>(6, w * 0.5e-3) +
        1.0 / std::complex<double>(1.0 / 30, w * 200e-6 - 1 / (w * 20e-3));
    report.Points.push_back({f, z, 0.004, 2});
    if (interrupted && report.Points.size() * 2 >= report.Plan.size()) break;
  }
  report.Interrupted = interrupted;
  AnalyseSweep(report);
  return report;
}

std::filesystem::path OutputFolder() {
  // Kept after the run so a person can look at the plots the test made.
  auto folder = std::filesystem::current_path() / "sweep-output";
  std::filesystem::create_directories(folder);
  return folder;
}

TEST(SweepCsv, CommentsThenHeaderThenOneRowPerPointThatReadsBackExactly) {
  const TSweepReport report = Speaker(60);
  std::ostringstream out;
  WriteSweepCsv(out, report);
  std::istringstream in(out.str());
  std::string line;
  std::vector<std::string> comments, rows;
  bool header = false;
  while (std::getline(in, line)) {
    if (line.starts_with("# ")) {
      EXPECT_FALSE(header) << "comments come before the header";
      comments.push_back(line);
    } else if (line == SweepCsvHeader) {
      header = true;
    } else {
      rows.push_back(line);
    }
  }
  ASSERT_TRUE(header);
  ASSERT_EQ(rows.size(), report.Points.size());
  EXPECT_NE(out.str().find("# loudspeaker: fs 79.5"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("Qts 0.5"), std::string::npos);
  // Every row has the header's ten fields; |Z| reads back to the same double.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::vector<std::string> cells;
    std::stringstream row(rows[i]);
    for (std::string cell; std::getline(row, cell, ',');) cells.push_back(cell);
    if (rows[i].back() == ',') cells.emplace_back();
    ASSERT_EQ(cells.size(), 10u) << rows[i];
    EXPECT_EQ(std::strtod(cells[0].c_str(), nullptr), report.Points[i].Frequency);
    EXPECT_EQ(std::strtod(cells[1].c_str(), nullptr), std::abs(report.Points[i].Z));
    // Capacitive or inductive: exactly one of Cp and Lp.
    EXPECT_NE(cells[6].empty(), cells[7].empty()) << rows[i];
  }
}

// Three numbers a line with a point in every locale, the same |Z| and phase as
// the CSV's; a point without a number to give is left out, not written as one
// the reading program cannot parse.
TEST(SweepZma, ThreeNumbersALineThatReadBackExactly) {
  TSweepReport report = Speaker(30);
  report.Points.insert(report.Points.begin() + 3, {321, {NAN, 0.0}, 0.01, 1});
  TLocaleGuard locale;
  for (const char* name : {"C", CommaLocale}) {
    if (!locale.Use(name)) continue;
    std::ostringstream out;
    WriteSweepZma(out, report);
    std::istringstream in(out.str());
    std::size_t i = 0;
    for (std::string line; std::getline(in, line); ++i) {
      if (report.Points[i].Frequency == 321) ++i;
      ASSERT_LT(i, report.Points.size()) << line;
      EXPECT_EQ(line.find(','), std::string::npos) << line;
      const TSweepRow row = SweepRowOf(report.Points[i]);
      std::istringstream fields(line);
      fields.imbue(std::locale::classic());
      double f = 0, absZ = 0, phase = 0;
      ASSERT_TRUE(fields >> f >> absZ >> phase) << line;
      EXPECT_EQ(f, report.Points[i].Frequency);
      EXPECT_EQ(absZ, row.AbsZ) << line;
      EXPECT_EQ(phase, row.PhaseDegrees) << line;
    }
    EXPECT_EQ(i, report.Points.size()) << name;
  }
}

// Each point weighs by its own uncertainty, taken on |Z| for the real and the
// imaginary part; one that claims to be exact cannot outweigh all the others,
// and one without a number is left out.
TEST(SweepFit, PointsWeighByTheirUncertainty) {
  const std::complex<double> z(30, 40);  // |Z| 50
  const struct {
    double Uncertainty;
    std::complex<double> Z;
    double Sigma;  // 0: left out
  } cases[] = {
      {0.004, z, 0.2}, {0.0, z, 50e-5},       {INFINITY, z, 0},
      {NAN, z, 0},     {0.01, {0.0, 0.0}, 0}, {0.01, {NAN, 1.0}, 0},
  };
  for (const auto& c : cases) {
    const std::vector<TFitPoint> points = FitPointsOf({{1000, c.Z, c.Uncertainty, 2}});
    if (c.Sigma == 0) {
      EXPECT_TRUE(points.empty()) << c.Uncertainty << " " << c.Z;
      continue;
    }
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].Frequency, 1000.0);
    EXPECT_EQ(points[0].Z, c.Z);
    EXPECT_DOUBLE_EQ(points[0].Sigma, c.Sigma) << c.Uncertainty;
  }
}

// The fit in the summary and the CSV: the model and how well it holds, then a
// line per value with a prefix a person writes it with and its uncertainty.
TEST(SweepFit, TheSummaryGivesTheModelAndEachValue) {
  TSweepReport report = Speaker(60);
  std::string error;
  ASSERT_TRUE(FitSweep(report, {false, TCircuitModel::cmLoudspeaker}, error)) << error;
  std::ostringstream out;
  WriteSweepCsv(out, report);
  const std::string csv = out.str();
  for (const char* line :
       {"# fit: model loudspeaker, residual ", "# fit: Re 6 ohm \u00b1", "# fit: Le 500 uH \u00b1",
        "# fit: Lces 20 mH \u00b1", "# fit: Cmes 200 uF \u00b1", "# fit: fs 79.58 Hz \u00b1",
        "# fit: Qts 0.5 \u00b1"})
    EXPECT_NE(csv.find(line), std::string::npos) << line << "\n" << csv;

  TSweepReport few = Speaker(60);
  few.Points.resize(2);
  EXPECT_FALSE(FitSweep(few, {false, TCircuitModel::cmLossyLoudspeaker}, error));
  EXPECT_NE(error.find("needs at least 4 points"), std::string::npos) << error;
  EXPECT_FALSE(few.Fit);
}

// A fit adds the model's |Z| and phase to every row, which on an exact curve
// are the points' own; the columns before them stay as they are.
TEST(SweepFit, TheCsvGainsTheModelsColumns) {
  TSweepReport report = Speaker(30);
  std::string error;
  ASSERT_TRUE(FitSweep(report, {false, TCircuitModel::cmLoudspeaker}, error)) << error;
  std::ostringstream out;
  WriteSweepCsv(out, report);
  std::istringstream in(out.str());
  std::string line;
  while (std::getline(in, line) && line.starts_with("# ")) {
  }
  EXPECT_EQ(line, std::string(SweepCsvHeader) + ",model_abs_Z_ohm,model_phase_deg");
  std::size_t rows = 0;
  for (; std::getline(in, line); ++rows) {
    std::vector<std::string> cells;
    std::stringstream row(line);
    for (std::string cell; std::getline(row, cell, ',');) cells.push_back(cell);
    ASSERT_EQ(cells.size(), 12u) << line;
    EXPECT_NEAR(std::stod(cells[10]) / std::stod(cells[1]), 1.0, 1e-9) << line;
    EXPECT_NEAR(std::stod(cells[11]), std::stod(cells[2]), 1e-6) << line;
  }
  EXPECT_EQ(rows, report.Points.size());
}

// On a clean curve the three points and the fitted model agree within 1 %;
// a loudspeaker model that holds gives the values, any other leaves them be.
TEST(SweepFit, AHoldingLoudspeakerFitGivesTheLoudspeakersValues) {
  const TSweepReport threePoints = Speaker(60);
  ASSERT_TRUE(threePoints.Loudspeaker);
  TSweepReport fitted = Speaker(60);
  std::string error;
  ASSERT_TRUE(FitSweep(fitted, {false, TCircuitModel::cmLoudspeaker}, error)) << error;
  ASSERT_TRUE(fitted.LoudspeakerFitted);
  const TLoudspeaker &a = *threePoints.Loudspeaker, &b = *fitted.Loudspeaker;
  for (const auto& [name, three, fit, exact] : {std::tuple{"Re", a.Re, b.Re, 6.0},
                                                {"Fs", a.Fs, b.Fs, 79.577},
                                                {"Zmax", a.Zmax, b.Zmax, 36.0},
                                                {"Qms", a.Qms, b.Qms, 3.0},
                                                {"Qes", a.Qes, b.Qes, 0.6},
                                                {"Qts", a.Qts, b.Qts, 0.5}}) {
    EXPECT_NEAR(three / fit, 1.0, 0.01) << name;
    EXPECT_NEAR(fit / exact, 1.0, 1e-4) << name;
  }
  EXPECT_NEAR(b.Le, 0.5e-3, 1e-9);
  const std::vector<std::string> summary = SweepSummary(fitted);
  EXPECT_TRUE(std::any_of(summary.begin(), summary.end(), [](const std::string& line) {
    return line.starts_with("loudspeaker: fs 79.58 Hz, Re 6 ohm, Zmax 36 ohm, Le 500 uH") &&
           line.ends_with(", from the fitted model");
  }));

  TSweepReport other = Speaker(60);
  ASSERT_TRUE(FitSweep(other, {false, TCircuitModel::cmSeriesRLC}, error)) << error;
  EXPECT_FALSE(other.LoudspeakerFitted);
  EXPECT_EQ(other.Loudspeaker->Fs, a.Fs);
}

// The free-air sweep is read back from the CSV the meter wrote, by its
// header's names; a file that is not one is refused in one line.
TEST(SweepCsv, ReadsBackThePointsItWrote) {
  TSweepReport report = Speaker(30);
  report.Points[4].Uncertainty = 0.25;
  std::string error;
  ASSERT_TRUE(FitSweep(report, {false, TCircuitModel::cmLoudspeaker}, error)) << error;
  std::stringstream csv;
  WriteSweepCsv(csv, report);
  const auto points = ReadSweepCsvPoints(csv, error);
  ASSERT_TRUE(points) << error;
  ASSERT_EQ(points->size(), report.Points.size());
  for (std::size_t i = 0; i < points->size(); ++i) {
    const TSweepPoint &read = (*points)[i], &written = report.Points[i];
    EXPECT_EQ(read.Frequency, written.Frequency);
    EXPECT_NEAR(std::abs(read.Z - written.Z) / std::abs(written.Z), 0.0, 1e-12) << read.Frequency;
    EXPECT_NEAR(read.Uncertainty, written.Uncertainty, 1e-15) << read.Frequency;
  }

  const struct {
    const char* Text;
    const char* Error;
  } refused[] = {
      {"", "not a sweep's CSV"},
      {"# a comment\nfrequency,Z\n1000,5\n", "not a sweep's CSV"},
      {"abs_Z_ohm,phase_deg,frequency_Hz,uncertainty_percent\n", "the file holds no point"},
      {"frequency_Hz,abs_Z_ohm,phase_deg,uncertainty_percent\n100,5,0,1\n100,5,x,1\n",
       "row 2 is not a sweep's point"},
      {"frequency_Hz,abs_Z_ohm,phase_deg,uncertainty_percent\n-100,5,0,1\n",
       "row 1 is not a sweep's point"},
  };
  for (const auto& c : refused) {
    std::istringstream in(c.Text);
    EXPECT_FALSE(ReadSweepCsvPoints(in, error)) << c.Text;
    EXPECT_TRUE(error.starts_with(c.Error)) << error;
  }
}

TEST(SweepCsv, AnInterruptedSweepSaysSoAndKeepsItsPoints) {
  const TSweepReport report = Speaker(60, true);
  std::ostringstream out;
  WriteSweepCsv(out, report);
  EXPECT_NE(out.str().find("# sweep interrupted: " + std::to_string(report.Points.size()) + " of " +
                           std::to_string(report.Plan.size()) + " points measured"),
            std::string::npos)
      << out.str();
}

TEST(SweepPlot, WritesPngAndSvgWithLabelledAxesAndTheResonance) {
  const TSweepReport report = Speaker(60);
  const auto folder = OutputFolder();
  std::string error;
  ASSERT_TRUE(PlotSweep(report, (folder / "loudspeaker.png").string(), error)) << error;
  ASSERT_TRUE(PlotSweep(report, (folder / "loudspeaker.svg").string(), error)) << error;
  const std::string png = Slurp(folder / "loudspeaker.png");
  ASSERT_GT(png.size(), 1000u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  const std::string svg = Slurp(folder / "loudspeaker.svg");
  EXPECT_NE(svg.find("<svg"), std::string::npos);
}

// A dead short reads as noise around 0: points of no certainty at all, which
// are drawn as they are rather than breaking the plot.
TEST(SweepPlot, PointsWithoutACertaintyStillDraw) {
  TSweepReport report = Speaker(10);
  report.Points[3].Uncertainty = INFINITY;
  report.Points[4].Z = {1e-9, -1e-9};
  report.Points[4].Uncertainty = 1e4;
  AnalyseSweep(report);
  const auto folder = OutputFolder();
  std::string error;
  ASSERT_TRUE(PlotSweep(report, (folder / "uncertain.png").string(), error)) << error;
  EXPECT_GT(Slurp(folder / "uncertain.png").size(), 1000u);
}

// A sweep of one point (a narrow range, one stopped early) has no band to
// fill: the plot is drawn without one, and the library has nothing to say.
TEST(SweepPlot, OnePointDrawsWithoutAWord) {
  const TSweepReport report = Speaker(1);
  const auto folder = OutputFolder();
  for (const char* name : {"one.png", "one.svg"}) {
    SCOPED_TRACE(name);
    std::string error;
    testing::internal::CaptureStderr();
    const bool plotted = PlotSweep(report, (folder / name).string(), error);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(plotted) << error;
    EXPECT_GT(Slurp(folder / name).size(), 1000u);
  }
}

// The texts of an SVG as a viewer shows them: one string a <text> element,
// character references read.
std::vector<std::string> SvgTexts(const std::string& svg) {
  std::vector<std::string> texts;
  for (std::size_t at = svg.find("<text"); at != std::string::npos; at = svg.find("<text", at)) {
    const std::size_t end = svg.find("</text>", at);
    std::string text;
    bool inTag = false;
    for (std::size_t i = svg.find('>', at) + 1; i < end; ++i) {
      if (svg[i] == '<' || svg[i] == '>') {
        inTag = svg[i] == '<';
        continue;
      }
      if (inTag) continue;
      if (svg.compare(i, 3, "&#x") == 0) {
        const std::size_t semicolon = svg.find(';', i);
        const unsigned long code = std::stoul(svg.substr(i + 3, semicolon - i - 3), nullptr, 16);
        if (code < 0x80)
          text += static_cast<char>(code);
        else if (code < 0x800) {
          text += static_cast<char>(0xC0 | (code >> 6));
          text += static_cast<char>(0x80 | (code & 0x3F));
        } else {
          text += static_cast<char>(0xE0 | (code >> 12));
          text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
          text += static_cast<char>(0x80 | (code & 0x3F));
        }
        i = semicolon;
      } else {
        text += svg[i];
      }
    }
    texts.push_back(text);
    at = end;
  }
  return texts;
}

// What a person reads off the plot is text in the SVG, found by a search:
// the title with the part and the date, every resonance's label at any number
// of points, |Z| labels at 2 and 5 where the curve spans little, and the fit's
// model with its values.
TEST(SweepPlot, TheSvgSaysInWordsWhatThePlotShows) {
  const struct {
    int Points;
    bool Fit;
    std::vector<std::string> Texts;
  } cases[] = {
      {12,
       false,
       {"speaker, 2026-12-18 05:00, reference 100 ohm", "max 81.58 Hz", "min 509.6 Hz", "10", "20",
        "50", "1k", "10k"}},
      {60, false, {"max 79.67 Hz", "min 508.9 Hz"}},
      {60,
       true,
       {"fitted: loudspeaker", "fs 79.58 Hz \u00b1", "Cmes 200 uF \u00b1", "Qts 0.5 \u00b1",
        "residual "}},
  };
  const auto folder = OutputFolder();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Points) + (c.Fit ? " points, fitted" : " points"));
    TSweepReport report = Speaker(c.Points);
    report.Name = "speaker";
    report.Date = "2026-12-18 05:00";
    std::string error;
    if (c.Fit) {
      ASSERT_TRUE(FitSweep(report, {false, TCircuitModel::cmLoudspeaker}, error)) << error;
    }
    const std::string name = "texts-" + std::to_string(c.Points) + (c.Fit ? "-fit" : "");
    ASSERT_TRUE(PlotSweep(report, (folder / (name + ".svg")).string(), error)) << error;
    ASSERT_TRUE(PlotSweep(report, (folder / (name + ".png")).string(), error)) << error;
    const std::vector<std::string> texts = SvgTexts(Slurp(folder / (name + ".svg")));
    std::string all;
    for (const std::string& text : texts) all += text + "\n";
    for (const std::string& expected : c.Texts)
      EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                              [&](const std::string& t) { return t.starts_with(expected); }))
          << expected << " in\n"
          << all;
  }
}

TEST(SweepPlot, RefusesWhatItCannotWrite) {
  const TSweepReport report = Speaker(20);
  std::string error;
  EXPECT_FALSE(PlotSweep(report, "plot.gif", error));
  EXPECT_NE(error.find(".png or .svg"), std::string::npos);
  EXPECT_FALSE(PlotSweep(report, "/nonexistent-folder/plot.png", error));
  EXPECT_NE(error.find("cannot write"), std::string::npos);
  EXPECT_FALSE(PlotSweep(TSweepReport{}, "empty.png", error));
}

// The summary's numbers as programs read the file's comments: the general
// format of C with a point in every locale ("reference 10000 ohm").
TEST(SweepCsv, SummaryNumbersAreTheGeneralFormatWithAPoint) {
  const struct {
    double Value;
    int Digits;
    const char* Text;
  } cases[] = {
      {10000, 6, "10000"},  {20000, 6, "20000"}, {1234567, 6, "1.23457e+06"},
      {2.71828, 3, "2.72"}, {1e-5, 3, "1e-05"},  {0.5, 4, "0.5"},
  };
  TLocaleGuard locale;
  for (const char* name : {"C", CommaLocale}) {
    if (!locale.Use(name)) continue;
    for (const auto& c : cases) EXPECT_EQ(Rounded(c.Value, c.Digits), c.Text) << name;
  }
}

}  // namespace
