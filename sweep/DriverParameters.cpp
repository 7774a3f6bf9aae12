/*
 * Derives a loudspeaker's moving mass, compliance, equivalent volume and force factor from how its
 * resonance shifts between two fitted curves. DriverCurveOf reduces a fit to resonance values with
 * their correlations; AddedMassMethod or KnownVolumeMethod then checks two such curves and packs
 * them into one vector of logarithms with a covariance matrix. Each result is a function of that
 * vector, passed through the same propagation.
 */
#include "sweep/DriverParameters.h"

#include <charconv>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

using TValues = std::vector<double>;

constexpr double TwoPi = 2.0 * std::numbers::pi;

// Four significant digits, with a point whatever the locale: 45.678 becomes 45.68.
std::string Number(double v) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, v, std::chars_format::general, 4);
  return {text, result.ptr};
}

// To first order this is also the variance of the value's natural logarithm, which is why it can
// go straight into the covariance: 2 % gives 0.0004. The value must not be zero.
double RelativeVariance(const TUncertain& u) {
  const double r = u.Uncertainty / u.Value;
  return r * r;
}

bool Positive(const TUncertain& u) { return u.Value > 0.0 && std::isfinite(u.Value); }

// Everything the two methods use, as natural logarithms with their covariance:
// the free-air curve's Re, Fs and Qes; the second curve's Fs and Qes; the mass or
// volume; the cone area (1 when not known, and never used then).
enum { xRe, xFs, xQes, xFs2, xQes2, xAdded, xArea, xCount };

struct TInputs {
  TValues X = TValues(xCount, 0.0);
  TMatrix Covariance = TMatrix(xCount, std::vector<double>(xCount, 0.0));
};

// The logarithm of a value the method does not use may be of zero; it then
// stays 0 with no variance.
void Put(TInputs& in, int index, const TUncertain& u) {
  if (!Positive(u)) return;
  in.X[index] = std::log(u.Value);
  in.Covariance[index][index] = RelativeVariance(u);
}

// The off-diagonal terms of values from one curve.
void Correlate(TInputs& in, int a, int b, double correlation) {
  // Reads both variances from the diagonal, so the two values must have been Put before.
  if (correlation == 0.0) return;
  in.Covariance[a][b] = in.Covariance[b][a] =
      correlation * std::sqrt(in.Covariance[a][a] * in.Covariance[b][b]);
}

// The free-air and second curves are treated as independent: correlations are set within a curve,
// none between the two.
TInputs InputsOf(const TDriverCurve& free, const TDriverCurve& second, const TUncertain& added,
                 const TUncertain& area) {
  TInputs in;
  Put(in, xRe, free.Re);
  Put(in, xFs, free.Fs);
  Put(in, xQes, free.Qes);
  Put(in, xFs2, second.Fs);
  Put(in, xQes2, second.Qes);
  Put(in, xAdded, added);
  Put(in, xArea, area);
  Correlate(in, xRe, xFs, free.Correlation[0][1]);
  Correlate(in, xRe, xQes, free.Correlation[0][2]);
  Correlate(in, xFs, xQes, free.Correlation[1][2]);
  Correlate(in, xFs2, xQes2, second.Correlation[1][2]);
  return in;
}

// rho c^2 Sd^2: the stiffness of a volume of air on the cone, times that volume.
double AirStiffnessVolume(const TAir& air, double area) {
  return air.Density * air.SpeedOfSound * air.SpeedOfSound * area * area;
}

double BlOf(double fs, double mms, double re, double qes) {
  // This is Qes = 2 pi fs Mms Re / Bl^2 solved for Bl. With 50 Hz, 0.02 kg, 6 ohm and Qes 0.5 it
  // gives about 8.68.
  return std::sqrt(TwoPi * fs * mms * re / qes);
}

TUncertain Propagated(const TFunctionOfValues& f, const TInputs& in) {
  return PropagateOne(f, in.X, in.Covariance);
}

// The added-mass method compares the second curve by its Fs alone and so passes false for withQes
// there.
bool HasResonance(const TDriverCurve& curve, bool withQes, std::string_view which,
                  std::string& error) {
  if (Positive(curve.Fs) && Positive(curve.Re) && (!withQes || Positive(curve.Qes))) return true;
  error = "the " + std::string(which) + " curve gives no resonance to compare";
  return false;
}

}  // namespace

