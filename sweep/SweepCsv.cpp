/*
 * Derives findings from a sweep's measured points and turns the report into text for people,
 * spreadsheets and design programs. AnalyseSweep and then, when a model is wanted, FitSweep fill
 * in the report in place; everything after them only reads it. SweepSummary builds the lines for a
 * person, and WriteSweepCsv puts those same lines above its table. Numbers take two forms: data
 * cells carry the full precision of the double, while summary lines are rounded and given an SI
 * prefix.
 */
#include "sweep/SweepCsv.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <numbers>
#include <utility>

#include "units/SiText.h"

// Call this before FitSweep, not after: it assigns Loudspeaker whatever was there, so a later call
// would put the three points' values back while LoudspeakerFitted still said they came from the
// fit.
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
    // The uncertainty is relative to |Z|, so a point with |Z| of zero would get an uncertainty of
    // 0 ohm and with it a boundless weight.
    if (!std::isfinite(p.Uncertainty) || !std::isfinite(absZ) || absZ == 0.0) continue;
    // The fit takes the uncertainty in ohms: 0.001 at 200 ohm becomes 0.2 ohm, and a claimed 0 at
    // 200 ohm is raised to 1e-5 and becomes 0.002 ohm.
    fitted.push_back(
        {static_cast<double>(p.Frequency), p.Z, std::max(p.Uncertainty, Finest) * absZ});
  }
  return fitted;
}

bool FitSweep(TSweepReport& report, const TFitChoice& choice, std::string& error) {
  // The fit stays in the report even when it did not converge or does not hold, and the function
  // still returns true; the summary says which it was. False means only that no fit could be made.
  report.Fit = FitChosen(choice, FitPointsOf(report.Points), error);
  if (!report.Fit) return false;
  const std::optional<TDriverCurve> driver = DriverCurveOf(*report.Fit);
  const std::optional<TFitValue> res = report.Fit->Find("Res");
  // All four conditions must be met, otherwise the values AnalyseSweep found stay in place: the
  // model describes a driver, has a Res element, converged, and holds within the uncertainties.
  if (driver && res && report.Fit->Converged && report.Fit->Holds) {
    // At resonance the model's peak is the series and the parallel resistance together: Re 6 ohm
    // and Res 30 ohm give Zmax 36 ohm.
    report.Loudspeaker = TLoudspeaker{.Re = driver->Re.Value,
                                      .Le = driver->Le.Value,
                                      .Fs = driver->Fs.Value,
                                      .Zmax = driver->Re.Value + res->Value,
                                      .Qms = driver->Qms.Value,
                                      .Qes = driver->Qes.Value,
                                      .Qts = driver->Qts.Value};
    report.LoudspeakerFitted = true;
  }
  return true;
}

namespace {

// Shortest text that reads back as the same double; empty where there is no
// number to give (an infinite Rp of a lossless part, a value that does not apply).
std::string Cell(double v) {
  if (!std::isfinite(v)) return {};
  // The shortest form of a double needs at most 24 characters, so the conversion cannot run out of
  // room. to_chars writes no terminating zero, hence the string built from the two pointers.
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, v);
  return {text, result.ptr};
}

}  // namespace

std::string Rounded(double v, int digits) { return SignificantText(v, digits); }

std::string FitValueText(const TFitValue& v) {
  std::string text = std::string(v.Name) + " " + PeopleText(v.Value, v.Unit);
  // An infinite or NaN uncertainty means the curve does not pin this value down; the value is
  // still shown, with words in place of a percentage.
  if (!std::isfinite(v.Uncertainty)) return text + ", not determined by the curve";
  // The relative uncertainty says at a glance how far the value can be trusted.
  return text + " \u00b1" + Rounded(std::abs(v.Uncertainty / v.Value) * 100.0, 2) + " %";
}

