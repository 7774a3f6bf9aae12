/*
 * Fits circuit models to a measured impedance curve by weighted least squares and picks the
 * simplest one that agrees with it. Prepare checks and sorts the points, TStarts reads start
 * values from them, BestFit runs the solver from each start, and Summarise turns the best solution
 * into values, uncertainties and derived figures. The solver works on the natural logarithms of
 * the element values, which keeps the values positive; solution and covariance stay in logarithms
 * until Summarise. The automatic choice runs this whole path once per model tried, then compares
 * the results.
 */
#include "sweep/ModelFit.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>

#include "sweep/LeastSquares.h"

namespace {

using TComplex = std::complex<double>;
using TValues = std::vector<double>;

// e^60 is about 1e26: no part's value comes near it, and a value the curve does
// not hold drifts to this bound instead of overflowing.
constexpr double LogBound = 60.0;

// W is 2 pi times Frequency and Y is 1 / Z, so Z must not be zero. Sigma, in ohms, weighs the real
// and the imaginary part alike.
struct TPrepared {
  double Frequency, W;
  TComplex Z, Y;
  double Sigma;
};

// Six significant digits, whatever the locale. The buffer is longer than the longest such text, so
// the conversion's error code needs no check.
std::string Number(double v) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, v, std::chars_format::general, 6);
  return {text, result.ptr};
}

// The derived values see the logarithms unclamped, so that one of an element at
// the bound still moves them and its infinite variance reaches them.
TValues Exponentials(std::span<const double> logs) {
  TValues v;
  for (double q : logs) v.push_back(std::exp(q));
  return v;
}

// For the solver's trial steps: past the bound the curve stops changing, so a logarithm of 75 acts
// as 60 and the residuals stay finite.
TValues ValuesOfLogs(std::span<const double> logs) {
  TValues v;
  for (double q : logs) v.push_back(std::exp(std::clamp(q, -LogBound, LogBound)));
  return v;
}

// False for NaN too, as a comparison with NaN fails.
bool Usable(double v) { return v > 0.0 && std::isfinite(v); }

// Takes a copy because filtering and nth_element reorder it. For an even count it gives the upper
// of the two middle values: 3 for {1, 2, 3, 4}. Nothing when no value is usable.
std::optional<double> MedianOfPositive(std::vector<double> v) {
  std::erase_if(v, [](double x) { return !Usable(x); });
  if (v.empty()) return {};
  const auto middle = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
  std::nth_element(v.begin(), middle, v.end());
  return *middle;
}

// What every point reads as, in the one-element models' terms.
struct TReadings {
  // Rs, Ls and Cs read Z as a series circuit, Gp, Lp and Cp read Y as a parallel one. The last
  // three use only the magnitude of Z, so they are positive whatever the phase.
  std::vector<double> Rs, Ls, Cs, Gp, Lp, Cp, AbsZ, LOfAbs, COfAbs;
};

// Readings of the wrong sign or from a division by zero are kept, to be dropped later by Usable: Z
// = -j 159 ohm at 1 kHz reads as Cs = 1 uF and Ls = -25 mH. The order is that of the points, so
// front() and back() belong to the lowest and the highest frequency.
TReadings ReadingsOf(const std::vector<TPrepared>& points) {
  TReadings r;
  for (const TPrepared& p : points) {
    r.Rs.push_back(p.Z.real());
    r.Ls.push_back(p.Z.imag() / p.W);
    r.Cs.push_back(-1.0 / (p.W * p.Z.imag()));
    r.Gp.push_back(p.Y.real());
    r.Lp.push_back(-1.0 / (p.W * p.Y.imag()));
    r.Cp.push_back(p.Y.imag() / p.W);
    r.AbsZ.push_back(std::abs(p.Z));
    r.LOfAbs.push_back(std::abs(p.Z) / p.W);
    r.COfAbs.push_back(1.0 / (p.W * std::abs(p.Z)));
  }
  return r;
}

