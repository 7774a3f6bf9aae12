#include "engine/Evaluation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/Fourier.h"
#include "engine/HumRejection.h"
#include "engine/ToneFit.h"

double Magnitude(double Re, double Im) { return std::sqrt(Re * Re + Im * Im); }

double Phase(double Re, double Im) {
  constexpr double Pi = std::numbers::pi;
  if (Re > 0.0) return Im >= 0.0 ? std::atan(Im / Re) : std::atan(Im / Re) + Pi;
  if (Re < 0.0) return Im >= 0.0 ? std::atan(Im / Re) : std::atan(Im / Re) - Pi;
  return Im >= 0.0 ? Pi / 2.0 : 3.0 * Pi / 2.0;
}

double ParallelResistance(double R, double X) {
  if (R == 0.0) return ZeroDenominatorValue;
  return (R * R + X * X) / R;
}

double ParallelReactance(double R, double X) {
  if (X == 0.0) return ZeroDenominatorValue;
  return (R * R + X * X) / X;
}

int NominalBin(const TMeterState& state, int frequency) {
  // The search window must stay inside the spectrum arrays whatever the bin
  // width; a bin beyond them only comes from a state that was never started.
  constexpr int Highest = SpectrumCapacity - 1 - PeakSearchReach;
  const double bin = frequency / state.BinWidth;
  if (!(bin < Highest)) return Highest;
  if (!(bin >= LowestNominalBin)) return LowestNominalBin;
  return static_cast<int>(bin);
}

int FindPeakBin(const TMeterState& state, int b0) {
  double best = Magnitude(state.RightRe[b0], state.RightIm[b0]);
  int peak = b0;
  const int first =
      b0 - PeakSearchReach < LowestNominalBin ? LowestNominalBin : b0 - PeakSearchReach;
  for (int i = first; i <= b0 + PeakSearchReach; ++i) {
    const double m = Magnitude(state.RightRe[i], state.RightIm[i]);
    if (m > best) {
      best = m;
      peak = i;
    }
  }
  return peak;
}

namespace {

// A bin of exactly 0 counts as magnitude 1 at a right angle, as the phase of a
// zero vector is taken: silence reads as the reference resistance.
std::complex<double> BinValue(double re, double im) {
  if (re == 0.0 && im == 0.0) return {0.0, 1.0};
  return {re, im};
}

int GreatestCommonDivisor(int a, int b) {
  while (b != 0) {
    const int r = a % b;
    a = b;
    b = r;
  }
  return a;
}

// The mean square of what the ratio does not explain in the bins beside the
// tone: left - ratio x difference. A white noise of variance v in each input
// gives it v (|1 + ratio|^2 + |ratio|^2) times the window's sum of squares.
//
// Rounding to whole samples is never less than white noise of 1/12, unless
// nothing dithers it: a tone that repeats after a few samples (11025 Hz every
// 4) is then rounded the same way in every period, and the whole rounding
// error lands on the tone and its harmonics, none of it beside them.
double ResidualPower(const TMeterState& state, int p, std::complex<double> ratio, int frequency) {
  double sum = 0.0;
  int count = 0;
  for (int offset = NoiseNearestBin; offset <= NoiseFarthestBin; ++offset) {
    for (int bin : {p - offset, p + offset}) {
      if (bin < LowestNominalBin || bin >= SpectrumCapacity) continue;
      const std::complex<double> left{state.LeftRe[bin], state.LeftIm[bin]};
      const std::complex<double> diff{state.DiffRe[bin], state.DiffIm[bin]};
      sum += std::norm(left - ratio * diff);
      ++count;
    }
  }
  const int n = FrameCount(state);
  const THumSpectrum spectrum{.LeftRe = state.LeftRe.data(),
                              .LeftIm = state.LeftIm.data(),
                              .DiffRe = state.DiffRe.data(),
                              .DiffIm = state.DiffIm.data(),
                              .Bins = std::min(n / 2, SpectrumCapacity),
                              .Frames = n,
                              .BinWidth = state.BinWidth,
                              .LowestBin = LowestNominalBin,
                              .Ratio = ratio};
  const double measured = HumFreeNoisePower(
      spectrum, {.Peak = p, .Nearest = NoiseNearestBin, .Farthest = NoiseFarthestBin}, frequency,
      count > 0 ? sum / count : 0.0);

  const double windowSum = 0.42 * n,
               windowSquares = n * (0.42 * 0.42 + 0.5 * 0.5 / 2 + 0.08 * 0.08 / 2);
  const double spread = std::norm(1.0 + ratio) + std::norm(ratio);
  const double white = spread * windowSquares / 12.0;
  if (measured >= white) return measured;
  const int rate = state.SampleRate > 0 ? state.SampleRate : 1;
  const int period = frequency > 0 ? rate / GreatestCommonDivisor(frequency, rate) : rate;
  const double coherent = spread * windowSum * windowSum / (12.0 * period);
  return coherent > white ? coherent : white;
}

// What a channel's noise does beyond its own rounding, which is white noise of
// 1/12 a count squared once anything dithers it.
double Dither(double variance) { return std::fmax(0.0, variance - RoundingVariance); }

}  // namespace

