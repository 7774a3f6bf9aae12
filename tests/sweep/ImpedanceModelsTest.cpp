// The models' formulas at the frequencies where their circuits show a simple value.

#include <gtest/gtest.h>

#include <cctype>
#include <limits>
#include <numbers>
#include <string>

#include "sweep/ImpedanceModels.h"

namespace {

using TComplex = std::complex<double>;
using enum TCircuitModel;

// At this frequency w = 1 rad/s, so a 1 H inductor is j ohm and 1 F is -j ohm.
constexpr double OneRadian = 0.5 / std::numbers::pi;

struct TKnownValue {
  TCircuitModel Model;
  std::vector<double> Values;
  double Frequency;
  TComplex Z;
};

TEST(ModelImpedance, ShowsTheValuesCircuitTheoryGives) {
  const std::vector<TKnownValue> cases{
      {cmR, {47}, 1000, 47},
      {cmC, {0.5}, OneRadian, {0, -2}},
      {cmL, {3}, OneRadian, {0, 3}},
      {cmSeriesRC, {2, 0.5}, OneRadian, {2, -2}},
      {cmParallelRC, {2, 0.5}, OneRadian, {1, -1}},  // R / (1 + j)
      {cmSeriesRL, {2, 2}, OneRadian, {2, 2}},
      {cmParallelRL, {2, 2}, OneRadian, {1, 1}},
      {cmSeriesRLC, {5, 4, 0.25}, OneRadian, 5},      // at resonance
      {cmParallelRLC, {5, 4, 0.25}, OneRadian, 5},    // at resonance
      {cmCapacitor, {1, 1, 2}, OneRadian, {1, 1}},    // C, ESR, ESL
      {cmCapacitor, {4, 0.1, 0.25}, OneRadian, 0.1},  // at its self-resonance
      {cmCoil, {1, 1, 0.5}, OneRadian, 2},            // L, R, Cp: 0.5 j + 1 / (1 + j)
      {cmLoudspeaker,
       {6, 0.5e-3, 30, 20e-3, 200e-6},
       250 / std::numbers::pi,
       {36, 0.5e-3 * 500}},  // at fs, 500 rad/s: Re + Res and the coil's reactance
      {cmLossyLoudspeaker, {1, 1, 1, 2, 1, 1}, OneRadian, {3.5, 0.5}},
  };
  for (const TKnownValue& c : cases) {
    SCOPED_TRACE(std::string(CircuitModelName(c.Model)));
    ASSERT_EQ(c.Values.size(), ModelElements(c.Model).size());
    const TComplex z = ModelImpedance(c.Model, c.Values, c.Frequency);
    EXPECT_NEAR(z.real(), c.Z.real(), 1e-9 * std::abs(c.Z));
    EXPECT_NEAR(z.imag(), c.Z.imag(), 1e-9 * std::abs(c.Z));
  }
}

TEST(ModelImpedance, AnOpenElementInParallelIsHarmless) {
  const double open = std::numeric_limits<double>::infinity();
  EXPECT_EQ(ModelImpedance(cmParallelRC, std::vector{open, 0.5}, OneRadian), TComplex(0, -2));
}

TEST(CircuitModelNamed, EveryNameReadsBackInAnyCase) {
  for (TCircuitModel m : AllCircuitModels) {
    const std::string name(CircuitModelName(m));
    EXPECT_EQ(CircuitModelNamed(name), m) << name;
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(CircuitModelNamed(upper), m) << upper;
  }
  for (const char* unknown : {"", "rc", "series", "loudspeakers", "auto"})
    EXPECT_FALSE(CircuitModelNamed(unknown)) << unknown;
}

}  // namespace
