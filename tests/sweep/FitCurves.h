#pragma once
// Impedance curves made from a model's formula, with or without a seeded
// Gaussian noise of the stated size on the real and imaginary parts.

#include <cmath>
#include <random>
#include <vector>

#include "sweep/ImpedanceModels.h"
#include "sweep/ModelFit.h"

struct TCurveShape {
  double From = 20.0, To = 20000.0;  // hertz
  int Points = 100;
  double Uncertainty = 0.004;  // relative to |Z|: the 1 sigma each point states
  bool Noise = true;           // whether the points scatter by it
  unsigned Seed = 1;
};

inline std::vector<TFitPoint> ModelCurve(TCircuitModel model, const std::vector<double>& values,
                                         const TCurveShape& shape = {}) {
  std::mt19937 random(shape.Seed);
  std::normal_distribution<double> gauss;
  std::vector<TFitPoint> points;
  for (int i = 0; i < shape.Points; ++i) {
    const double f = shape.From * std::pow(shape.To / shape.From, i / (shape.Points - 1.0));
    const std::complex<double> z = ModelImpedance(model, values, f);
    const double sigma = shape.Uncertainty * std::abs(z);
    std::complex<double> scatter;
    if (shape.Noise) scatter = {gauss(random), gauss(random)};
    points.push_back({f, z + sigma * scatter, sigma});
  }
  return points;
}

// A loudspeaker: 6 ohm and 0.5 mH before 30 ohm || 20 mH || 200 uF.
inline const std::vector<double> Speaker{6.0, 0.5e-3, 30.0, 20e-3, 200e-6};