namespace {

// The fundamental of a sine of amplitude `a` counts rounded to whole counts,
// sampled densely and with nothing to dither it: each step of the staircase,
// where the sine crosses m - 1/2, adds (4 / pi) cos of the crossing's angle.
// It grows with `a`, so that the amplitude a rounded sine came from is found
// by bisection.
double RoundedFundamental(double a) {
  double sum = 0.0;
  for (int m = 1; m - 0.5 < a; ++m) {
    const double t = (m - 0.5) / a;
    sum += std::sqrt(1.0 - t * t);
  }
  return 4.0 / std::numbers::pi * sum;
}

double RoundingError(double a) { return a > 0.0 ? RoundedFundamental(a) / a - 1.0 : 0.0; }

}  // namespace

double RoundingShare(double amplitude, double dither) {
  // Beyond a few thousand counts the error is below what the model resolves.
  constexpr double Reach = 2000.0;
  // Gaussian noise beside the rounding spreads its steps: the error's first
  // term shrinks by exp(-2 pi^2 variance), the rest faster.
  const double spread = std::exp(-2.0 * std::numbers::pi * std::numbers::pi * dither);
  if (!(amplitude > 0.0) || !(amplitude < Reach) || spread < 1e-4) return 0.0;
  // Below half a count the staircase is flat: the sine rounds away whole.
  double low = 0.0, high = amplitude * 2.0 + 1.0;
  if (RoundedFundamental(high) <= amplitude) return spread;
  for (int i = 0; i < 60 && high - low > 1e-9 * high; ++i) {
    const double middle = (low + high) / 2.0;
    (RoundedFundamental(middle) < amplitude ? low : high) = middle;
  }
  const double a = (low + high) / 2.0;
  if (a < 0.5) return spread;
  // An offset or a coarse sampling moves the crossings a little: the worst
  // error near the amplitude found.
  constexpr double Near = 0.05;
  double worst = 0.0;
  for (double x = std::fmax(0.5, a - Near); x <= a + Near; x += Near / 8.0)
    worst = std::fmax(worst, std::fabs(RoundingError(x)));
  return std::fmin(1.0, worst * spread);
}

double FitRounding(const TToneFit& fit) {
  const double left = std::abs(fit.Left), right = std::abs(fit.Left + fit.Diff),
               diff = std::abs(fit.Diff);
  if (!(left > 0.0) || !(diff > 0.0)) return 0.0;
  // d ln(L / D) = dL (1/L + 1/D) - dR / D with D = R - L, each dX the share
  // of X times X; the difference's residual holds both inputs' noise.
  const double l = RoundingShare(left, Dither(fit.LeftVariance)) * (1.0 + left / diff);
  const double r = RoundingShare(right, Dither(fit.DiffVariance - fit.LeftVariance)) * right / diff;
  return std::sqrt(l * l + r * r);
}