std::string PeopleText(double v, std::string_view unit, int digits) {
  static constexpr TSiRange Ranges[] = {
      {1e9, SiAbove, 1, 1e9, 0, "G"}, {1e6, 1e9, 1, 1e6, 0, "M"},    {1e3, 1e6, 1, 1e3, 0, "k"},
      {1.0, 1e3, 1, 1, 0, ""},        {1e-3, 1.0, 1e3, 1, 0, "m"},   {1e-6, 1e-3, 1e6, 1, 0, "u"},
      {1e-9, 1e-6, 1e9, 1, 0, "n"},   {1e-12, 1e-9, 1e12, 1, 0, "p"}};
  // The table is constant but the digits are the caller's choice, so each call fills in its own
  // copy.
  std::array<TSiRange, std::size(Ranges)> ranges{};
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    ranges[i] = Ranges[i];
    ranges[i].Digits = digits;
  }
  // A ratio (a Q) is written plain: "0.5", not "500 m".
  if (unit.empty()) return Rounded(v, digits);
  // Zero and non-finite values fit no prefix range, so they get the bare unit.
  if (!std::isfinite(v) || v == 0.0) return Rounded(v, digits) + " " + std::string(unit);
  // Rounded first, so that 999.96 Hz at four digits is "1 kHz", not "1000 Hz".
  const double size = std::strtod(Rounded(std::abs(v), digits).c_str(), nullptr);
  // The ranges cover positive sizes only; the sign is taken off before the lookup and put back in
  // front of the result.
  const std::string number =
      SiText(size, {.Ranges = ranges, .OtherDigits = digits, .Gap = " ", .Unit = unit}).Str();
  return (v < 0 ? "-" : "") + number;
}

std::vector<std::string> SweepSummary(const TSweepReport& report) {
  std::vector<std::string> lines;
  lines.push_back("sweep " + PeopleText(report.Range.From, "Hz", 6) + " to " +
                  PeopleText(report.Range.To, "Hz", 6) + ", " +
                  std::to_string(report.Points.size()) + " of " +
                  std::to_string(report.Plan.size()) + " points, reference " +
                  PeopleText(report.Reference, "ohm", 6));
  if (!report.Calibrated)
    lines.push_back("not calibrated: no calibration made with the " +
                    PeopleText(report.Reference, "ohm", 6) +
                    " reference, so the leads and the inputs are in every point");
  if (report.Interrupted)
    lines.push_back("sweep interrupted: " + std::to_string(report.Points.size()) + " of " +
                    std::to_string(report.Plan.size()) + " points measured");
  if (!report.ShortOfTarget.empty()) {
    std::string line = std::to_string(report.ShortOfTarget.size()) +
                       " points short of their target uncertainty when the time was up:";
    // The text ends with a colon only before the first frequency, so that one follows a space and
    // the later ones a comma.
    for (const double f : report.ShortOfTarget)
      line += (line.ends_with(":") ? " " : ", ") + SweepFrequencyText(f);
    lines.push_back(line + " Hz");
  }
  for (const auto& r : report.Resonances)
    lines.push_back(std::string("resonance ") + (r.Maximum ? "(|Z| maximum)" : "(|Z| minimum)") +
                    " at " + PeopleText(r.Frequency, "Hz") + ", |Z| " + PeopleText(r.AbsZ, "ohm"));
  if (const auto& s = report.Loudspeaker)
    lines.push_back("loudspeaker: fs " + PeopleText(s->Fs, "Hz") + ", Re " +
                    PeopleText(s->Re, "ohm") + ", Zmax " + PeopleText(s->Zmax, "ohm") + ", Le " +
                    PeopleText(s->Le, "H", 3) + ", Qms " + Rounded(s->Qms, 3) + ", Qes " +
                    Rounded(s->Qes, 3) + ", Qts " + Rounded(s->Qts, 3) +
                    (report.LoudspeakerFitted ? ", from the fitted model" : ""));
  if (const auto& m = report.Mechanics) {
    std::string line = "loudspeaker, " + report.MechanicsMethod + ":";
    // Appends one value to the line, or nothing when it is absent. The scale changes only the
    // shown value, since it cancels out of the relative uncertainty: 0.0125 kg known to 0.00025 kg
    // reads "12.5 g" with 2 %.
    const auto add = [&line](const char* name, const std::optional<TUncertain>& v, double scale,
                             std::string_view unit) {
      if (!v) return;
      line += std::string(line.ends_with(":") ? " " : ", ") + name + " " +
              PeopleText(v->Value * scale, unit) +
              (std::isfinite(v->Uncertainty)
                   ? " \u00b1" + Rounded(std::abs(v->Uncertainty / v->Value) * 100.0, 2) + " %"
                   : std::string(" (not determined by the curves)"));
    };
    // Grams and litres, as data sheets give them.
    add("Mms", m->Mms, 1e3, "g");
    add("Cms", m->Cms, 1.0, "m/N");
    add("Vas", m->Vas, 1e3, "l");
    add("Bl", m->Bl, 1.0, "T m");
    lines.push_back(line);
  }
  if (const auto& f = report.Fit) {
    // Convergence is judged before Holds, so a fit that did not converge is never reported as
    // holding.
    lines.push_back("fit: model " + std::string(CircuitModelName(f->Model)) + ", residual " +
                    Rounded(f->RelativeResidual * 100.0, 3) + " %, chi-square " +
                    Rounded(f->ReducedChiSquare, 3) + " per degree of freedom: " +
                    (!f->Converged ? "the fit did not converge"
                     : f->Holds    ? "the model holds within the uncertainties"
                                   : "more than the uncertainties allow"));
    for (const auto* values : {&f->Elements, &f->Derived})
      for (const TFitValue& v : *values) lines.push_back("fit: " + FitValueText(v));
  }
  return lines;
}