// Start values read from the curve: element by element where the model's
// elements show one at a time, else from a linearised form of the model. Two or
// more starts where one reading may miss; the fit keeps the best.
class TStarts {
 public:
  // Keeps a reference, so the points must outlive this object. The medians dereferenced without a
  // check rely on Prepare having refused an empty list and impedances that are zero or not finite.
  explicit TStarts(const std::vector<TPrepared>& points)
      : Points(points), Read(ReadingsOf(points)) {
    const double absZ = *MedianOfPositive(Read.AbsZ);
    const auto [least, most] = std::minmax_element(Read.AbsZ.begin(), Read.AbsZ.end());
    // Without a positive reading the resistance starts as almost a short in series, or almost an
    // open in parallel: for |Z| from 10 to 200 ohm, 0.01 ohm and 200 kohm.
    SeriesR = MedianOfPositive(Read.Rs).value_or(1e-3 * *least);
    ParallelR = 1.0 / MedianOfPositive(Read.Gp).value_or(1.0 / (1e3 * *most));
    const double l = *MedianOfPositive(Read.LOfAbs), c = *MedianOfPositive(Read.COfAbs);
    SeriesL = MedianOfPositive(Read.Ls).value_or(l);
    ParallelL = MedianOfPositive(Read.Lp).value_or(l);
    SeriesC = MedianOfPositive(Read.Cs).value_or(c);
    ParallelC = MedianOfPositive(Read.Cp).value_or(c);
    AnyR = MedianOfPositive(Read.Rs).value_or(absZ);
  }

  // Each start lists its values in the order of ModelElements.
  std::vector<TValues> For(TCircuitModel model) const {
    switch (model) {
      case TCircuitModel::cmR:
        return {{AnyR}};
      case TCircuitModel::cmC:
        return {{ParallelC}};
      case TCircuitModel::cmL:
        return {{SeriesL}};
      case TCircuitModel::cmSeriesRC:
        return {{SeriesR, SeriesC}};
      case TCircuitModel::cmParallelRC:
        return {{ParallelR, ParallelC}};
      case TCircuitModel::cmSeriesRL:
        return {{SeriesR, SeriesL}};
      case TCircuitModel::cmParallelRL:
        return {{ParallelR, ParallelL}};
      case TCircuitModel::cmSeriesRLC:
        return SeriesRLC();
      case TCircuitModel::cmParallelRLC:
        return ParallelRLC();
      case TCircuitModel::cmCapacitor: {
        auto starts = SeriesRLC();
        // From R, L, C to the capacitor's order C, ESR, ESL. The braces copy all three before s is
        // overwritten.
        for (TValues& s : starts) s = {s[2], s[0], s[1]};
        return starts;
      }
      case TCircuitModel::cmCoil:
        return Coil();
      case TCircuitModel::cmLoudspeaker:
        return Loudspeaker();
      case TCircuitModel::cmLossyLoudspeaker:
        return {};  // from the plain loudspeaker's fit
    }
    return {};
  }

 private:
  const std::vector<TPrepared>& Points;
  TReadings Read;
  double SeriesR, ParallelR, SeriesL, ParallelL, SeriesC, ParallelC, AnyR;

  double Least(const std::vector<double>& v) const { return *std::min_element(v.begin(), v.end()); }
  double Most(const std::vector<double>& v) const { return *std::max_element(v.begin(), v.end()); }

  // X = L w - (1/C) / w is linear in L and 1/C.
  std::vector<TValues> SeriesRLC() const {
    TMatrix a;
    std::vector<double> b;
    for (const TPrepared& p : Points) {
      a.push_back({p.W / p.Sigma, -1.0 / (p.W * p.Sigma)});
      b.push_back(p.Z.imag() / p.Sigma);
    }
    const auto x = SolveLinearSquares(a, b);
    // Defaults for when the solution is missing or not positive: an L this small and a C this
    // large have at most a thousandth of |Z| as reactance, so they hardly count in series.
    double l = 1e-3 * Least(Read.LOfAbs), c = 1e3 * Most(Read.COfAbs);
    if (x && (*x)[0] > 0.0) l = (*x)[0];
    if (x && (*x)[1] > 0.0) c = 1.0 / (*x)[1];
    // The second start takes C from the lowest frequency and L from the highest, where each
    // dominates a series circuit.
    const double lowC = Usable(Read.Cs.front()) ? Read.Cs.front() : SeriesC;
    const double highL = Usable(Read.Ls.back()) ? Read.Ls.back() : SeriesL;
    return {{SeriesR, l, c}, {SeriesR, highL, lowC}};
  }

