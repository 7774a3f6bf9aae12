// Fits to curves made from the models' own formulas, clean and with a seeded
// noise of the size each point states: the values come back within what the fit
// says it knows them to, and the simplest model that explains a curve is picked.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "FitCurves.h"
#include "sweep/ModelFit.h"

namespace {

using enum TCircuitModel;

std::string NameOf(TCircuitModel m) { return std::string(CircuitModelName(m)); }

TModelFit Fitted(TCircuitModel model, const std::vector<TFitPoint>& points) {
  std::string error;
  const auto fit = FitModel(model, points, error);
  EXPECT_TRUE(fit) << error;
  return fit.value_or(TModelFit{});
}

double ValueOf(const TModelFit& fit, std::string_view name) {
  const auto v = fit.Find(name);
  EXPECT_TRUE(v) << name;
  return v ? v->Value : std::nan("");
}

// Within `relative` of the truth, and within four of its own sigmas: the fit
// knows what it knows.
void ExpectFound(const TModelFit& fit, std::string_view name, double truth, double relative) {
  const auto v = fit.Find(name);
  ASSERT_TRUE(v) << name;
  EXPECT_NEAR(v->Value, truth, relative * truth) << name;
  EXPECT_LE(std::abs(v->Value - truth), 4.0 * v->Uncertainty + 1e-9 * truth)
      << name << " " << v->Value << " +- " << v->Uncertainty << ", truth " << truth;
}

// The noise a curve carries: none, and scatter as large as stated, from small to
// what a cheap card gives on a hard part.
const std::vector<TCurveShape> Noises{{.Noise = false},
                                      {.Uncertainty = 0.004, .Seed = 1},
                                      {.Uncertainty = 0.004, .Seed = 2},
                                      {.Uncertainty = 0.01, .Seed = 3}};

std::string Described(const TCurveShape& shape) {
  return shape.Noise
             ? "noise " + std::to_string(shape.Uncertainty) + " seed " + std::to_string(shape.Seed)
             : "no noise";
}

TEST(FitModel, LoudspeakerGivesFsReQmsQesQtsWithinOnePercent) {
  // fs = 1 / (2 pi sqrt(20 mH 200 uF)); Qms = 2 pi fs Cmes Res; Qes the same with Re.
  const double fs = 1.0 / (2.0 * std::numbers::pi * std::sqrt(20e-3 * 200e-6));
  const double qms = 2.0 * std::numbers::pi * fs * 200e-6 * 30.0;
  const double qes = 2.0 * std::numbers::pi * fs * 200e-6 * 6.0;
  for (const TCurveShape& shape : Noises) {
    SCOPED_TRACE(Described(shape));
    const TModelFit fit = Fitted(cmLoudspeaker, ModelCurve(cmLoudspeaker, Speaker, shape));
    ExpectFound(fit, "fs", fs, 0.01);
    ExpectFound(fit, "Re", 6.0, 0.01);
    ExpectFound(fit, "Qms", qms, 0.01);
    ExpectFound(fit, "Qes", qes, 0.01);
    ExpectFound(fit, "Qts", qms * qes / (qms + qes), 0.01);
    ExpectFound(fit, "Le", 0.5e-3, 0.01);
    EXPECT_TRUE(fit.Holds);
  }
}

TEST(FitModel, CoilGivesItsSelfResonanceWithinOnePercentAndLAndCWithinThree) {
  // (100 mH + 20 ohm) || 2 nF resonates at 11.25 kHz, inside the sweep.
  const std::vector<double> coil{100e-3, 20.0, 2e-9};
  const double fsr = 1.0 / (2.0 * std::numbers::pi * std::sqrt(100e-3 * 2e-9));
  for (const TCurveShape& shape : Noises) {
    SCOPED_TRACE(Described(shape));
    const TModelFit fit = Fitted(cmCoil, ModelCurve(cmCoil, coil, shape));
    ExpectFound(fit, "fsr", fsr, 0.01);
    ExpectFound(fit, "L", 100e-3, 0.03);
    ExpectFound(fit, "Cp", 2e-9, 0.03);
    ExpectFound(fit, "R", 20.0, 0.03);
  }
}

TEST(FitModel, CapacitorGivesCEsrEslWithinThreePercent) {
  // 4700 uF with 20 milliohm and 40 nH: self-resonant at 11.6 kHz.
  const std::vector<double> capacitor{4700e-6, 0.02, 40e-9};
  const double fsr = 1.0 / (2.0 * std::numbers::pi * std::sqrt(4700e-6 * 40e-9));
  for (TCurveShape shape : Noises) {
    shape.To = 40000;
    SCOPED_TRACE(Described(shape));
    const TModelFit fit = Fitted(cmCapacitor, ModelCurve(cmCapacitor, capacitor, shape));
    ExpectFound(fit, "C", 4700e-6, 0.03);
    ExpectFound(fit, "ESR", 0.02, 0.03);
    ExpectFound(fit, "ESL", 40e-9, 0.03);
    ExpectFound(fit, "fsr", fsr, 0.03);
  }
}

struct TModelCase {
  TCircuitModel Model;
  std::vector<double> Values;
};

// Each model with values whose effects all show between 20 Hz and 20 kHz.
const std::vector<TModelCase> EveryModel{
    {cmR, {47}},
    {cmC, {100e-9}},
    {cmL, {1e-3}},
    {cmSeriesRC, {10, 1e-6}},
    {cmParallelRC, {100e3, 10e-9}},
    {cmSeriesRL, {10, 1e-3}},
    {cmParallelRL, {1e3, 10e-3}},
    {cmSeriesRLC, {10, 1e-3, 1e-6}},
    {cmParallelRLC, {1e3, 1e-3, 1e-6}},
    {cmCapacitor, {10e-6, 0.5, 20e-6}},
    {cmCoil, {10e-3, 5, 20e-9}},
    {cmLoudspeaker, Speaker},
    {cmLossyLoudspeaker, {6.0, 1e-3, 20.0, 30.0, 20e-3, 200e-6}},
};

TEST(FitModel, EveryModelFindsItsOwnCleanCurveExactly) {
  for (const TModelCase& c : EveryModel) {
    SCOPED_TRACE(NameOf(c.Model));
    const TModelFit fit = Fitted(c.Model, ModelCurve(c.Model, c.Values, {.Noise = false}));
    ASSERT_EQ(fit.Elements.size(), c.Values.size());
    for (std::size_t i = 0; i < c.Values.size(); ++i)
      EXPECT_NEAR(fit.Elements[i].Value, c.Values[i], 1e-6 * c.Values[i]) << fit.Elements[i].Name;
    EXPECT_TRUE(fit.Converged);
    EXPECT_LT(fit.RelativeResidual, 1e-9);
  }
}

TEST(FitModel, EveryModelOnANoisyCurveStaysWithinItsUncertaintiesAndChiSquareNearOne) {
  for (const TModelCase& c : EveryModel) {
    SCOPED_TRACE(NameOf(c.Model));
    const TModelFit fit = Fitted(c.Model, ModelCurve(c.Model, c.Values, {.Seed = 7}));
    const auto elements = ModelElements(c.Model);
    for (std::size_t i = 0; i < c.Values.size(); ++i)
      ExpectFound(fit, elements[i].Name, c.Values[i], 0.05);
    // 200 residuals: the reduced chi-square of a right model scatters by 0.1.
    EXPECT_NEAR(fit.ReducedChiSquare, 1.0, 0.3);
    EXPECT_TRUE(fit.Holds);
    EXPECT_EQ(fit.DegreesOfFreedom, 200 - static_cast<int>(c.Values.size()));
    EXPECT_NEAR(fit.RelativeResidual, 0.004 * std::sqrt(2.0), 0.001);
  }
}

TEST(FitModel, StatedUncertaintiesCoverTheTruthAsOftenAsOneSigmaShould) {
  // Over many noisy curves about 68 % of the fits lie within one stated sigma.
  int within = 0, fits = 0;
  for (unsigned seed = 100; seed < 140; ++seed) {
    const TModelFit fit = Fitted(cmLoudspeaker, ModelCurve(cmLoudspeaker, Speaker, {.Seed = seed}));
    for (std::size_t i = 0; i < Speaker.size(); ++i) {
      within += std::abs(fit.Elements[i].Value - Speaker[i]) <= fit.Elements[i].Uncertainty;
      ++fits;
    }
  }
  EXPECT_NEAR(static_cast<double>(within) / fits, 0.68, 0.1) << within << " of " << fits;
}

TEST(FitModel, UncertaintiesFollowTheScatterWhenThePointsUnderstateIt) {
  // The same scatter, once stated and once stated at half its size: the reduced
  // chi-square shows the factor 4 and the values' uncertainties do not change.
  const auto stated = ModelCurve(cmCoil, {10e-3, 5, 20e-9}, {.Uncertainty = 0.008, .Seed = 9});
  auto understated = stated;
  for (TFitPoint& p : understated) p.Sigma /= 2;
  const TModelFit right = Fitted(cmCoil, stated), low = Fitted(cmCoil, understated);
  EXPECT_NEAR(low.ReducedChiSquare / right.ReducedChiSquare, 4.0, 1e-6);
  EXPECT_FALSE(low.Holds);
  for (std::size_t i = 0; i < right.Elements.size(); ++i) {
    EXPECT_NEAR(low.Elements[i].Value, right.Elements[i].Value, 1e-6 * right.Elements[i].Value);
    EXPECT_NEAR(low.Elements[i].Uncertainty, right.Elements[i].Uncertainty,
                1e-3 * right.Elements[i].Uncertainty);
  }
}

TEST(FitModel, AModelThatCannotExplainTheCurveDoesNotHold) {
  const auto points = ModelCurve(cmSeriesRLC, {10, 1e-3, 1e-6});
  const TModelFit wrong = Fitted(cmSeriesRC, points);
  EXPECT_FALSE(wrong.Holds);
  EXPECT_GT(wrong.ReducedChiSquare, 100.0);
  EXPECT_GT(wrong.RelativeResidual, 0.1);
}

TEST(FitModel, TheFittedModelRedrawsTheCurve) {
  const auto points = ModelCurve(cmLoudspeaker, Speaker, {.Noise = false});
  const TModelFit fit = Fitted(cmLoudspeaker, points);
  for (const TFitPoint& p : points)
    EXPECT_NEAR(std::abs(fit.Impedance(p.Frequency) - p.Z), 0, 1e-9);
  EXPECT_FALSE(fit.Find("Cms")) << "an electrical model has no mechanical values";
}

TEST(FitModel, AnElementTheCurveDoesNotShowHasNoFiniteUncertainty) {
  // A plain capacitance read as R + C, and a series resonance read as a parallel
  // one: what the curve does not show goes to nothing, and nothing fixes it,
  // nor what is derived from it.
  const TModelFit rc = Fitted(cmSeriesRC, ModelCurve(cmC, {100e-9}, {.Noise = false}));
  ExpectFound(rc, "C", 100e-9, 1e-6);
  EXPECT_LT(ValueOf(rc, "R"), 1e-9);
  EXPECT_TRUE(std::isinf(rc.Find("R")->Uncertainty));
  const TModelFit rlc = Fitted(cmSeriesRLC, ModelCurve(cmParallelRLC, {1e3, 1e-3, 1e-6}));
  EXPECT_FALSE(rlc.Holds);
  EXPECT_TRUE(std::isinf(rlc.Find("f0")->Uncertainty)) << rlc.Find("f0")->Uncertainty;
}

TEST(FitModel, RefusesPointsItCannotWeighWithOneLine) {
  const auto good = ModelCurve(cmSeriesRC, {10, 1e-6}, {.Points = 10});
  struct TBad {
    const char* What;
    std::vector<TFitPoint> Points;
    TCircuitModel Model;
    std::string Says;
  };
  auto zeroSigma = good, negativeFrequency = good, notANumber = good, zero = good;
  zeroSigma[3].Sigma = 0;
  negativeFrequency[0].Frequency = -20;
  notANumber[5].Z = {std::nan(""), 1};
  zero[2].Z = 0;
  const std::vector<TBad> cases{
      {"no points", {}, cmR, "no points to fit"},
      {"no uncertainty", zeroSigma, cmSeriesRC, "no uncertainty"},
      {"a negative frequency", negativeFrequency, cmSeriesRC, "frequencies must be positive"},
      {"an impedance not a number", notANumber, cmSeriesRC, "not a number"},
      {"a zero impedance", zero, cmSeriesRC, "impedance is zero"},
  };
  for (const TBad& c : cases) {
    SCOPED_TRACE(c.What);
    std::string error;
    EXPECT_FALSE(FitModel(c.Model, c.Points, error));
    EXPECT_NE(error.find(c.Says), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
    error.clear();
    EXPECT_FALSE(FitSimplestModel(c.Points, error));
    EXPECT_FALSE(error.empty());
  }
}

TEST(FitModel, TooFewPointsForTheModelAreRefusedButSimplerModelsStillFit) {
  const auto two = ModelCurve(cmSeriesRC, {10, 1e-6}, {.Points = 2});
  std::string error;
  EXPECT_FALSE(FitModel(cmLoudspeaker, two, error));
  EXPECT_EQ(error, "a fit of the loudspeaker model needs at least 3 points, the curve has 2");
  error.clear();
  const auto fit = FitSimplestModel(two, error);
  ASSERT_TRUE(fit) << error;
  EXPECT_LE(fit->Elements.size(), 3u);
}

TEST(FitSimplestModel, PicksTheCircuitTheCurveCameFrom) {
  for (const TModelCase& c : EveryModel) {
    // The capacitor is the series RLC under other names.
    if (c.Model == cmCapacitor) continue;
    for (const TCurveShape& shape : {TCurveShape{.Noise = false}, TCurveShape{.Seed = 11}}) {
      SCOPED_TRACE(NameOf(c.Model) + ", " + Described(shape));
      std::string error;
      const auto fit = FitSimplestModel(ModelCurve(c.Model, c.Values, shape), error);
      ASSERT_TRUE(fit) << error;
      EXPECT_EQ(NameOf(fit->Model), NameOf(c.Model));
    }
  }
}

TEST(FitSimplestModel, WhenNoModelHoldsTheBestSetsTheScale) {
  // The points state a third of their scatter: the reduced chi-square of the
  // right model is about 9, of the wrong ones thousands.
  auto points = ModelCurve(cmCoil, {10e-3, 5, 20e-9}, {.Uncertainty = 0.012, .Seed = 5});
  for (TFitPoint& p : points) p.Sigma /= 3;
  std::string error;
  const auto fit = FitSimplestModel(points, error);
  ASSERT_TRUE(fit) << error;
  EXPECT_EQ(NameOf(fit->Model), "coil");
  EXPECT_FALSE(fit->Holds);
  EXPECT_NEAR(fit->ReducedChiSquare, 9.0, 2.0);
}

TEST(FitSimplestModel, AnElementTooSmallToShowIsLeftOut) {
  // 1 milliohm in series with 1 uF is 160 ohm of reactance at 1 kHz: within 0.4 %
  // the curve is a plain capacitor.
  std::string error;
  const auto fit = FitSimplestModel(ModelCurve(cmSeriesRC, {1e-3, 1e-6}), error);
  ASSERT_TRUE(fit) << error;
  EXPECT_EQ(NameOf(fit->Model), "c");
}

TEST(ParseFitChoice, ReadsAutoAndEveryModelInAnyCase) {
  std::string error;
  const auto automatic = ParseFitChoice("Auto", error);
  ASSERT_TRUE(automatic);
  EXPECT_TRUE(automatic->Auto);
  for (TCircuitModel m : AllCircuitModels) {
    const auto chosen = ParseFitChoice(NameOf(m), error);
    ASSERT_TRUE(chosen) << NameOf(m);
    EXPECT_FALSE(chosen->Auto);
    EXPECT_EQ(chosen->Model, m);
  }
  EXPECT_FALSE(ParseFitChoice("rlc", error));
  EXPECT_EQ(error.rfind("unknown model 'rlc' (auto, r, c, l, series-rc", 0), 0u) << error;
  EXPECT_NE(error.find("lossy-loudspeaker)"), std::string::npos) << error;
}

TEST(FitChosen, FitsTheNamedModelOrTheSimplest) {
  const auto points = ModelCurve(cmSeriesRC, {10, 1e-6});
  std::string error;
  EXPECT_EQ(FitChosen({false, cmSeriesRLC}, points, error)->Model, cmSeriesRLC);
  EXPECT_EQ(FitChosen({}, points, error)->Model, cmSeriesRC);
}

}  // namespace