std::optional<TDriverCurve> DriverCurveOf(const TModelFit& fit) {
  if (fit.Model != TCircuitModel::cmLoudspeaker && fit.Model != TCircuitModel::cmLossyLoudspeaker)
    return {};
  const auto get = [&](std::string_view name) {
    const TFitValue v = *fit.Find(name);
    return TUncertain{v.Value, v.Uncertainty};
  };
  TDriverCurve curve{get("Re"), get("Le"), get("fs"), get("Qms"), get("Qes"), get("Qts")};
  // The correlations of the logarithms of Re, fs and Qes, through the elements'.
  const bool lossy = fit.Model == TCircuitModel::cmLossyLoudspeaker;
  // Positions in the fit's element list, which the rows of LogCovariance must follow too; the
  // lossy model has one more element ahead of this pair.
  const std::size_t re = 0, lces = lossy ? 4 : 3, cmes = lces + 1;
  // The logarithm of 1 / (2 pi sqrt(L C)).
  const auto fs = [=](const TValues& q) { return -std::log(TwoPi) - 0.5 * (q[lces] + q[cmes]); };
  const TValues q = [&] {
    TValues logs;
    for (const TFitValue& e : fit.Elements) logs.push_back(std::log(e.Value));
    return logs;
  }();
  // The order Re, fs, Qes fixes the indices 0, 1, 2 of Correlation, which InputsOf relies on. The
  // last function is Qes = 2 pi fs Cmes Re in logarithms.
  const TPropagated p =
      Propagate({[=](const TValues& x) { return x[re]; }, fs,
                 [=](const TValues& x) { return std::log(TwoPi) + fs(x) + x[cmes] + x[re]; }},
                q, fit.LogCovariance);
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = i + 1; j < 3; ++j) {
      // A value with no variance gets correlation 0 instead of a division by zero.
      const double scale = std::sqrt(p.Covariance[i][i] * p.Covariance[j][j]);
      curve.Correlation[i][j] = curve.Correlation[j][i] =
          scale > 0.0 && std::isfinite(scale) ? p.Covariance[i][j] / scale : 0.0;
    }
  return curve;
}

// Builds a curve from stated values instead of a fit. Le and the correlations are not set here,
// and Qms and Qes are taken as independent.
TDriverCurve DriverCurveOf(TUncertain re, TUncertain fs, TUncertain qms, TUncertain qes) {
  TDriverCurve curve;
  curve.Re = re;
  curve.Fs = fs;
  curve.Qms = qms;
  curve.Qes = qes;
  // The two Q values combine like parallel resistors: 4 and 0.5 give 0.444. The smaller one
  // dominates the uncertainty as well, with weight 0.889 against 0.111.
  const double qts = qms.Value * qes.Value / (qms.Value + qes.Value);
  // d ln Qts = (Qes d ln Qms + Qms d ln Qes) / (Qms + Qes)
  const double sum = qms.Value + qes.Value;
  const double relative = std::sqrt(std::pow(qes.Value / sum, 2) * RelativeVariance(qms) +
                                    std::pow(qms.Value / sum, 2) * RelativeVariance(qes));
  curve.Qts = {qts, qts * relative};
  return curve;
}

double ConeAreaOfDiameter(double diameter) { return std::numbers::pi * diameter * diameter / 4.0; }