  // B = C w - (1/L) / w is linear in C and 1/L.
  std::vector<TValues> ParallelRLC() const {
    TMatrix a;
    std::vector<double> b;
    for (const TPrepared& p : Points) {
      // As Y = 1 / Z, an error in Z reaches Y divided by |Z|^2: 1 ohm on 100 ohm is 1e-4 siemens,
      // a weight of 1e4.
      const double weight = std::norm(p.Z) / p.Sigma;  // 1 / sigma of Y
      a.push_back({p.W * weight, -weight / p.W});
      b.push_back(p.Y.imag() * weight);
    }
    const auto x = SolveLinearSquares(a, b);
    // The reverse of the series case: a tiny C and a huge L are the ones that hardly count in
    // parallel.
    double c = 1e-3 * Least(Read.COfAbs), l = 1e3 * Most(Read.LOfAbs);
    if (x && (*x)[0] > 0.0) c = (*x)[0];
    if (x && (*x)[1] > 0.0) l = 1.0 / (*x)[1];
    const double lowL = Usable(Read.Lp.front()) ? Read.Lp.front() : ParallelL;
    const double highC = Usable(Read.Cp.back()) ? Read.Cp.back() : ParallelC;
    return {{ParallelR, l, c}, {ParallelR, lowL, highC}};
  }

  // Z (1 - w^2 L C + j w R C) = R + j w L is linear in R, L, LC and RC.
  std::vector<TValues> Coil() const {
    // Each point gives two rows, the real and the imaginary part of the equation above solved for
    // Z. The measured Z also stands in the columns for LC and RC, so noise biases the result; it
    // serves only as a start.
    TMatrix a;
    std::vector<double> b;
    for (const TPrepared& p : Points) {
      const double x = p.Z.real(), y = p.Z.imag(), w = p.W, s = p.Sigma;
      a.push_back({1.0 / s, 0.0, w * w * x / s, w * y / s});
      b.push_back(x / s);
      a.push_back({0.0, w / s, w * w * y / s, -w * x / s});
      b.push_back(y / s);
    }
    std::vector<TValues> starts;
    const double r = Usable(Read.Rs.front()) ? Read.Rs.front() : SeriesR;
    const double l = Usable(Read.Ls.front()) ? Read.Ls.front() : SeriesL;
    // C comes from LC / L: 1e-13 over 1 mH gives 100 pF. The fourth unknown, RC, is solved for but
    // not needed.
    if (const auto x = SolveLinearSquares(a, b); x && (*x)[1] > 0.0 && (*x)[2] > 0.0)
      starts.push_back({(*x)[1], (*x)[0] > 0.0 ? (*x)[0] : r, (*x)[2] / (*x)[1]});
    // Else the resonance is taken as a decade above the band when the top looks
    // inductive, at the top point when it looks capacitive.
    const TPrepared& top = Points.back();
    const double c = Usable(Read.Cp.back()) ? Read.Cp.back() : 1.0 / (100.0 * top.W * top.W * l);
    // Added even when the linear solution worked, so there is a start in either case.
    starts.push_back({l, r, c});
    return starts;
  }

