#include "sweep/Sweep.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>

#include "engine/TestFrequencies.h"
#include "units/Quantity.h"

namespace {

constexpr std::string_view RangeForm =
    "sweep range must be FROM:TO[:POINTS] in hertz, for example 20:20000:60";

// A number with an optional SI prefix ("20", "1.5k", "20e3"), read the same in
// every locale; the range is checked with the others.
std::optional<double> ReadHertz(std::string_view text) {
  const std::optional<double> value = ParseQuantity(text);
  if (!value || !std::isfinite(*value)) return {};
  return value;
}

std::optional<int> ReadPoints(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return {};
  return value;
}

}  // namespace

std::optional<TSweepRange> ParseSweepRange(std::string_view text, std::string& error) {
  const auto first = text.find(':');
  if (first == std::string_view::npos) {
    error = RangeForm;
    return {};
  }
  const auto second = text.find(':', first + 1);
  const auto from = ReadHertz(text.substr(0, first));
  const auto to = ReadHertz(text.substr(
      first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1));
  TSweepRange range;
  if (!from || !to) {
    error = RangeForm;
    return {};
  }
  if (*from < LowestTestFrequency || *to > HighestTestFrequency) {
    error = "sweep frequencies must lie between " + std::to_string(LowestTestFrequency) + " and " +
            std::to_string(HighestTestFrequency) + " Hz";
    return {};
  }
  if (*from >= *to) {
    error = "sweep range must rise: FROM below TO";
    return {};
  }
  range.From = *from;
  range.To = *to;
  if (second != std::string_view::npos) {
    const auto points = ReadPoints(text.substr(second + 1));
    if (!points || *points < 2 || *points > MaxSweepPoints) {
      error = "sweep points must be a whole number from 2 to " + std::to_string(MaxSweepPoints);
      return {};
    }
    range.Points = *points;
  }
  return range;
}

std::vector<double> SweepFrequencies(const TSweepRange& range) {
  std::vector<double> plan;
  const int points = std::max(range.Points, 1);
  for (int i = 0; i < points; ++i) {
    const double t = points == 1 ? 0.0 : static_cast<double>(i) / (points - 1);
    const double place =
        i == points - 1 && points > 1 ? range.To : range.From * std::pow(range.To / range.From, t);
    // A hundredth of a hertz is within the tolerance from 20 Hz up, and keeps
    // the tone's loop short and the files readable.
    double f = std::round(place);
    if (std::fabs(f / place - 1.0) > SweepPlaceTolerance || (!plan.empty() && plan.back() >= f))
      f = std::round(place * 100.0) / 100.0;
    if (plan.empty() || plan.back() < f) plan.push_back(f);
  }
  return plan;
}

std::string SweepFrequencyText(double hertz) {
  if (hertz == std::floor(hertz) && std::fabs(hertz) < 1e15)
    return std::to_string(static_cast<long long>(hertz));
  // A point in every locale: the files are read by other programs.
  char text[64];
  const auto end = std::to_chars(text, text + sizeof text, hertz, std::chars_format::fixed, 2).ptr;
  std::string s(text, end);
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

TSweepRow SweepRowOf(const TSweepPoint& point) {
  const std::complex<double> z = point.Z;
  const double w = 2.0 * std::numbers::pi * point.Frequency;
  TSweepRow row{};
  row.AbsZ = std::abs(z);
  row.PhaseDegrees = std::arg(z) * 180.0 / std::numbers::pi;
  row.Rs = z.real();
  row.Xs = z.imag();
  if (row.AbsZ == 0.0) return row;  // a dead short has no parallel model
  const std::complex<double> y = 1.0 / z;
  row.Rp = y.real() > 0.0 ? 1.0 / y.real() : std::numeric_limits<double>::infinity();
  if (y.imag() > 0.0) row.Cp = y.imag() / w;
  if (y.imag() < 0.0) row.Lp = -1.0 / (w * y.imag());
  return row;
}

namespace {

// The sign of the phase can be trusted when the angle is larger than what the
// point's own uncertainty (in radians) could turn it by.
bool PhaseSigned(const TSweepPoint& p) {
  return std::abs(p.Z) > 0.0 && std::abs(std::arg(p.Z)) > p.Uncertainty;
}

// f0 where a f - b / f, through (fa, va) and (fb, vb), passes 0; nothing when
// the two points do not fit such a curve.
std::optional<double> LcZero(double fa, double va, double fb, double vb) {
  const double a = (vb * fb - va * fa) / (fb * fb - fa * fa);
  const double b = a * fa * fa - va * fa;
  if (!(a > 0.0) || !(b > 0.0)) return {};
  return std::sqrt(b / a);
}

}  // namespace

std::vector<TResonance> FindResonances(const std::vector<TSweepPoint>& points) {
  std::vector<TResonance> found;
  const TSweepPoint* previous = nullptr;
  for (const auto& p : points) {
    if (!PhaseSigned(p)) continue;
    if (previous && (previous->Z.imag() > 0.0) != (p.Z.imag() > 0.0)) {
      const TSweepPoint& a = *previous;
      const TSweepPoint& b = p;
      TResonance r;
      r.Maximum = a.Z.imag() > 0.0;
      const std::complex<double> ya = 1.0 / a.Z, yb = 1.0 / b.Z;
      // A peak is where the susceptance passes 0, a dip where the reactance does.
      const auto f0 = r.Maximum ? LcZero(a.Frequency, ya.imag(), b.Frequency, yb.imag())
                                : LcZero(a.Frequency, a.Z.imag(), b.Frequency, b.Z.imag());
      const double la = std::log(a.Frequency), lb = std::log(b.Frequency);
      double t = 0.0;
      if (f0 && *f0 >= a.Frequency && *f0 <= b.Frequency) {
        r.Frequency = *f0;
        t = (std::log(*f0) - la) / (lb - la);
      } else {
        // Not an LC shape: take the phase as linear in log f.
        const double pa = std::arg(a.Z), pb = std::arg(b.Z);
        t = pa / (pa - pb);
        r.Frequency = std::exp(la + t * (lb - la));
      }
      // At the crossing |Z| is all resistance: the series R at a dip, 1 / G at a peak.
      r.AbsZ = r.Maximum ? 1.0 / (ya.real() + t * (yb.real() - ya.real()))
                         : a.Z.real() + t * (b.Z.real() - a.Z.real());
      r.AbsZ = std::abs(r.AbsZ);
      found.push_back(r);
    }
    previous = &p;
  }
  return found;
}
