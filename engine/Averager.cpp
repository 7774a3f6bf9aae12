#include "engine/Averager.h"

#include <algorithm>
#include <cmath>

namespace {

// The radius that holds 95 % of a two-dimensional normal scatter of one
// standard deviation per part: sqrt(-2 ln 0.05). A reading's own uncertainty
// as a distance in the complex plane.
constexpr double Reach = 2.448;

bool Finite(std::complex<double> z) { return std::isfinite(z.real()) && std::isfinite(z.imag()); }

// The variance of the scatter along its widest direction: the larger
// eigenvalue of the covariance of the real and imaginary parts.
double WidestVariance(double xx, double yy, double xy) {
  const double half = (xx - yy) / 2.0;
  return (xx + yy) / 2.0 + std::sqrt(half * half + xy * xy);
}

}  // namespace

bool TAverager::Add(const TAverageKey& key, const TAverageSample& sample, int window) {
  if (!Finite(sample.Zm) || !std::isfinite(sample.Noise) || sample.Noise < 0.0) {
    Restart();
    return true;
  }
  const bool restart = Size == 0 || !(key == Key) || !Follows(sample);
  if (restart) {
    Size = 0;
    First = 0;
    Key = key;
  } else {
    window = std::clamp(window, 1, LargestAverage);
    while (Size >= window) {
      First = (First + 1) % LargestAverage;
      --Size;
    }
  }
  Samples[(First + Size) % LargestAverage] = sample;
  ++Size;
  return restart;
}

std::complex<double> TAverager::Mean() const {
  std::complex<double> sum;
  for (int i = 0; i < Size; ++i) sum += At(i).Zm;
  return Size > 0 ? sum / static_cast<double>(Size) : sum;
}

double TAverager::MeanNoise() const {
  if (Size == 0) return 0.0;
  const std::complex<double> mean = Mean();
  const double n = Size;
  // What the readings' own noise gives the mean, per part.
  double expected = 0.0;
  for (int i = 0; i < Size; ++i) {
    const double deviation = At(i).Noise * std::abs(At(i).Zm);
    expected += deviation * deviation;
  }
  expected /= n * n;
  // What their scatter shows, along its widest direction.
  double observed = 0.0;
  if (Size > 1) {
    double xx = 0.0, yy = 0.0, xy = 0.0;
    for (int i = 0; i < Size; ++i) {
      const std::complex<double> d = At(i).Zm - mean;
      xx += d.real() * d.real();
      yy += d.imag() * d.imag();
      xy += d.real() * d.imag();
    }
    observed = WidestVariance(xx, yy, xy) / (n - 1.0) / n;
  }
  const double magnitude = std::abs(mean);
  if (magnitude == 0.0) return std::numeric_limits<double>::infinity();
  return std::sqrt(std::max(expected, observed)) / magnitude;
}

double TAverager::Spread() const {
  const std::complex<double> mean = Mean();
  double spread = 0.0;
  for (int i = 0; i < Size; ++i) spread = std::max(spread, std::abs(At(i).Zm / mean - 1.0));
  return spread;
}

bool TAverager::Follows(const TAverageSample& sample) const {
  if (Size == 0) return false;
  const std::complex<double> mean = Mean();
  if (mean == std::complex<double>{} || !Finite(mean)) return false;
  const double own = Reach * sample.Noise;
  // While the readings are few their spread says little: their noise's reach
  // stands for it.
  const double spread = std::max(Spread(), own);
  const double distance = std::abs(sample.Zm / mean - 1.0);
  return distance <= spread + own;
}