  // The voice coil from the ends of the band, then the moving mass from what is
  // left: its admittance is 1/Res + j (Cmes w - (1/Lces) / w), linear in all three.
  std::vector<TValues> Loudspeaker() const {
    const TPrepared& top = Points.back();
    // A top point that is not inductive leaves no reading of Le, so it starts too small to matter.
    const double le = top.Z.imag() > 0 ? top.Z.imag() / top.W : 1e-3 * Least(Read.LOfAbs);
    double re = std::numeric_limits<double>::infinity();
    for (const TPrepared& p : Points) re = std::min(re, p.Z.real());
    // A real part at or below zero cannot start a logarithm, so half the least |Z| stands in.
    if (!(re > 0.0)) re = 0.5 * Least(Read.AbsZ);
    TMatrix a;
    std::vector<double> b;
    double peak = 0.0, peakW = Points.front().W;
    for (const TPrepared& p : Points) {
      const TComplex zm = p.Z - re - TComplex(0.0, p.W * le);
      // A point that the voice coil explains exactly has no admittance to read. This can happen at
      // the top point, from which le was taken.
      if (std::abs(zm) == 0.0) continue;
      const TComplex ym = 1.0 / zm;
      const double weight = std::norm(zm) / p.Sigma;
      // The conductance gets a row of its own, apart from the susceptance, with the same weight as
      // in ParallelRLC.
      a.push_back({weight, 0.0, 0.0});
      b.push_back(ym.real() * weight);
      a.push_back({0.0, p.W * weight, -weight / p.W});
      b.push_back(ym.imag() * weight);
      if (std::abs(zm) > peak) {
        peak = std::abs(zm);
        peakW = p.W;
      }
    }
    // Without a reading: a resonance at the peak with a Qms of 3.
    double res = peak > 0.0 ? peak : Most(Read.AbsZ), cmes = 3.0 / (peakW * res),
           lces = 1.0 / (peakW * peakW * cmes);
    // Cmes and Lces are replaced together or not at all, since they set the resonance between
    // them. Res keeps the height of the peak when the fitted conductance is not positive.
    if (const auto x = SolveLinearSquares(a, b); x && (*x)[1] > 0.0 && (*x)[2] > 0.0) {
      if ((*x)[0] > 0.0) res = 1.0 / (*x)[0];
      cmes = (*x)[1];
      lces = 1.0 / (*x)[2];
    }
    std::vector<TValues> starts{{re, le, res, lces, cmes}};
    // The same resonance with a lower and a higher Q.
    for (double q : {0.3, 3.0}) starts.push_back({re, le, res, lces / q, cmes * q});
    return starts;
  }
};

// One run of the solver from one start. Each point gives two residuals, the real and the imaginary
// part of the misfit in units of its Sigma.
std::optional<TLeastSquares> FitFrom(TCircuitModel model, const std::vector<TPrepared>& points,
                                     const TValues& start) {
  const TResiduals residuals = [&](std::span<const double> q, std::span<double> out) {
    const TValues v = ValuesOfLogs(q);
    for (std::size_t i = 0; i < points.size(); ++i) {
      const TComplex d =
          (ModelImpedance(model, v, points[i].Frequency) - points[i].Z) / points[i].Sigma;
      out[2 * i] = d.real();
      out[2 * i + 1] = d.imag();
    }
  };
  TValues logs;
  // A start value of zero has a logarithm of minus infinity, which is clamped to -60. A negative
  // one gives NaN, which passes through the clamp and is turned away by the check after it.
  for (double v : start) logs.push_back(std::clamp(std::log(v), -LogBound, LogBound));
  for (double q : logs)
    if (!std::isfinite(q)) return {};
  return MinimiseSquares(residuals, 2 * points.size(), logs);
}

// The best of the runs from each start: converged before not, then the lowest sum.
std::optional<TLeastSquares> BestFit(TCircuitModel model, const std::vector<TPrepared>& points,
                                     const std::vector<TValues>& starts) {
  // Stays empty when no start could be run. A run that did not converge can still be the result,
  // and callers must look at Converged.
  std::optional<TLeastSquares> best;
  for (const TValues& start : starts) {
    auto run = FitFrom(model, points, start);
    if (!run) continue;
    if (!best || (run->Converged && !best->Converged) ||
        (run->Converged == best->Converged && run->ChiSquare < best->ChiSquare))
      best = std::move(run);
  }
  return best;
}

// The lossy loudspeaker is fitted in two stages, as Rle has no start value that is read straight
// from the curve.
std::optional<TLeastSquares> Solve(TCircuitModel model, const std::vector<TPrepared>& points) {
  const TStarts starts(points);
  if (model != TCircuitModel::cmLossyLoudspeaker) return BestFit(model, points, starts.For(model));
  // The loss across Le from a range of sizes, around the plain model's fit.
  const auto plain =
      BestFit(TCircuitModel::cmLoudspeaker, points, starts.For(TCircuitModel::cmLoudspeaker));
  if (!plain) return {};
  const TValues v = ValuesOfLogs(plain->X);
  const double topW = points.back().W;
  // Rle starts at multiples of the reactance of Le at the top of the band: 0.5 mH at 20 kHz is 63
  // ohm, so 63, 188, 628 and 6283 ohm. Each is tried with Le as fitted and doubled, eight starts
  // in all.
  std::vector<TValues> lossy;
  for (double le : {1.0, 2.0})
    for (double rle : {1.0, 3.0, 10.0, 100.0})
      lossy.push_back({v[0], v[1] * le, rle * topW * v[1], v[2], v[3], v[4]});
  return BestFit(model, points, lossy);
}

