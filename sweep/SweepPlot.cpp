#include "sweep/SweepPlot.h"

#include <plplot.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>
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
enum : PLINT { inkBlack = 1, inkCurve = 2, inkBand = 3, inkMark = 4, inkGrid = 5 };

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

// Decade labels alone leave a curve within one decade unreadable: label 1, 2 and
// 5 of every decade on the left edge. Over many decades (a point of noise near
// a short) that many labels would overlap: then every decade, or every few.
void LabelOneTwoFive(double low, double high) {
  const int every = std::max(1, static_cast<int>(std::ceil((high - low) / 8.0)));
  const std::vector<double> marks =
      high - low <= 3.0 ? std::vector<double>{1.0, 2.0, 5.0} : std::vector<double>{1.0};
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

void Draw(const TSweepReport& report, const TCurve& c) {
  const double f0 = std::log10(report.Plan.empty() ? report.Range.From : report.Plan.front());
  const double f1 = std::log10(report.Plan.empty() ? report.Range.To : report.Plan.back());
  const double fPad = std::max(0.02 * (f1 - f0), 0.01);
  const auto [zMin, zMax] = std::minmax_element(c.LogZLow.begin(), c.LogZLow.end());
  const double zTop = *std::max_element(c.LogZHigh.begin(), c.LogZHigh.end());
  (void)zMax;
  const double z0 = std::floor(*zMin * 4.0) / 4.0;
  const double z1 = std::max(std::ceil(zTop * 4.0) / 4.0 + 0.01, z0 + 0.5);
  const double xLow = f0 - fPad, xHigh = f1 + fPad;
  plslabelfunc(LabelLogAxis, nullptr);

  pladv(0);
  plschr(0.0, 0.9);
  // |Z| against frequency.
  plvpor(0.11, 0.95, 0.52, 0.92);
  plwind(xLow, xHigh, z0, z1);
  plcol0(inkGrid);
  plbox("ghl", 0.0, 0, "ghl", 0.0, 0);
  plcol0(inkBlack);
  plbox("bclost", 0.0, 0, "bclst", 0.0, 0);
  LabelOneTwoFive(z0, z1);
  pllab("", "|Z| (ohm)", ("impedance, reference " + Rounded(report.Reference, 6) + " ohm").c_str());
  Trace(c.LogF, c.LogZ, c.LogZLow, c.LogZHigh);
  for (const auto& r : report.Resonances) {
    PLFLT x = std::log10(r.Frequency), y = std::log10(std::max(r.AbsZ, 1e-12));
    plcol0(inkMark);
    plwidth(2.0);
    Ring(x, y, xHigh - xLow, z1 - z0);
    plwidth(1.0);
    const std::string label = (r.Maximum ? "max " : "min ") + Rounded(r.Frequency, 4) + " Hz";
    plptex(x, y + 0.06 * (z1 - z0), 1.0, 0.0, 0.5, label.c_str());
  }

  // Phase against frequency.
  plvpor(0.11, 0.95, 0.10, 0.44);
  plwind(xLow, xHigh, -100.0, 100.0);
  plcol0(inkGrid);
  plbox("ghl", 0.0, 0, "g", 45.0, 0);
  plcol0(inkBlack);
  plbox("bclnost", 0.0, 0, "bcnstv", 45.0, 0);
  LabelTwoFive(xLow, xHigh);
  pllab("frequency (Hz)", "phase (deg)", "");
  Trace(c.LogF, c.Phase, c.PhaseLow, c.PhaseHigh);
  for (const auto& r : report.Resonances) {
    plcol0(inkMark);
    plwidth(2.0);
    Ring(std::log10(r.Frequency), 0.0, xHigh - xLow, 200.0);
    plwidth(1.0);
  }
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
  const char* device = extension == "png" ? "pngcairo" : extension == "svg" ? "svgcairo" : nullptr;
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
