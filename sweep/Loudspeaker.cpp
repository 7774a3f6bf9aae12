#include "sweep/Loudspeaker.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace {

double Omega(const TSweepPoint& p) { return 2.0 * std::numbers::pi * p.Frequency; }

}  // namespace

std::optional<TLoudspeaker> LoudspeakerParameters(const std::vector<TSweepPoint>& points) {
  if (points.size() < 5) return {};
  TLoudspeaker s;
  // At the top of the band the moving mass is all but a short: what reactance is
  // left there belongs to the voice coil.
  s.Le = std::max(0.0, points.back().Z.imag() / Omega(points.back()));
  std::vector<std::complex<double>> coil;  // the curve without the coil's inductance
  coil.reserve(points.size());
  for (const auto& p : points) coil.push_back(p.Z - std::complex<double>(0.0, Omega(p) * s.Le));

  // The mechanical part adds resistance at every frequency, most at resonance, so
  // the least resistance the curve shows is the voice coil's own.
  s.Re = coil.front().real();
  for (const auto& z : coil) s.Re = std::min(s.Re, z.real());
  if (!(s.Re > 0.0)) return {};
  // Away from the resonance a voice coil is nearly all a loudspeaker shows; a
  // tuned circuit without one (a parallel LC) goes to a reactance there that
  // dwarfs whatever resistance it has.
  double least = std::abs(coil.front());
  for (const auto& z : coil) least = std::min(least, std::abs(z));
  if (s.Re < 0.5 * least) return {};

  std::size_t peak = 0;
  for (std::size_t i = 1; i < coil.size(); ++i)
    if (std::abs(coil[i]) > std::abs(coil[peak])) peak = i;
  if (peak == 0 || peak + 1 == coil.size()) return {};  // no peak inside the band
  const double mechanicalPeak = std::abs(coil[peak] - s.Re);
  if (mechanicalPeak < 0.2 * s.Re) return {};

  // Near the peak the mechanical admittance is G + j (w C - 1 / (w L)): linear in
  // C and 1 / L, so the points there give them by least squares, however the
  // points fall around the resonance.
  std::size_t first = peak, last = peak;
  while (first > 0 && std::abs(coil[first - 1] - s.Re) >= 0.3 * mechanicalPeak) --first;
  while (last + 1 < coil.size() && std::abs(coil[last + 1] - s.Re) >= 0.3 * mechanicalPeak) ++last;
  if (last == first) {
    first = peak - 1;
    last = peak + 1;
  }
  double sww = 0, s11 = 0, n = 0, swb = 0, sbw = 0, g = 0;
  for (std::size_t i = first; i <= last; ++i) {
    const std::complex<double> y = 1.0 / (coil[i] - s.Re);
    const double w = Omega(points[i]);
    // B = C w - (1/L) / w
    sww += w * w;
    s11 += 1.0 / (w * w);
    n += 1.0;
    swb += w * y.imag();
    sbw += y.imag() / w;
    g += y.real();
  }
  const double det = sww * s11 - n * n;
  if (det == 0.0) return {};
  const double c = (swb * s11 - n * sbw) / det;
  const double inverseL = (n * swb - sww * sbw) / det;
  g /= static_cast<double>(last - first + 1);
  if (!(c > 0.0) || !(inverseL > 0.0) || !(g > 0.0)) return {};
  const double rm = 1.0 / g;
  s.Fs = std::sqrt(inverseL / c) / (2.0 * std::numbers::pi);
  s.Zmax = s.Re + rm;
  s.Qms = rm * std::sqrt(c * inverseL);
  s.Qes = s.Qms * s.Re / rm;  // Qms / (r0 - 1), r0 = Zmax / Re
  s.Qts = s.Qms * s.Qes / (s.Qms + s.Qes);
  return s;
}
