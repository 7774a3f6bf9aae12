#include "sweep/SweepCsv.h"

#include <charconv>
#include <cmath>

#include "units/SiText.h"

void AnalyseSweep(TSweepReport& report) {
  report.Resonances = FindResonances(report.Points);
  report.Loudspeaker = LoudspeakerParameters(report.Points);
}

namespace {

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
  return lines;
}

void WriteSweepCsv(std::ostream& out, const TSweepReport& report) {
  for (const auto& line : SweepSummary(report)) out << "# " << line << '\n';
  out << SweepCsvHeader << '\n';
  for (const auto& p : report.Points) {
    const TSweepRow row = SweepRowOf(p);
    out << p.Frequency << ',' << Cell(row.AbsZ) << ',' << Cell(row.PhaseDegrees) << ','
        << Cell(row.Rs) << ',' << Cell(row.Xs) << ',' << Cell(row.Rp) << ','
        << (row.Cp > 0 ? Cell(row.Cp) : "") << ',' << (row.Lp > 0 ? Cell(row.Lp) : "") << ','
        << Cell(p.Uncertainty * 100.0) << ',' << p.Buffers << '\n';
  }
}

void WriteSweepZma(std::ostream& out, const TSweepReport& report) {
  for (const auto& p : report.Points) {
    const TSweepRow row = SweepRowOf(p);
    // A line the reader cannot parse would cost the whole file.
    if (!std::isfinite(row.AbsZ) || !std::isfinite(row.PhaseDegrees)) continue;
    out << std::to_string(p.Frequency) << ' ' << Cell(row.AbsZ) << ' ' << Cell(row.PhaseDegrees)
        << '\n';
  }
}