// 1 mH with 1 uF gives 5.03 kHz.
double SelfResonance(double l, double c) {
  return 1.0 / (2.0 * std::numbers::pi * std::sqrt(l * c));
}

// The rule takes logarithms because the fit's covariance is that of the logarithms, and the two go
// into PropagateOne together.
struct TDerivedRule {
  std::string_view Name, Unit;
  TFunctionOfValues Of;  // of the natural logarithms of the element values
};

std::vector<TDerivedRule> DerivedRules(TCircuitModel model) {
  const auto resonance = [](std::string_view name, std::size_t l, std::size_t c) {
    return TDerivedRule{name, "Hz", [l, c](const TValues& q) {
                          const TValues v = Exponentials(q);
                          return SelfResonance(v[l], v[c]);
                        }};
  };
  // Re, Res, Lces, Cmes at these places in the values.
  const auto loudspeaker = [](std::size_t re, std::size_t res, std::size_t lces, std::size_t cmes) {
    // These lambdas capture by copy because the rules are called after this function has returned.
    const auto fs = [=](const TValues& v) { return SelfResonance(v[lces], v[cmes]); };
    // Qms is w Cmes Res and Qes the same with Re. With fs = 50 Hz, Cmes = 300 uF, Res = 40 ohm and
    // Re = 6 ohm they are 3.77 and 0.57, and Qts is 0.49.
    const auto qms = [=](const TValues& v) {
      return 2.0 * std::numbers::pi * fs(v) * v[cmes] * v[res];
    };
    const auto qes = [=](const TValues& v) {
      return 2.0 * std::numbers::pi * fs(v) * v[cmes] * v[re];
    };
    return std::vector<TDerivedRule>{
        {"fs", "Hz", [=](const TValues& q) { return fs(Exponentials(q)); }},
        {"Qms", "", [=](const TValues& q) { return qms(Exponentials(q)); }},
        {"Qes", "", [=](const TValues& q) { return qes(Exponentials(q)); }},
        {"Qts", "", [=](const TValues& q) {
           const TValues v = Exponentials(q);
           return qms(v) * qes(v) / (qms(v) + qes(v));
         }}};
  };
  switch (model) {
    // The numbers are places in the model's element list, L before C for a resonance, and must
    // change with that list.
    case TCircuitModel::cmSeriesRLC:
    case TCircuitModel::cmParallelRLC:
      return {resonance("f0", 1, 2)};
    case TCircuitModel::cmCapacitor:
      return {resonance("fsr", 2, 0)};
    case TCircuitModel::cmCoil:
      return {resonance("fsr", 0, 2)};
    case TCircuitModel::cmLoudspeaker:
      return loudspeaker(0, 2, 3, 4);
    case TCircuitModel::cmLossyLoudspeaker:
      return loudspeaker(0, 3, 4, 5);
    default:
      return {};
  }
}