// The suspension's stiffness is the same in both sweeps, so the moving mass is the added mass over
// (fs / loaded fs)^2 - 1. With 10 g taking 50 Hz down to 40 Hz, that is 10 / 0.5625, about 17.8 g.
std::optional<TDriverMechanics> AddedMassMethod(const TDriverCurve& freeAir,
                                                const TDriverCurve& loaded, TUncertain mass,
                                                TUncertain coneArea, const TAir& air,
                                                std::string& error) {
  if (!Positive(mass)) {
    error = "the added mass must be more than zero";
    return {};
  }
  if (coneArea.Value != 0.0 && !Positive(coneArea)) {
    error = "the cone area must be more than zero";
    return {};
  }
  if (!HasResonance(freeAir, true, "free-air", error) ||
      !HasResonance(loaded, false, "mass-loaded", error))
    return {};
  // Equal resonances would divide by zero below, and a higher one would give a negative mass.
  if (!(loaded.Fs.Value < freeAir.Fs.Value)) {
    error = "the added mass did not lower the resonance: " + Number(loaded.Fs.Value) +
            " Hz with it, " + Number(freeAir.Fs.Value) + " Hz without";
    return {};
  }
  const TInputs in = InputsOf(freeAir, loaded, mass, coneArea);
  const auto mms = [](const TValues& x) {
    const double ratio = std::exp(2.0 * (x[xFs] - x[xFs2]));
    return std::exp(x[xAdded]) / (ratio - 1.0);
  };
  const auto cms = [=](const TValues& x) {
    return 1.0 / (std::pow(TwoPi * std::exp(x[xFs]), 2) * mms(x));
  };
  TDriverMechanics out;
  // Every result is propagated from the original inputs, not from Mms already worked out, so
  // inputs shared between the formulas keep their correlation.
  out.Mms = Propagated(mms, in);
  out.Cms = Propagated(cms, in);
  out.Bl = Propagated(
      [=](const TValues& x) {
        return BlOf(std::exp(x[xFs]), mms(x), std::exp(x[xRe]), std::exp(x[xQes]));
      },
      in);
  // An unknown area stands as logarithm 0, that is 1 m^2, so Vas must not be computed from it.
  if (Positive(coneArea))
    out.Vas = Propagated(
        [=](const TValues& x) { return AirStiffnessVolume(air, std::exp(x[xArea])) * cms(x); }, in);
  return out;
}

// Vas is the box volume times (fc Qec) / (fs Qes) - 1. For 0.02 m^3, 50 Hz with Qes 0.5 and 75 Hz
// with Qec 0.75, the ratio is 56.25 / 25 = 2.25 and Vas 0.025 m^3.
std::optional<TDriverMechanics> KnownVolumeMethod(const TDriverCurve& freeAir,
                                                  const TDriverCurve& boxed, TUncertain boxVolume,
                                                  TUncertain coneArea, const TAir& air,
                                                  std::string& error) {
  if (!Positive(boxVolume)) {
    error = "the box volume must be more than zero";
    return {};
  }
  if (coneArea.Value != 0.0 && !Positive(coneArea)) {
    error = "the cone area must be more than zero";
    return {};
  }
  if (!HasResonance(freeAir, true, "free-air", error) || !HasResonance(boxed, true, "boxed", error))
    return {};
  const double raised = boxed.Fs.Value * boxed.Qes.Value / (freeAir.Fs.Value * freeAir.Qes.Value);
  // At a ratio of 1 Vas and Cms would be zero and Mms infinite.
  if (!(raised > 1.0)) {
    error = "the box did not raise the resonance: fc Qec is " + Number(raised) +
            " times fs Qes, more than 1 expected";
    return {};
  }
  const TInputs in = InputsOf(freeAir, boxed, boxVolume, coneArea);
  const auto vas = [](const TValues& x) {
    return std::exp(x[xAdded]) * (std::exp(x[xFs2] + x[xQes2] - x[xFs] - x[xQes]) - 1.0);
  };
  TDriverMechanics out;
  out.Vas = Propagated(vas, in);
  // Vas needs no cone area, but the other three do, so without one Vas is the only result filled
  // in.
  if (Positive(coneArea)) {
    const auto cms = [=](const TValues& x) {
      return vas(x) / AirStiffnessVolume(air, std::exp(x[xArea]));
    };
    const auto mms = [=](const TValues& x) {
      // The mass that resonates with this compliance at the free-air fs.
      return 1.0 / (std::pow(TwoPi * std::exp(x[xFs]), 2) * cms(x));
    };
    out.Cms = Propagated(cms, in);
    out.Mms = Propagated(mms, in);
    out.Bl = Propagated(
        [=](const TValues& x) {
          return BlOf(std::exp(x[xFs]), mms(x), std::exp(x[xRe]), std::exp(x[xQes]));
        },
        in);
  }
  return out;
}
