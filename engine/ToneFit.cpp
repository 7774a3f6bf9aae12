#include "engine/ToneFit.h"

#include <array>
#include <cmath>

namespace {

constexpr double TwoPi = 6.283185307179586;
constexpr std::array<double, FitHumLines> HumLines = {50.0, 60.0, 100.0, 120.0, 150.0, 180.0};

using TMatrix = std::array<std::array<double, FitMostColumns>, FitMostColumns>;
using TVector = std::array<double, FitMostColumns>;

struct TModel {
  std::array<double, FitMostColumns / 2 + 1> Hertz{};  // each pair's frequency
  int Pairs = 0;
  bool Constant = false;
  int Columns() const { return 2 * Pairs + (Constant ? 1 : 0); }
};

TModel ModelFor(double hertz, int frames, int rate, bool humTerms, bool constant) {
  TModel model;
  model.Hertz[model.Pairs++] = hertz;
  const double bin = static_cast<double>(rate) / frames;
  if (humTerms)
    for (const double hum : HumLines)
      if (std::fabs(hum - hertz) >= FitHumSeparationBins * bin) model.Hertz[model.Pairs++] = hum;
  model.Constant = constant;
  return model;
}

// The phase of sample n at a whole number of hertz is taken modulo the rate
// in integers, so the millionth sample is as exact as the first.
double PhaseAt(double hertz, int rate, std::int64_t n) {
  const double whole = std::floor(hertz);
  if (whole == hertz && hertz < 1e9) {
    const std::int64_t turns = (static_cast<std::int64_t>(whole) * n) % rate;
    return TwoPi * static_cast<double>(turns) / rate;
  }
  return TwoPi * std::fmod(hertz * static_cast<double>(n) / rate, 1.0);
}

// In-place Cholesky factor of the upper-left `size` block; false when the
// columns are not independent.
bool Factor(TMatrix& g, int size) {
  for (int j = 0; j < size; ++j) {
    double d = g[j][j];
    for (int k = 0; k < j; ++k) d -= g[j][k] * g[j][k];
    if (!(d > 0.0)) return false;
    g[j][j] = std::sqrt(d);
    for (int i = j + 1; i < size; ++i) {
      double s = g[i][j];
      for (int k = 0; k < j; ++k) s -= g[i][k] * g[j][k];
      g[i][j] = s / g[j][j];
    }
  }
  return true;
}

TVector Solve(const TMatrix& l, int size, TVector b) {
  for (int i = 0; i < size; ++i) {
    for (int k = 0; k < i; ++k) b[i] -= l[i][k] * b[k];
    b[i] /= l[i][i];
  }
  for (int i = size - 1; i >= 0; --i) {
    for (int k = i + 1; k < size; ++k) b[i] -= l[k][i] * b[k];
    b[i] /= l[i][i];
  }
  return b;
}

double Dot(const TVector& a, const TVector& b, int size) {
  double s = 0.0;
  for (int i = 0; i < size; ++i) s += a[i] * b[i];
  return s;
}

}  // namespace

