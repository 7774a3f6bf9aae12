#include "tools/accuracy/SineFit.h"

#include <array>
#include <cmath>

namespace {

// The determinant of a symmetric 3 x 3 matrix given by its rows.
double Determinant(const std::array<std::array<double, 3>, 3>& m) {
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
         m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

}  // namespace

TSineFit FitSine(std::span<const double> samples, double omega) {
  // The normal equations of the three basis functions. Over thousands of
  // samples and many periods they are close to diagonal, so Cramer's rule in
  // double loses nothing that matters next to 16-bit samples.
  std::array<std::array<double, 3>, 3> normal{};
  std::array<double, 3> right{};
  for (std::size_t n = 0; n < samples.size(); ++n) {
    const double phase = omega * static_cast<double>(n);
    const std::array<double, 3> basis{std::cos(phase), std::sin(phase), 1.0};
    for (int i = 0; i < 3; ++i) {
      right[i] += basis[i] * samples[n];
      for (int j = 0; j < 3; ++j) normal[i][j] += basis[i] * basis[j];
    }
  }
  const double whole = Determinant(normal);
  const double scale = std::fabs(normal[0][0] * normal[1][1] * normal[2][2]);
  if (!(std::fabs(whole) > 1e-12 * scale)) {
    TSineFit flat;
    if (!samples.empty()) flat.Offset = right[2] / static_cast<double>(samples.size());
    return flat;
  }
  std::array<double, 3> solution{};
  for (int k = 0; k < 3; ++k) {
    auto replaced = normal;
    for (int i = 0; i < 3; ++i) replaced[i][k] = right[i];
    solution[k] = Determinant(replaced) / whole;
  }
  return {{solution[0], -solution[1]}, solution[2]};
}

std::complex<double> DividerImpedance(const TSineFit& left, const TSineFit& right,
                                      double reference) {
  return reference * left.Phasor / (right.Phasor - left.Phasor);
}
