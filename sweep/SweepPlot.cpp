#include "sweep/SweepPlot.h"

#include <plplot.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "units/SiText.h"

#if defined(__SANITIZE_ADDRESS__)
// The plotting library's font lookup and driver loader keep their caches for the
// life of the process, which the leak checker would report at every exit. A
// program with a window links the window's weaker list too (fontconfig alone):
// this one stands for both.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libltdl.so\n";
}
// Those caches are no finding: a run that plotted says nothing of them at exit,
// so its standard error holds only what the program says.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

namespace {

// Colour map entries, set for a white page.
enum : PLINT { inkBlack = 1, inkCurve = 2, inkBand = 3, inkMark = 4, inkGrid = 5, inkFit = 6 };

// Plain numbers with an SI prefix on log axes ("200", "1k", "20k"), not powers of ten.
std::string LogLabel(double logValue) {
  static constexpr TSiRange Ranges[] = {{1e6, SiAbove, 1, 1e6, 3, "M"},
                                        {1e3, 1e6, 1, 1e3, 3, "k"},
                                        {1.0, 1e3, 1, 1, 3, ""},
                                        {1e-3, 1.0, 1e3, 1, 3, "m"}};
  return SiText(std::pow(10.0, logValue), {.Ranges = Ranges, .OtherDigits = 3}).Str();
}

void LabelLogAxis(PLINT axis, PLFLT value, char* text, PLINT length, PLPointer) {
  const std::string label = axis == PL_X_AXIS || axis == PL_Y_AXIS ? LogLabel(value) : "";
  std::snprintf(text, static_cast<std::size_t>(length), "%s", label.c_str());
}

// Decade labels alone leave a curve within one decade or two unreadable: label
// 2 and 5 of every decade on the left edge too, and within one decade the
// steps between. Over many decades (a point of noise near a short) every
// decade, or every few where that many would overlap.
void LabelOneTwoFive(double low, double high) {
  const double span = high - low;
  const int every = std::max(1, static_cast<int>(std::ceil(span / 12.0)));
  const std::vector<double> marks = span <= 1.2   ? std::vector<double>{1, 1.5, 2, 3, 4, 5, 6, 8}
                                    : span <= 3.0 ? std::vector<double>{1, 2, 5}
                                                  : std::vector<double>{1};
  for (int decade = static_cast<int>(std::floor(low)); decade <= static_cast<int>(high); ++decade)
    for (double m : marks) {
      if (decade % every != 0) continue;
      const double y = decade + std::log10(m);
      if (y < low || y > high) continue;
      plmtex("lv", 0.8, (y - low) / (high - low), 1.0, LogLabel(y).c_str());
    }
}

// The frequency axis labels its decades; within two decades or so that leaves
// one label or none, so 2 and 5 of each decade are written under it too.
void LabelTwoFive(double low, double high) {
  if (high - low > 2.5) return;
  for (int decade = static_cast<int>(std::floor(low)); decade <= static_cast<int>(high); ++decade)
    for (double m : {2.0, 5.0}) {
      const double x = decade + std::log10(m);
      if (x < low || x > high) continue;
      plmtex("b", 1.5, (x - low) / (high - low), 0.5, LogLabel(x).c_str());
    }
}

// A ring around a point, the same size on every axis.
void Ring(double x, double y, double xSpan, double ySpan) {
  plarc(x, y, 0.012 * xSpan, 0.03 * ySpan, 0.0, 360.0, 0.0, false);
}

struct TCurve {
  std::vector<PLFLT> LogF, LogZ, LogZLow, LogZHigh, Phase, PhaseLow, PhaseHigh;
};

TCurve CurveOf(const TSweepReport& report) {
  TCurve c;
  for (const auto& p : report.Points) {
    const double z = std::max(std::abs(p.Z), 1e-12);
    const double u = std::min(p.Uncertainty, 0.9);  // a band that stays above 0 on a log axis
    const double phase = std::arg(p.Z) * 180.0 / M_PI;
    c.LogF.push_back(std::log10(p.Frequency));
    c.LogZ.push_back(std::log10(z));
    c.LogZLow.push_back(std::log10(z * (1.0 - u)));
    c.LogZHigh.push_back(std::log10(z * (1.0 + u)));
    c.Phase.push_back(phase);
    // A point without a number for its uncertainty still draws a band: a half turn.
    const double turn = std::min(p.Uncertainty, M_PI) * 180.0 / M_PI;
    c.PhaseLow.push_back(phase - turn);
    c.PhaseHigh.push_back(phase + turn);
  }
  return c;
}

void Band(const std::vector<PLFLT>& x, const std::vector<PLFLT>& low,
          const std::vector<PLFLT>& high) {
  // A single point has no band to fill; the library would refuse the area.
  if (x.size() < 2) return;
  std::vector<PLFLT> px(x.begin(), x.end()), py(high.begin(), high.end());
  for (std::size_t i = x.size(); i-- > 0;) {
    px.push_back(x[i]);
    py.push_back(low[i]);
  }
  plcol0(inkBand);
  plfill(static_cast<PLINT>(px.size()), px.data(), py.data());
}

// One measured curve: its uncertainty band, then the line through the points.
void Trace(const std::vector<PLFLT>& x, const std::vector<PLFLT>& y, const std::vector<PLFLT>& low,
           const std::vector<PLFLT>& high) {
  Band(x, low, high);
  plcol0(inkCurve);
  plwidth(2.0);
  const auto n = static_cast<PLINT>(x.size());
  plline(n, x.data(), y.data());
  plpoin(n, x.data(), y.data(), 17);
  plwidth(1.0);
}

// The fitted model on a fine grid over the plotted range: a smooth line where
// the points are steps apart.
struct TModelCurve {
  std::vector<PLFLT> LogF, LogZ, Phase;
};

TModelCurve ModelCurveOf(const TModelFit& fit, double logLow, double logHigh) {
  constexpr int Steps = 400;
  TModelCurve m;
  for (int i = 0; i <= Steps; ++i) {
    const double logF = logLow + (logHigh - logLow) * i / Steps;
    const std::complex<double> z = fit.Impedance(std::pow(10.0, logF));
    if (!std::isfinite(std::abs(z)) || std::abs(z) <= 0.0) continue;
    m.LogF.push_back(logF);
    m.LogZ.push_back(std::log10(std::abs(z)));
    m.Phase.push_back(std::arg(z) * 180.0 / M_PI);
  }
  return m;
}

void ModelLine(const std::vector<PLFLT>& x, const std::vector<PLFLT>& y) {
  if (x.size() < 2) return;
  plcol0(inkFit);
  plwidth(1.2);
  plline(static_cast<PLINT>(x.size()), x.data(), y.data());
  plwidth(1.0);
}

// The resonance's label beside its ring, inside the frame whatever the point's
// place: above it unless that leaves the top, pulled in from either edge. A
// minimum's label stands higher, clear of the valley's walls.
void MarkerLabel(double x, double y, bool maximum, double xLow, double xHigh, double yLow,
                 double yHigh, const std::string& label) {
  const double across = (x - xLow) / (xHigh - xLow);
  const double just = across < 0.12 ? 0.0 : across > 0.88 ? 1.0 : 0.5;
  const double span = yHigh - yLow;
  const double above = y + (maximum ? 0.055 : 0.11) * span;
  const double at = above + 0.05 * span < yHigh ? above : std::max(y - 0.09 * span, yLow);
  plptex(x, at, 1.0, 0.0, just, label.c_str());
}

// The fit's model, its values with their uncertainties and how well it holds,
// in a column beside the curves.
void FitTable(const TModelFit& fit) {
  plvpor(0.72, 0.99, 0.10, 0.92);
  plwind(0.0, 1.0, 0.0, 1.0);
  // The colours say which line is which.
  std::vector<std::pair<std::string, PLINT>> lines = {
      {"measured", inkCurve}, {"fitted: " + std::string(CircuitModelName(fit.Model)), inkFit}};
  for (const auto* values : {&fit.Elements, &fit.Derived})
    for (const TFitValue& v : *values) lines.emplace_back(FitValueText(v), inkBlack);
  lines.emplace_back("residual " + Rounded(fit.RelativeResidual * 100.0, 3) + " %", inkBlack);
  lines.emplace_back(!fit.Converged ? "the fit did not converge"
                     : fit.Holds    ? "holds within the uncertainties"
                                    : "misses by more than the uncertainties",
                     inkBlack);
  plschr(0.0, 0.75);
  double y = 0.98;
  for (const auto& [text, ink] : lines) {
    plcol0(ink);
    plptex(0.0, y, 1.0, 0.0, 0.0, text.c_str());
    y -= 0.042;
  }
  plschr(0.0, 0.9);
}

// The library reads # as the start of an escape; a name's own is doubled.
std::string Literal(const std::string& text) {
  std::string literal;
  for (char ch : text) literal += ch == '#' ? std::string("##") : std::string(1, ch);
  return literal;
}

// "speaker, 2026-12-18 04:45, reference 100 ohm": what the curve is of and when.
std::string Title(const TSweepReport& report) {
  std::string title = !report.Name.empty() ? Literal(report.Name)
                      : report.Fit         ? std::string(CircuitModelName(report.Fit->Model))
                                           : "impedance";
  if (!report.Date.empty()) title += ", " + report.Date;
  title += ", reference " + PeopleText(report.Reference, "ohm", 6);
  return report.Calibrated ? title : title + ", not calibrated";
}

void Draw(const TSweepReport& report, const TCurve& c) {
  const double f0 = std::log10(report.Plan.empty() ? report.Range.From : report.Plan.front());
  const double f1 = std::log10(report.Plan.empty() ? report.Range.To : report.Plan.back());
  const double fPad = std::max(0.02 * (f1 - f0), 0.01);
  const double zLow = *std::min_element(c.LogZLow.begin(), c.LogZLow.end());
  const double zTop = *std::max_element(c.LogZHigh.begin(), c.LogZHigh.end());
  const double z0 = std::floor(zLow * 4.0) / 4.0;
  const double z1 = std::max(std::ceil(zTop * 4.0) / 4.0 + 0.01, z0 + 0.5);
  const double xLow = f0 - fPad, xHigh = f1 + fPad;
  // The curves leave room on the right for the fit's table.
  const double right = report.Fit ? 0.69 : 0.95;
  const TModelCurve model = report.Fit ? ModelCurveOf(*report.Fit, xLow, xHigh) : TModelCurve{};
  plslabelfunc(LabelLogAxis, nullptr);

  pladv(0);
  plschr(0.0, 0.9);
  // |Z| against frequency.
  plvpor(0.11, right, 0.52, 0.92);
  plwind(xLow, xHigh, z0, z1);
  plcol0(inkGrid);
  plbox("ghl", 0.0, 0, "ghl", 0.0, 0);
  plcol0(inkBlack);
  plbox("bclost", 0.0, 0, "bclst", 0.0, 0);
  LabelOneTwoFive(z0, z1);
  pllab("", "|Z| (ohm)", Title(report).c_str());
  Trace(c.LogF, c.LogZ, c.LogZLow, c.LogZHigh);
  ModelLine(model.LogF, model.LogZ);
  for (const auto& r : report.Resonances) {
    PLFLT x = std::log10(r.Frequency), y = std::log10(std::max(r.AbsZ, 1e-12));
    plcol0(inkMark);
    plwidth(2.0);
    Ring(x, y, xHigh - xLow, z1 - z0);
    plwidth(1.0);
    MarkerLabel(x, y, r.Maximum, xLow, xHigh, z0, z1,
                (r.Maximum ? "max " : "min ") + PeopleText(r.Frequency, "Hz"));
  }

  // Phase against frequency.
  plvpor(0.11, right, 0.10, 0.44);
  plwind(xLow, xHigh, -100.0, 100.0);
  plcol0(inkGrid);
  plbox("ghl", 0.0, 0, "g", 45.0, 0);
  plcol0(inkBlack);
  plbox("bclnost", 0.0, 0, "bcnstv", 45.0, 0);
  LabelTwoFive(xLow, xHigh);
  pllab("frequency (Hz)", "phase (deg)", "");
  Trace(c.LogF, c.Phase, c.PhaseLow, c.PhaseHigh);
  ModelLine(model.LogF, model.Phase);
  for (const auto& r : report.Resonances) {
    plcol0(inkMark);
    plwidth(2.0);
    Ring(std::log10(r.Frequency), 0.0, xHigh - xLow, 200.0);
    plwidth(1.0);
  }
  if (report.Fit) FitTable(*report.Fit);
}

// The library says nothing when the disk refuses part of the picture: a
// complete file ends as its format does, which a cut one does not.
bool EndsWhole(int fd, bool png) {
  struct stat info {};
  if (fstat(fd, &info) != 0 || info.st_size <= 0) return false;
  char tail[64];
  const off_t size = info.st_size;
  const off_t from =
      size > static_cast<off_t>(sizeof tail) ? size - static_cast<off_t>(sizeof tail) : 0;
  const ssize_t n = pread(fd, tail, static_cast<std::size_t>(size - from), from);
  if (n != size - from) return false;
  std::string_view end(tail, static_cast<std::size_t>(n));
  if (png) return end.ends_with(std::string_view("IEND\xAE\x42\x60\x82", 8));
  while (!end.empty() && (end.back() == '\n' || end.back() == '\r' || end.back() == ' '))
    end.remove_suffix(1);
  return end.ends_with("</svg>");
}

}  // namespace