TToneFit FitTone(const std::int16_t* left, const std::int16_t* diff, int frames, double hertz,
                 int rate, bool humTerms, bool constant) {
  TToneFit fit;
  if (frames <= 0 || rate <= 0 || !(hertz > 0.0)) return fit;
  const TModel model = ModelFor(hertz, frames, rate, humTerms, constant);
  const int p = model.Columns();
  fit.Columns = p;
  if (frames <= p) return fit;

  // Sums of squares about the means: an offset of thousands of counts would
  // otherwise leave the residual as a small difference of large sums.
  // The constant column takes up what is left; a model without one is fitted
  // to the samples as they are.
  double leftMean = 0.0, diffMean = 0.0;
  if (model.Constant) {
    for (int n = 0; n < frames; ++n) {
      leftMean += left[n];
      diffMean += diff[n];
    }
    leftMean /= frames;
    diffMean /= frames;
  }

  TMatrix gram{};
  TVector byLeft{}, byDiff{};
  double leftLeft = 0.0, leftDiff = 0.0, diffDiff = 0.0;
  TVector x{};
  // Each column pair turns by its step from one sample to the next, and is
  // taken afresh from the exact phase every RecurrenceSpan samples, so that
  // the recurrence's rounding never grows.
  constexpr int RecurrenceSpan = 64;
  std::array<double, FitMostColumns / 2 + 1> stepCos{}, stepSin{};
  for (int pair = 0; pair < model.Pairs; ++pair) {
    stepCos[pair] = std::cos(PhaseAt(model.Hertz[pair], rate, 1));
    stepSin[pair] = std::sin(PhaseAt(model.Hertz[pair], rate, 1));
  }
  for (int n = 0; n < frames; ++n) {
    for (int pair = 0; pair < model.Pairs; ++pair) {
      double& c = x[2 * pair];
      double& z = x[2 * pair + 1];
      if (n % RecurrenceSpan == 0) {
        const double phase = PhaseAt(model.Hertz[pair], rate, n);
        c = std::cos(phase);
        z = std::sin(phase);
      } else {
        const double turned = c * stepCos[pair] - z * stepSin[pair];
        z = z * stepCos[pair] + c * stepSin[pair];
        c = turned;
      }
    }
    if (model.Constant) x[p - 1] = 1.0;
    const double l = left[n] - leftMean, d = diff[n] - diffMean;
    for (int i = 0; i < p; ++i) {
      for (int j = 0; j <= i; ++j) gram[i][j] += x[i] * x[j];
      byLeft[i] += x[i] * l;
      byDiff[i] += x[i] * d;
    }
    leftLeft += l * l;
    leftDiff += l * d;
    diffDiff += d * d;
  }
  for (int i = 0; i < p; ++i)
    for (int j = i + 1; j < p; ++j) gram[i][j] = gram[j][i];
  if (!Factor(gram, p)) return fit;

  const TVector betaLeft = Solve(gram, p, byLeft);
  const TVector betaDiff = Solve(gram, p, byDiff);
  fit.Left = {betaLeft[0], -betaLeft[1]};
  fit.Diff = {betaDiff[0], -betaDiff[1]};
  fit.Solved = true;

  // s^2 = RSS / (N - p) for each channel and between them: the noise of the
  // left input is in the difference too, with the other sign.
  const double dof = frames - p;
  fit.LeftVariance = (leftLeft - Dot(betaLeft, byLeft, p)) / dof;
  fit.DiffVariance = (diffDiff - Dot(betaDiff, byDiff, p)) / dof;
  // Rounding to whole counts is never less than 1/12 a count squared, even
  // when a tone that repeats every few samples rounds the same way each time.
  const double sLL = std::fmax(fit.LeftVariance, RoundingVariance);
  const double sDD = std::fmax(fit.DiffVariance, 2.0 * RoundingVariance);
  const double sLD = (leftDiff - Dot(betaLeft, byDiff, p)) / dof;

  // The covariance of (a, b) is s^2 times the upper-left 2 x 2 of (A^T A)^-1.
  TVector unit{};
  unit[0] = 1.0;
  const TVector column0 = Solve(gram, p, unit);
  unit[0] = 0.0;
  unit[1] = 1.0;
  const TVector column1 = Solve(gram, p, unit);
  const double m00 = column0[0], m01 = column0[1], m11 = column1[1];
  const auto form = [&](double u0, double u1, double v0, double v1) {
    return u0 * (m00 * v0 + m01 * v1) + u1 * (m01 * v0 + m11 * v1);
  };

  if (fit.Left == 0.0 || fit.Diff == 0.0) return fit;
  // d(L/D) / (L/D) = dL / L - dD / D; with V = a - j b, u dV for u = 1/V has
  // the real part ur da + ui db and the imaginary part ui da - ur db.
  const std::complex<double> u = 1.0 / fit.Left, w = 1.0 / fit.Diff;
  const auto variance = [&](double ul0, double ul1, double ud0, double ud1) {
    return sLL * form(ul0, ul1, ul0, ul1) + sDD * form(ud0, ud1, ud0, ud1) -
           2.0 * sLD * form(ul0, ul1, ud0, ud1);
  };
  const double real = variance(u.real(), u.imag(), w.real(), w.imag());
  const double imag = variance(u.imag(), -u.real(), w.imag(), -w.real());
  fit.Noise = std::sqrt(std::fmax(0.0, (real + imag) / 2.0));
  return fit;
}