TEvaluation EvaluateSpectra(const TMeterState& state, int frequency) {
  const int p = FindPeakBin(state, NominalBin(state, frequency));

  const std::complex<double> left = BinValue(state.LeftRe[p], state.LeftIm[p]);
  const std::complex<double> diff = BinValue(state.DiffRe[p], state.DiffIm[p]);
  const std::complex<double> ratio = left / diff;

  // The transform's positive exponent conjugates every bin, so the ratio of the
  // signals is the conjugate of that of the bins.
  return EvaluateImpedance(
      state, frequency, state.ReferenceResistance * std::conj(ratio),
      std::sqrt(ResidualPower(state, p, ratio, frequency) / 2.0) / std::abs(left));
}

TEvaluation EvaluateImpedance(const TMeterState& state, double frequency, std::complex<double> zm,
                              double noise) {
  TEvaluation result;
  result.Frequency = frequency;
  result.Zm = zm;
  result.Noise = noise;

  // A negative resistance is noise: the part has none to speak of.
  const double R = result.Zm.real() > 0.0 ? result.Zm.real() : 0.0;
  const double X = result.Zm.imag();
  const double Xp = ParallelReactance(R, X);
  result.Rp = ParallelResistance(R, X);
  result.Rs = result.Zm.real();
  const double omega = frequency * Fourier::TwoPi;
  result.Ls = omega > 0.0 ? X / omega : 0.0;
  if (Xp > 0.0) {
    // L in parallel with the leads' stray capacitance. Only a negative stray
    // value, from an edited calibration file, can bring the denominator to 0.
    const double denominator = omega + omega * omega * Xp * state.StrayCapacitance;
    result.L = denominator == 0.0 ? ZeroDenominatorValue : Xp / denominator;
  } else {
    result.C = 1.0 / (std::fabs(Xp) * omega);
  }
  return result;
}

bool UsesFit(const TMeterState& state, double frequency) {
  switch (state.Estimator) {
    case esFit:
      return true;
    case esTransform:
      return false;
    default:
      return state.ToneForOthers ||
             (frequency != StartLowFrequency && frequency != StartHighFrequency);
  }
}

TEvaluation EvaluateFit(const TMeterState& state, double frequency) {
  const TToneFit fit = FitTone(state.LeftSamples.data(), state.DiffSamples.data(),
                               FrameCount(state), frequency, state.SampleRate);
  // Silence reads as the reference resistance, as the transform reads it.
  const std::complex<double> left = fit.Left == 0.0 ? std::complex<double>{0.0, 1.0} : fit.Left;
  const std::complex<double> diff = fit.Diff == 0.0 ? std::complex<double>{0.0, 1.0} : fit.Diff;
  TEvaluation result =
      EvaluateImpedance(state, frequency, state.ReferenceResistance * (left / diff), fit.Noise);
  result.Rounding = FitRounding(fit);
  return result;
}

TEvaluation EvaluateBuffer(TMeterState& state, double frequency) {
  // The transform reads whole frequencies only; any other is the fit's.
  if (UsesFit(state, frequency) || frequency != std::floor(frequency))
    return EvaluateFit(state, frequency);
  const int n = FrameCount(state);
  Fourier::WindowedFFT(n, Fourier::wtBlackman, state.LeftSamples.data(), state.LeftRe.data(),
                       state.LeftIm.data());
  Fourier::WindowedFFT(n, Fourier::wtBlackman, state.RightSamples.data(), state.RightRe.data(),
                       state.RightIm.data());
  Fourier::WindowedFFT(n, Fourier::wtBlackman, state.DiffSamples.data(), state.DiffRe.data(),
                       state.DiffIm.data());
  return EvaluateSpectra(state, static_cast<int>(frequency));
}