TModelFit Summarise(TCircuitModel model, const std::vector<TPrepared>& points,
                    const TLeastSquares& solution) {
  TModelFit fit;
  fit.Model = model;
  fit.Converged = solution.Converged;
  fit.ChiSquare = solution.ChiSquare;
  // Two numbers per point less one per element: 50 points and 5 elements give 95. Prepare's check
  // on the number of points keeps this above zero, which the divisions below need.
  fit.DegreesOfFreedom = static_cast<int>(2 * points.size() - solution.X.size());
  fit.ReducedChiSquare = fit.ChiSquare / fit.DegreesOfFreedom;
  // The reduced chi-square of a true model scatters around 1 by sqrt(2 / degrees of freedom);
  // three times that is allowed. With 95 degrees of freedom the limit is 1.44.
  fit.Holds = fit.ReducedChiSquare <= 1.0 + 3.0 * std::sqrt(2.0 / fit.DegreesOfFreedom);
  fit.LogCovariance = solution.Covariance;
  // Scales the uncertainties by the scatter the fit really left. Infinite variances are skipped,
  // as infinity times a zero chi-square would be NaN.
  for (auto& row : fit.LogCovariance)
    for (double& c : row)
      if (std::isfinite(c)) c *= fit.ReducedChiSquare;
  // An element the fit drove to the bound is one the curve does not show: it
  // went to nothing (a short, an open) and has no meaningful size.
  TValues logs = solution.X;
  const double infinity = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < logs.size(); ++i) {
    logs[i] = std::clamp(logs[i], -LogBound, LogBound);
    // Anything within 1 of the bound counts as being at it, since the solver may stop just short.
    if (std::abs(logs[i]) < LogBound - 1.0) continue;
    // The clearing also zeroes the diagonal, so the infinite variance has to be set after it.
    for (std::size_t j = 0; j < logs.size(); ++j)
      fit.LogCovariance[i][j] = fit.LogCovariance[j][i] = 0.0;
    fit.LogCovariance[i][i] = infinity;
  }

  const TValues values = Exponentials(logs);
  const auto elements = ModelElements(model);
  // An error in ln v is a relative error in v, hence the factor: 100 ohm with a variance of 1e-4
  // in its logarithm is known to 1 ohm.
  for (std::size_t i = 0; i < values.size(); ++i)
    fit.Elements.push_back({elements[i].Name, elements[i].Unit, values[i],
                            values[i] * std::sqrt(fit.LogCovariance[i][i])});
  for (const TDerivedRule& rule : DerivedRules(model)) {
    const TUncertain u = PropagateOne(rule.Of, logs, fit.LogCovariance);
    fit.Derived.push_back({rule.Name, rule.Unit, u.Value, u.Uncertainty});
  }
  // The root mean square of |model - Z| / |Z|, without Sigma: 0.01 means the curve is met to about
  // 1 percent.
  double sum = 0.0;
  for (const TPrepared& p : points)
    sum += std::norm(ModelImpedance(model, values, p.Frequency) - p.Z) / std::norm(p.Z);
  fit.RelativeResidual = std::sqrt(sum / static_cast<double>(points.size()));
  return fit;
}

std::optional<std::vector<TPrepared>> Prepare(const std::vector<TFitPoint>& points,
                                              std::size_t elements, std::string_view model,
                                              std::string& error) {
  if (points.empty()) {
    error = "no points to fit";
    return {};
  }
  // Each point gives two numbers, and there must be more numbers than elements so that a degree of
  // freedom is left: 5 elements need 3 points, 6 need 4.
  if (2 * points.size() <= elements) {
    error = "a fit of the " + std::string(model) + " model needs at least " +
            std::to_string(elements / 2 + 1) + " points, the curve has " +
            std::to_string(points.size());
    return {};
  }
  std::vector<TPrepared> prepared;
  for (const TFitPoint& p : points) {
    // Written as a negation so that NaN is refused as well.
    if (!(p.Frequency > 0.0) || !std::isfinite(p.Frequency)) {
      error = "cannot fit a point at " + Number(p.Frequency) + " Hz: frequencies must be positive";
      return {};
    }
    if (!std::isfinite(p.Z.real()) || !std::isfinite(p.Z.imag()) || std::abs(p.Z) == 0.0) {
      error = "cannot fit the point at " + Number(p.Frequency) + " Hz: its impedance is " +
              (std::abs(p.Z) == 0.0 ? "zero" : "not a number");
      return {};
    }
    if (!(p.Sigma > 0.0) || !std::isfinite(p.Sigma)) {
      error = "cannot fit the point at " + Number(p.Frequency) +
              " Hz: it has no uncertainty to weigh it by";
      return {};
    }
    prepared.push_back(
        {p.Frequency, 2.0 * std::numbers::pi * p.Frequency, p.Z, 1.0 / p.Z, p.Sigma});
  }
  // TStarts and Solve take the first and the last point as the ends of the band, so the caller's
  // order must not reach them.
  std::sort(prepared.begin(), prepared.end(),
            [](const TPrepared& a, const TPrepared& b) { return a.Frequency < b.Frequency; });
  return prepared;
}

}  // namespace

