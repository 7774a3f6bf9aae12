// The accuracy report's reference: the sine fit must give back amplitude,
// phase and offset of a known signal, and the divider's impedance from two.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "tools/accuracy/SineFit.h"

namespace {

constexpr double Pi = std::numbers::pi;

std::vector<double> Sine(int n, double omega, double amplitude, double phase, double offset) {
  std::vector<double> x(n);
  for (int i = 0; i < n; ++i) x[i] = amplitude * std::cos(omega * i + phase) + offset;
  return x;
}

struct TCase {
  int Frames;
  double Omega;
  double Amplitude;
  double Phase;
  double Offset;
};

// Whole and broken periods, a tone near the Nyquist frequency and one of a
// few periods only, where a fit that ignored the cross terms would be off.
const TCase Cases[] = {
    {16384, 2 * Pi * 980 / 44100, 19661, 0.3, 0},   {16384, 2 * Pi * 11025 / 44100, 1000, -2.0, 5},
    {16384, 2 * Pi * 100 / 44100, 12, 3.0, -40},    {500, 2 * Pi * 2.5 / 500, 1, 1.2, 0.7},
    {1000, 2 * Pi * 21000 / 44100, 300, -0.6, 0.1},
};

TEST(SineFit, GivesBackAmplitudePhaseAndOffsetOfAnExactSine) {
  for (const TCase& c : Cases) {
    const TSineFit fit = FitSine(Sine(c.Frames, c.Omega, c.Amplitude, c.Phase, c.Offset), c.Omega);
    EXPECT_NEAR(std::abs(fit.Phasor), c.Amplitude, 1e-9 * c.Amplitude)
        << c.Frames << " " << c.Omega;
    EXPECT_NEAR(std::arg(fit.Phasor), c.Phase, 1e-9) << c.Frames << " " << c.Omega;
    EXPECT_NEAR(fit.Offset, c.Offset, 1e-8 * c.Amplitude) << c.Frames << " " << c.Omega;
  }
}

// On noise of known sigma, the amplitude's error is sigma x sqrt(2 / n): the
// bound the report compares the meter with.
TEST(SineFit, SpreadOnNoiseIsTheLeastSquaresBound) {
  constexpr int Frames = 4096, Runs = 400;
  constexpr double Sigma = 3.0, Omega = 2 * Pi * 980 / 44100;
  std::mt19937_64 random(7);
  std::normal_distribution<double> noise(0.0, Sigma);
  double sum = 0, squares = 0;
  for (int run = 0; run < Runs; ++run) {
    std::vector<double> x = Sine(Frames, Omega, 1000, 0.5, 0);
    for (double& v : x) v += noise(random);
    const double real = FitSine(x, Omega).Phasor.real();
    sum += real;
    squares += real * real;
  }
  const double mean = sum / Runs;
  const double spread = std::sqrt(squares / Runs - mean * mean);
  EXPECT_NEAR(mean, 1000 * std::cos(0.5), 0.05);
  EXPECT_NEAR(spread, Sigma * std::sqrt(2.0 / Frames), 0.15 * Sigma * std::sqrt(2.0 / Frames));
}

TEST(SineFit, TooFewSamplesOrNoFrequencyGiveNoPhasor) {
  const TSineFit two = FitSine(std::vector<double>{1.0, 3.0}, 1.0);
  EXPECT_EQ(two.Phasor, std::complex<double>(0.0, 0.0));
  EXPECT_DOUBLE_EQ(two.Offset, 2.0);
  const TSineFit still = FitSine(std::vector<double>(100, 4.0), 0.0);
  EXPECT_EQ(still.Phasor, std::complex<double>(0.0, 0.0));
  EXPECT_DOUBLE_EQ(still.Offset, 4.0);
  EXPECT_EQ(FitSine(std::vector<double>{}, 1.0).Phasor, std::complex<double>(0.0, 0.0));
}

TEST(SineFit, DividerImpedanceKeepsTheReactancesSign) {
  // A 1 kOhm + j 500 Ohm part under 10 kOhm: left = drive x Z / (R + Z).
  const std::complex<double> z{1000, 500}, drive{20000, 0};
  const std::complex<double> left = drive * z / (10000.0 + z);
  const TSineFit l{left, 0}, r{drive, 0};
  const std::complex<double> back = DividerImpedance(l, r, 10000);
  EXPECT_NEAR(back.real(), 1000, 1e-9);
  EXPECT_NEAR(back.imag(), 500, 1e-9);
}

}  // namespace
