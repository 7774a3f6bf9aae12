#include "engine/Evaluation.h"

#include <cmath>
#include <numbers>

#include "engine/Fourier.h"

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
  for (int i = b0 - PeakSearchReach; i <= b0 + PeakSearchReach; ++i) {
    const double m = Magnitude(state.RightRe[i], state.RightIm[i]);
    if (m > best) {
      best = m;
      peak = i;
    }
  }
  return peak;
}

TEvaluation EvaluateSpectra(const TMeterState& state, int frequency) {
  const int p = FindPeakBin(state, NominalBin(state, frequency));

  double ML = Magnitude(state.LeftRe[p], state.LeftIm[p]);
  if (ML == 0.0) ML = 1.0;
  const double PL = Phase(state.LeftRe[p], state.LeftIm[p]);
  double MD = Magnitude(state.DiffRe[p], state.DiffIm[p]);
  if (MD == 0.0) MD = 1.0;
  const double PD = Phase(state.DiffRe[p], state.DiffIm[p]);

  double R = std::cos(PD - PL) * (ReferenceResistance * ML) / MD;
  double X = std::sin(PD - PL) * (ReferenceResistance * ML) / MD;
  if (R < 0.0) {
    R = -R;
    X = -X;
  }
  const double Xp = ParallelReactance(R, X);

  TEvaluation result;
  result.Rp = ParallelResistance(R, X);
  const double omega = frequency * Fourier::TwoPi;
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

TEvaluation EvaluateBuffer(TMeterState& state, int frequency) {
  const int n = FrameCount(state);
  Fourier::WindowedFFT(n, Fourier::wtBlackman, state.LeftSamples.data(), state.LeftRe.data(),
                       state.LeftIm.data());
  Fourier::WindowedFFT(n, Fourier::wtBlackman, state.RightSamples.data(), state.RightRe.data(),
                       state.RightIm.data());
  Fourier::WindowedFFT(n, Fourier::wtBlackman, state.DiffSamples.data(), state.DiffRe.data(),
                       state.DiffIm.data());
  return EvaluateSpectra(state, frequency);
}
