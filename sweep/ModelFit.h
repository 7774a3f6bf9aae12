#pragma once
// Fitting a circuit model to a measured impedance curve: weighted least squares
// over the real and imaginary parts of every point, each element value on a log
// scale (so it stays positive), start values read from the curve itself. Each
// value comes with its 1-sigma uncertainty from the covariance scaled by the
// reduced chi-square, which also says how well the model holds.

#include <complex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sweep/ImpedanceModels.h"
#include "sweep/Uncertain.h"

// One measured point.
struct TFitPoint {
  double Frequency = 0.0;  // hertz
  std::complex<double> Z;  // ohm
  double Sigma = 0.0;      // ohm, the 1-sigma uncertainty of the real and of the imaginary part
};

struct TFitValue {
  std::string_view Name;  // an element's name ("Cmes") or a derived one ("fs")
  std::string_view Unit;  // "ohm", "F", "H", "Hz", or empty for a ratio
  double Value = 0.0;
  double Uncertainty = 0.0;  // 1 sigma; infinite when the curve does not determine the value
};

struct TModelFit {
  TCircuitModel Model = TCircuitModel::cmR;
  std::vector<TFitValue> Elements;  // in the order of ModelElements
  // What follows from the elements: resonances; a loudspeaker's fs, Qms, Qes, Qts.
  std::vector<TFitValue> Derived;
  // Of the natural logarithms of the element values, scaled by the reduced chi-square.
  TMatrix LogCovariance;
  double ChiSquare = 0.0;
  int DegreesOfFreedom = 0;  // twice the points less the elements
  double ReducedChiSquare = 0.0;
  // The root mean square of |Zmeasured - Zmodel| / |Zmeasured|: the misfit as a
  // person reads it, whatever the uncertainties.
  double RelativeResidual = 0.0;
  // The chi-square is what the uncertainties allow (below the mean plus three
  // standard deviations of its distribution for these degrees of freedom).
  bool Holds = false;
  bool Converged = false;

  std::complex<double> Impedance(double frequency) const;
  // An element or a derived value by name; nothing when the model has none.
  std::optional<TFitValue> Find(std::string_view name) const;
};

// Fits one model. Nothing, with `error` set to one line for the user, when the
// points cannot be fitted: too few for the model, a frequency, impedance or
// uncertainty that is not a positive finite number.
std::optional<TModelFit> FitModel(TCircuitModel model, const std::vector<TFitPoint>& points,
                                  std::string& error);

// Fits the models from the fewest elements up, until one holds, and keeps the
// simplest that explains the data within the uncertainties: of those whose
// reduced chi-square is within reach of the best one's (or of 1, whichever is
// larger), the one with the fewest elements, then the lowest chi-square. When
// the uncertainties are understated and no model holds, every model is fitted
// and the best sets the scale.
std::optional<TModelFit> FitSimplestModel(const std::vector<TFitPoint>& points, std::string& error);

// What a person asks for: "auto" or a model's name.
struct TFitChoice {
  bool Auto = true;
  TCircuitModel Model = TCircuitModel::cmR;
};
std::optional<TFitChoice> ParseFitChoice(std::string_view text, std::string& error);
std::optional<TModelFit> FitChosen(const TFitChoice& choice, const std::vector<TFitPoint>& points,
                                   std::string& error);