bool PlotSweep(const TSweepReport& report, const std::string& file, std::string& error,
               FileWriter::TExisting existing) {
  if (report.Points.empty()) {
    error = "no sweep points to plot";
    return false;
  }
  const auto dot = file.rfind('.');
  std::string extension = dot == std::string::npos ? "" : file.substr(dot + 1);
  for (char& ch : extension) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  const char* device = extension == "png" ? "pngcairo" : extension == "svg" ? "svg" : nullptr;
  if (!device) {
    error = "plot file must end in .png or .svg: " + file;
    return false;
  }
  // The library draws into a file of ours beside the target (it would end the
  // process on one it cannot open), which takes the target's place once whole.
  std::optional<FileWriter::TPending> pending = FileWriter::TPending::Begin(file, error);
  if (!pending) return false;
  const TCurve curve = CurveOf(report);
  plsdev(device);
  plsfnam(pending->Temporary().c_str());
  plsetopt("geometry", "1000x700");
  plscolbg(255, 255, 255);
  plscol0(inkBlack, 0, 0, 0);
  plscol0(inkCurve, 20, 70, 170);
  plscol0a(inkBand, 120, 160, 230, 0.45);
  plscol0(inkMark, 200, 30, 30);
  plscol0(inkGrid, 215, 215, 215);
  plscol0(inkFit, 230, 120, 0);
  plinit();
  Draw(report, curve);
  plend();
  if (!EndsWhole(pending->Descriptor(), extension == "png")) {
    error = "cannot write " + file + ": the plot came out cut short (is the disk full?)";
    return false;
  }
  std::string reason;
  if (pending->Commit(existing, reason)) return true;
  error = "cannot write " + file + ": " + reason;
  return false;
}
