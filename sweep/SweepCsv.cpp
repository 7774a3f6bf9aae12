#include "sweep/SweepCsv.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include "units/SiText.h"

void AnalyseSweep(TSweepReport& report) {
  report.Resonances = FindResonances(report.Points);
  report.Loudspeaker = LoudspeakerParameters(report.Points);
}

std::vector<TFitPoint> FitPointsOf(const std::vector<TSweepPoint>& points) {
  // A reading is never known better than the card's 16 bits allow; a point that
  // says it is exact would otherwise outweigh all the others.
  constexpr double Finest = 1e-5;
  std::vector<TFitPoint> fitted;
  for (const TSweepPoint& p : points) {
    const double absZ = std::abs(p.Z);
    if (!std::isfinite(p.Uncertainty) || !std::isfinite(absZ) || absZ == 0.0) continue;
    fitted.push_back(
        {static_cast<double>(p.Frequency), p.Z, std::max(p.Uncertainty, Finest) * absZ});
  }
  return fitted;
}

bool FitSweep(TSweepReport& report, const TFitChoice& choice, std::string& error) {
  report.Fit = FitChosen(choice, FitPointsOf(report.Points), error);
  return report.Fit.has_value();
}

namespace {

// "100.2 mH": a prefix that keeps the number between 1 and 1000, as a person
// writes a part's value.
std::string WithPrefix(double v, std::string_view unit) {
  if (unit.empty() || !std::isfinite(v) || v == 0.0)
    return Rounded(v, 4) + (unit.empty() ? "" : " ") + std::string(unit);
  static constexpr std::pair<double, const char*> Prefixes[] = {
      {1e9, "G"},  {1e6, "M"},  {1e3, "k"},  {1.0, ""},
      {1e-3, "m"}, {1e-6, "u"}, {1e-9, "n"}, {1e-12, "p"}};
  for (const auto& [scale, prefix] : Prefixes)
    if (std::abs(v) >= scale * 0.99995)
      return Rounded(v / scale, 4) + " " + prefix + std::string(unit);
  return Rounded(v, 4) + " " + std::string(unit);
}

// "L 100.2 mH \u00b10.15 %": the relative uncertainty says at a glance how far
// the value can be trusted.
std::string FitValueText(const TFitValue& v) {
  std::string text = "fit: " + std::string(v.Name) + " " + WithPrefix(v.Value, v.Unit);
  if (!std::isfinite(v.Uncertainty)) return text + ", not determined by the curve";
  return text + " \u00b1" + Rounded(std::abs(v.Uncertainty / v.Value) * 100.0, 2) + " %";
}

// Shortest text that reads back as the same double; empty where there is no
// number to give (an infinite Rp of a lossless part, a value that does not apply).
std::string Cell(double v) {
  if (!std::isfinite(v)) return {};
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, v);
  return {text, result.ptr};
}

}  // namespace

std::string Rounded(double v, int digits) { return SignificantText(v, digits); }

std::vector<std::string> SweepSummary(const TSweepReport& report) {
  std::vector<std::string> lines;
  lines.push_back("sweep " + Rounded(report.Range.From, 6) + " Hz to " +
                  Rounded(report.Range.To, 6) + " Hz, " + std::to_string(report.Points.size()) +
                  " of " + std::to_string(report.Plan.size()) + " points, reference " +
                  Rounded(report.Reference, 6) + " ohm");
  if (report.Interrupted)
    lines.push_back("sweep interrupted: " + std::to_string(report.Points.size()) + " of " +
                    std::to_string(report.Plan.size()) + " points measured");
  for (const auto& r : report.Resonances)
    lines.push_back(std::string("resonance ") + (r.Maximum ? "(|Z| maximum)" : "(|Z| minimum)") +
                    " at " + Rounded(r.Frequency, 4) + " Hz, |Z| " + Rounded(r.AbsZ, 4) + " ohm");
  if (const auto& s = report.Loudspeaker)
    lines.push_back("loudspeaker: fs " + Rounded(s->Fs, 4) + " Hz, Re " + Rounded(s->Re, 4) +
                    " ohm, Zmax " + Rounded(s->Zmax, 4) + " ohm, Le " + Rounded(s->Le * 1e3, 3) +
                    " mH, Qms " + Rounded(s->Qms, 3) + ", Qes " + Rounded(s->Qes, 3) + ", Qts " +
                    Rounded(s->Qts, 3));
  if (const auto& f = report.Fit) {
    lines.push_back("fit: model " + std::string(CircuitModelName(f->Model)) + ", residual " +
                    Rounded(f->RelativeResidual * 100.0, 3) + " %, chi-square " +
                    Rounded(f->ReducedChiSquare, 3) + " per degree of freedom: " +
                    (!f->Converged ? "the fit did not converge"
                     : f->Holds    ? "the model holds within the uncertainties"
                                   : "more than the uncertainties allow"));
    for (const auto* values : {&f->Elements, &f->Derived})
      for (const TFitValue& v : *values) lines.push_back(FitValueText(v));
  }
  return lines;
}

void WriteSweepCsv(std::ostream& out, const TSweepReport& report) {
  for (const auto& line : SweepSummary(report)) out << "# " << line << '\n';
  out << SweepCsvHeader << '\n';
  for (const auto& p : report.Points) {
    const TSweepRow row = SweepRowOf(p);
    out << SweepFrequencyText(p.Frequency) << ',' << Cell(row.AbsZ) << ',' << Cell(row.PhaseDegrees)
        << ',' << Cell(row.Rs) << ',' << Cell(row.Xs) << ',' << Cell(row.Rp) << ','
        << (row.Cp > 0 ? Cell(row.Cp) : "") << ',' << (row.Lp > 0 ? Cell(row.Lp) : "") << ','
        << Cell(p.Uncertainty * 100.0) << ',' << p.Buffers << '\n';
  }
}

void WriteSweepZma(std::ostream& out, const TSweepReport& report) {
  for (const auto& p : report.Points) {
    const TSweepRow row = SweepRowOf(p);
    // A line the reader cannot parse would cost the whole file.
    if (!std::isfinite(row.AbsZ) || !std::isfinite(row.PhaseDegrees)) continue;
    out << SweepFrequencyText(p.Frequency) << ' ' << Cell(row.AbsZ) << ' ' << Cell(row.PhaseDegrees)
        << '\n';
  }
}
