// A loudspeaker's mechanics from two impedance curves: a driver of known mass,
// compliance and force factor, measured in free air and again with a mass on
// its cone or on a closed box, gives those values back.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "FitCurves.h"
#include "sweep/DriverParameters.h"

namespace {

using enum TCircuitModel;

constexpr double Pi = std::numbers::pi;

// The driver behind Speaker (Re 6 ohm, Res 30 ohm, Lces 20 mH, Cmes 200 uF): a
// force factor of 5 T m makes Mms = Cmes Bl^2 and Cms = Lces / Bl^2.
struct TDriver {
  double Bl = 5.0, Mms = 200e-6 * 25.0, Cms = 20e-3 / 25.0;
  double Re = 6.0, Res = 30.0, Le = 0.5e-3;
  double Sd = 132e-4;  // m^2
  TAir Air;
  double Vas() const { return Air.Density * std::pow(Air.SpeedOfSound * Sd, 2) * Cms; }
  double Fs() const { return 1.0 / (2.0 * Pi * std::sqrt(Mms * Cms)); }
  double Qes() const { return 2.0 * Pi * Fs() * Mms * Re / (Bl * Bl); }
  double Qms() const { return 2.0 * Pi * Fs() * Mms * Res / (Bl * Bl); }
  // The loudspeaker model's elements with the moving mass and compliance given.
  std::vector<double> Elements(double mass, double compliance) const {
    return {Re, Le, Res, compliance * Bl * Bl, mass / (Bl * Bl)};
  }
  // The suspension in a closed box of volume vb: the air in it adds stiffness.
  double BoxedCms(double vb) const { return Cms * vb / (vb + Vas()); }
};

TDriverCurve FittedCurve(const std::vector<double>& elements, const TCurveShape& shape) {
  std::string error;
  const auto fit = FitModel(cmLoudspeaker, ModelCurve(cmLoudspeaker, elements, shape), error);
  EXPECT_TRUE(fit) << error;
  const auto curve = DriverCurveOf(*fit);
  EXPECT_TRUE(curve);
  return *curve;
}

void ExpectFound(const std::optional<TUncertain>& u, double truth, double relative,
                 const char* what) {
  ASSERT_TRUE(u) << what;
  EXPECT_NEAR(u->Value, truth, relative * truth) << what;
  EXPECT_LE(std::abs(u->Value - truth), 4.0 * u->Uncertainty + 1e-9 * truth)
      << what << " " << u->Value << " +- " << u->Uncertainty << ", truth " << truth;
}

const std::vector<TCurveShape> Noises{
    {.Noise = false}, {.Seed = 21}, {.Seed = 22}, {.Uncertainty = 0.01, .Seed = 23}};

TEST(AddedMassMethod, FromTwoFittedCurvesGivesVasWithinThreePercent) {
  const TDriver d;
  const double mass = 10e-3;
  for (const TCurveShape& shape : Noises) {
    SCOPED_TRACE(shape.Noise ? "seed " + std::to_string(shape.Seed) : "no noise");
    TCurveShape loadedShape = shape;
    loadedShape.Seed += 100;
    const TDriverCurve free = FittedCurve(d.Elements(d.Mms, d.Cms), shape);
    const TDriverCurve loaded = FittedCurve(d.Elements(d.Mms + mass, d.Cms), loadedShape);
    std::string error;
    const auto m = AddedMassMethod(free, loaded, {mass, 0}, {d.Sd, 0}, d.Air, error);
    ASSERT_TRUE(m) << error;
    ExpectFound(m->Vas, d.Vas(), 0.03, "Vas");
    ExpectFound(m->Mms, d.Mms, 0.03, "Mms");
    ExpectFound(m->Cms, d.Cms, 0.03, "Cms");
    ExpectFound(m->Bl, d.Bl, 0.03, "Bl");
  }
}

TEST(KnownVolumeMethod, FromTwoFittedCurvesGivesVasWithinThreePercent) {
  const TDriver d;
  const double vb = 10e-3;  // 10 litres, about half the driver's Vas
  for (const TCurveShape& shape : Noises) {
    SCOPED_TRACE(shape.Noise ? "seed " + std::to_string(shape.Seed) : "no noise");
    TCurveShape boxedShape = shape;
    boxedShape.Seed += 100;
    const TDriverCurve free = FittedCurve(d.Elements(d.Mms, d.Cms), shape);
    const TDriverCurve boxed = FittedCurve(d.Elements(d.Mms, d.BoxedCms(vb)), boxedShape);
    std::string error;
    const auto m = KnownVolumeMethod(free, boxed, {vb, 0}, {d.Sd, 0}, d.Air, error);
    ASSERT_TRUE(m) << error;
    ExpectFound(m->Vas, d.Vas(), 0.03, "Vas");
    ExpectFound(m->Mms, d.Mms, 0.03, "Mms");
    ExpectFound(m->Cms, d.Cms, 0.03, "Cms");
    ExpectFound(m->Bl, d.Bl, 0.03, "Bl");
  }
}

TEST(AddedMassMethod, StatedUncertaintiesMatchTheScatterOverManyCurves) {
  // The spread of Vas and Bl over many pairs of noisy curves against the
  // uncertainty each pair states, which carries the correlation of Re, fs and
  // Qes within one fit.
  const TDriver d;
  const double mass = 10e-3;
  std::vector<double> vas, bl;
  double statedVas = 0, statedBl = 0;
  const int pairs = 40;
  for (int i = 0; i < pairs; ++i) {
    const unsigned seed = 300 + 2 * static_cast<unsigned>(i);
    const TDriverCurve free = FittedCurve(d.Elements(d.Mms, d.Cms), {.Seed = seed});
    const TDriverCurve loaded = FittedCurve(d.Elements(d.Mms + mass, d.Cms), {.Seed = seed + 1});
    std::string error;
    const auto m = AddedMassMethod(free, loaded, {mass, 0}, {d.Sd, 0}, d.Air, error);
    ASSERT_TRUE(m) << error;
    vas.push_back(m->Vas->Value);
    bl.push_back(m->Bl->Value);
    statedVas += m->Vas->Uncertainty / pairs;
    statedBl += m->Bl->Uncertainty / pairs;
  }
  const auto spread = [](const std::vector<double>& v, double truth) {
    double sum = 0;
    for (double x : v) sum += (x - truth) * (x - truth);
    return std::sqrt(sum / static_cast<double>(v.size()));
  };
  // 40 samples know a standard deviation to about 11 %.
  EXPECT_NEAR(spread(vas, d.Vas()) / statedVas, 1.0, 0.35);
  EXPECT_NEAR(spread(bl, d.Bl) / statedBl, 1.0, 0.35);
}

TEST(AddedMassMethod, ExactValuesGiveTheDriverBack) {
  const TDriver d;
  const double mass = 7e-3;
  const double loadedFs = 1.0 / (2.0 * Pi * std::sqrt((d.Mms + mass) * d.Cms));
  const TDriverCurve free = DriverCurveOf({d.Re, 0}, {d.Fs(), 0}, {d.Qms(), 0}, {d.Qes(), 0});
  const TDriverCurve loaded = DriverCurveOf({d.Re, 0}, {loadedFs, 0}, {1, 0}, {1, 0});
  std::string error;
  const auto m = AddedMassMethod(free, loaded, {mass, 0}, {d.Sd, 0}, d.Air, error);
  ASSERT_TRUE(m) << error;
  EXPECT_NEAR(m->Mms->Value, d.Mms, 1e-9 * d.Mms);
  EXPECT_NEAR(m->Cms->Value, d.Cms, 1e-9 * d.Cms);
  EXPECT_NEAR(m->Vas->Value, d.Vas(), 1e-9 * d.Vas());
  EXPECT_NEAR(m->Bl->Value, d.Bl, 1e-9 * d.Bl);
  EXPECT_EQ(m->Vas->Uncertainty, 0.0);
}

TEST(KnownVolumeMethod, ExactValuesGiveTheDriverBack) {
  const TDriver d;
  const double vb = 30e-3;
  // The box stiffens the suspension; the moving mass, and so Cmes, stay.
  const double raise = std::sqrt(d.Cms / d.BoxedCms(vb));
  const TDriverCurve free = DriverCurveOf({d.Re, 0}, {d.Fs(), 0}, {d.Qms(), 0}, {d.Qes(), 0});
  const TDriverCurve boxed =
      DriverCurveOf({d.Re, 0}, {d.Fs() * raise, 0}, {d.Qms() * raise, 0}, {d.Qes() * raise, 0});
  std::string error;
  const auto m = KnownVolumeMethod(free, boxed, {vb, 0}, {d.Sd, 0}, d.Air, error);
  ASSERT_TRUE(m) << error;
  EXPECT_NEAR(m->Vas->Value, d.Vas(), 1e-9 * d.Vas());
  EXPECT_NEAR(m->Mms->Value, d.Mms, 1e-9 * d.Mms);
  EXPECT_NEAR(m->Cms->Value, d.Cms, 1e-9 * d.Cms);
  EXPECT_NEAR(m->Bl->Value, d.Bl, 1e-9 * d.Bl);
}

TEST(AddedMassMethod, UncertaintiesPropagateAsTheFormulasDifferentiate) {
  // Mms = m / (r - 1), r = (fs / fs')^2, so d ln Mms = 2r/(r-1) (d ln fs' - d ln fs)
  // + d ln m; Vas ~ Sd^2 / (fs^2 Mms), so d ln Vas = 2/(r-1) d ln fs
  // - 2r/(r-1) d ln fs' + 2 d ln Sd - d ln m.
  const TDriver d;
  const double r = 3.0, fs = d.Fs(), loadedFs = fs / std::sqrt(r);
  const double u = 1e-3;  // relative, of each fs
  const TDriverCurve free = DriverCurveOf({d.Re, 0}, {fs, u * fs}, {d.Qms(), 0}, {d.Qes(), 0});
  const TDriverCurve loaded = DriverCurveOf({d.Re, 0}, {loadedFs, u * loadedFs}, {1, 0}, {1, 0});
  const double mass = 10e-3, massU = 0.02, areaU = 0.01;
  std::string error;
  const auto m =
      AddedMassMethod(free, loaded, {mass, massU * mass}, {d.Sd, areaU * d.Sd}, d.Air, error);
  ASSERT_TRUE(m) << error;
  const double k = 2 * r / (r - 1);
  EXPECT_NEAR(m->Mms->Uncertainty / m->Mms->Value, std::hypot(k * u, k * u, massU), 1e-6);
  EXPECT_NEAR(m->Vas->Uncertainty / m->Vas->Value,
              std::hypot(2 / (r - 1) * u, k * u, std::hypot(2 * areaU, massU)), 1e-6);
}

TEST(AddedMassMethod, WithoutTheConeAreaGivesAllButVas) {
  const TDriver d;
  const TDriverCurve free = DriverCurveOf({d.Re, 0}, {d.Fs(), 0}, {d.Qms(), 0}, {d.Qes(), 0});
  const TDriverCurve loaded = DriverCurveOf({d.Re, 0}, {d.Fs() / 2, 0}, {1, 0}, {1, 0});
  std::string error;
  const auto m = AddedMassMethod(free, loaded, {15e-3, 0}, {0, 0}, d.Air, error);
  ASSERT_TRUE(m) << error;
  EXPECT_FALSE(m->Vas);
  EXPECT_TRUE(m->Mms && m->Cms && m->Bl);
  const auto v =
      KnownVolumeMethod(free, DriverCurveOf({d.Re, 0}, {d.Fs() * 2, 0}, {1, 0}, {d.Qes() * 2, 0}),
                        {10e-3, 0}, {0, 0}, d.Air, error);
  ASSERT_TRUE(v) << error;
  EXPECT_TRUE(v->Vas);
  EXPECT_FALSE(v->Mms || v->Cms || v->Bl);
}

TEST(DriverMechanics, RefusesWhatGivesNoAnswerWithOneLine) {
  const TDriver d;
  const TDriverCurve free = DriverCurveOf({d.Re, 0}, {d.Fs(), 0}, {d.Qms(), 0}, {d.Qes(), 0});
  const TDriverCurve lower = DriverCurveOf({d.Re, 0}, {d.Fs() / 2, 0}, {1, 0}, {1, 0});
  const TDriverCurve higher = DriverCurveOf({d.Re, 0}, {d.Fs() * 2, 0}, {1, 0}, {d.Qes() * 2, 0});
  const TDriverCurve none = DriverCurveOf({d.Re, 0}, {0, 0}, {0, 0}, {0, 0});
  const TUncertain mass{10e-3, 0}, volume{10e-3, 0}, area{d.Sd, 0};
  struct TCase {
    const char* What;
    bool AddedMass;
    TDriverCurve Free, Second;
    TUncertain Added, Area;
    std::string Says;
  };
  const std::vector<TCase> cases{
      {"no mass", true, free, lower, {0, 0}, area, "the added mass must be more than zero"},
      {"a negative mass", true, free, lower, {-1e-3, 0}, area, "the added mass must be"},
      {"a negative area", true, free, lower, mass, {-1, 0}, "the cone area must be"},
      {"fs not lowered", true, free, higher, mass, area,
       "the added mass did not lower the resonance: 159.2 Hz with it, 79.58 Hz without"},
      {"no free-air resonance", true, none, lower, mass, area,
       "the free-air curve gives no resonance to compare"},
      {"no loaded resonance", true, free, none, mass, area,
       "the mass-loaded curve gives no resonance"},
      {"no volume", false, free, higher, {0, 0}, area, "the box volume must be more than zero"},
      {"fs not raised", false, free, lower, volume, area, "the box did not raise the resonance"},
      {"no boxed resonance", false, free, none, volume, area, "the boxed curve gives no"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    std::string error;
    const auto m = c.AddedMass ? AddedMassMethod(c.Free, c.Second, c.Added, c.Area, {}, error)
                               : KnownVolumeMethod(c.Free, c.Second, c.Added, c.Area, {}, error);
    EXPECT_FALSE(m);
    EXPECT_EQ(error.rfind(c.Says, 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

TEST(DriverCurveOf, ReadsOnlyALoudspeakerFitAndCorrelatesItsValues) {
  std::string error;
  const auto coil = FitModel(cmCoil, ModelCurve(cmCoil, {10e-3, 5, 20e-9}), error);
  ASSERT_TRUE(coil) << error;
  EXPECT_FALSE(DriverCurveOf(*coil));
  for (TCircuitModel model : {cmLoudspeaker, cmLossyLoudspeaker}) {
    const auto fit = FitModel(model, ModelCurve(cmLoudspeaker, Speaker), error);
    ASSERT_TRUE(fit) << error;
    const auto curve = DriverCurveOf(*fit);
    ASSERT_TRUE(curve);
    EXPECT_EQ(curve->Fs.Value, fit->Find("fs")->Value);
    EXPECT_EQ(curve->Qts.Uncertainty, fit->Find("Qts")->Uncertainty);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(curve->Correlation[i][i], 1.0);
      for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(curve->Correlation[i][j], curve->Correlation[j][i]);
        EXPECT_LE(std::abs(curve->Correlation[i][j]), 1.0);
      }
    }
    // Qes = 2 pi fs Cmes Re grows with Re: the two move together.
    EXPECT_GT(curve->Correlation[0][2], 0.1);
  }
}

TEST(DriverCurveOf, QtsFromQmsAndQesCarriesBothUncertainties) {
  const TDriverCurve c = DriverCurveOf({6, 0}, {80, 0}, {3, 0.03}, {0.6, 0.006});
  EXPECT_NEAR(c.Qts.Value, 0.5, 1e-12);
  // Both 1 %: d ln Qts = (Qes d ln Qms + Qms d ln Qes) / (Qms + Qes).
  EXPECT_NEAR(c.Qts.Uncertainty / c.Qts.Value, 0.01 * std::hypot(0.6, 3.0) / 3.6, 1e-12);
}

TEST(ConeAreaOfDiameter, IsTheDisc) { EXPECT_NEAR(ConeAreaOfDiameter(0.13), 0.0132732, 1e-7); }

}  // namespace