// Relies on Elements keeping the order of ModelElements, as Summarise fills it. Derived values
// play no part.
std::complex<double> TModelFit::Impedance(double frequency) const {
  TValues v;
  for (const TFitValue& e : Elements) v.push_back(e.Value);
  return ModelImpedance(Model, v, frequency);
}

// Elements are searched before derived values. The name must match exactly, case included.
std::optional<TFitValue> TModelFit::Find(std::string_view name) const {
  for (const auto* list : {&Elements, &Derived})
    for (const TFitValue& v : *list)
      if (v.Name == name) return v;
  return {};
}

// `error` is set only when nothing is returned. A fit whose iterations ran out is still returned,
// with Converged false.
std::optional<TModelFit> FitModel(TCircuitModel model, const std::vector<TFitPoint>& points,
                                  std::string& error) {
  const auto prepared =
      Prepare(points, ModelElements(model).size(), CircuitModelName(model), error);
  if (!prepared) return {};
  const auto solution = Solve(model, *prepared);
  if (!solution) {
    error =
        "the " + std::string(CircuitModelName(model)) + " model could not be fitted to the curve";
    return {};
  }
  return Summarise(model, *prepared, *solution);
}

std::optional<TModelFit> FitSimplestModel(const std::vector<TFitPoint>& points,
                                          std::string& error) {
  std::vector<TModelFit> fits;
  std::string firstError;
  for (TCircuitModel model : AllCircuitModels) {
    // The capacitor is the series RLC under its own names.
    if (model == TCircuitModel::cmCapacitor) continue;
    // The models come in order of their number of elements; once one holds, none
    // with more elements would be chosen over it.
    const std::size_t elements = ModelElements(model).size();
    // Only a fit with strictly fewer elements ends the search, so models of equal size are all
    // tried and can compete.
    if (std::any_of(fits.begin(), fits.end(),
                    [&](const TModelFit& f) { return f.Holds && f.Elements.size() < elements; }))
      break;
    std::string why;
    // A fit that did not converge is dropped without a message, as `why` stays empty then. That is
    // why a general message is needed below.
    auto fit = FitModel(model, points, why);
    if (fit && fit->Converged)
      fits.push_back(std::move(*fit));
    else if (firstError.empty())
      firstError = why;
  }
  if (fits.empty()) {
    error = firstError.empty() ? "no model could be fitted to the curve" : firstError;
    return {};
  }
  double best = std::numeric_limits<double>::infinity();
  for (const TModelFit& f : fits) best = std::min(best, f.ReducedChiSquare);
  // When no model gets down to 1, the best one sets the standard, so a curve whose uncertainties
  // were put too low still gets a model.
  const double reference = std::max(1.0, best);
  const TModelFit* chosen = nullptr;
  for (const TModelFit& f : fits) {
    // With a best value of 4 and 95 degrees of freedom the reach is 5.74, so a model with fewer
    // elements at 5 is preferred to the best one.
    const double reach = reference * (1.0 + 3.0 * std::sqrt(2.0 / f.DegreesOfFreedom));
    if (f.ReducedChiSquare > reach) continue;
    // Fewest elements first. Between equal numbers the degrees of freedom are equal too, so the
    // plain chi-squares can be compared.
    if (!chosen || f.Elements.size() < chosen->Elements.size() ||
        (f.Elements.size() == chosen->Elements.size() && f.ChiSquare < chosen->ChiSquare))
      chosen = &f;
  }
  // Never null: the fit with the lowest reduced chi-square is always within its own reach.
  return *chosen;
}

// The lowered copy serves only the test for "auto". CircuitModelNamed ignores case itself, and the
// message quotes the text as typed.
std::optional<TFitChoice> ParseFitChoice(std::string_view text, std::string& error) {
  std::string lower;
  for (char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "auto") return TFitChoice{};
  if (const auto model = CircuitModelNamed(text)) return TFitChoice{false, *model};
  error = "unknown model '" + std::string(text) + "' (auto";
  for (TCircuitModel m : AllCircuitModels) error += ", " + std::string(CircuitModelName(m));
  error += ")";
  return {};
}

std::optional<TModelFit> FitChosen(const TFitChoice& choice, const std::vector<TFitPoint>& points,
                                   std::string& error) {
  return choice.Auto ? FitSimplestModel(points, error) : FitModel(choice.Model, points, error);
}