void WriteSweepCsv(std::ostream& out, const TSweepReport& report) {
  for (const auto& line : SweepSummary(report)) out << "# " << line << '\n';
  // The two model columns depend on report.Fit here and again in each row; both tests must agree
  // or the rows no longer match the header.
  out << SweepCsvHeader << (report.Fit ? SweepCsvFitColumns : "") << '\n';
  for (const auto& p : report.Points) {
    const TSweepRow row = SweepRowOf(p);
    // A value that does not apply leaves its cell empty but keeps its comma, so later columns stay
    // in place. Cp and Lp are written only when positive, which also leaves out NaN.
    out << SweepFrequencyText(p.Frequency) << ',' << Cell(row.AbsZ) << ',' << Cell(row.PhaseDegrees)
        << ',' << Cell(row.Rs) << ',' << Cell(row.Xs) << ',' << Cell(row.Rp) << ','
        << (row.Cp > 0 ? Cell(row.Cp) : "") << ',' << (row.Lp > 0 ? Cell(row.Lp) : "") << ','
        << Cell(p.Uncertainty * 100.0) << ',' << p.Buffers;
    if (report.Fit) {
      // The model is evaluated at the point's own frequency, so measured and fitted values in a
      // row compare directly.
      const std::complex<double> z = report.Fit->Impedance(p.Frequency);
      out << ',' << Cell(std::abs(z)) << ',' << Cell(std::arg(z) * 180.0 / std::numbers::pi);
    }
    out << '\n';
  }
}

void WriteSweepZma(std::ostream& out, const TSweepReport& report) {
  for (const auto& p : report.Points) {
    const TSweepRow row = SweepRowOf(p);
    // A line the reader cannot parse would cost the whole file.
    if (!std::isfinite(row.AbsZ) || !std::isfinite(row.PhaseDegrees)) continue;
    // Both cells are known to hold a number here; an empty one would leave the line a field short.
    out << SweepFrequencyText(p.Frequency) << ' ' << Cell(row.AbsZ) << ' ' << Cell(row.PhaseDegrees)
        << '\n';
  }
}
