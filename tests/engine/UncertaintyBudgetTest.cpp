// The budget of a reading against what each of its terms does: every term is
// drawn many times as the world would draw it, the value worked out each time,
// and the spread compared with what the reading states.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "EngineTestSupport.h"
#include "engine/Impedance.h"

namespace {

using C = std::complex<double>;

enum class TTermKind { tkNoise, tkOpenG, tkOpenC, tkShortR, tkShortL, tkReference, tkChannels };

struct TBudgetCase {
  const char* Name;
  char Mode, Model;
  C Z;  // the part
  double Hertz;
  TTermKind Term;
  double Size;  // the term's standard deviation, or the tolerance
};

// The leads of the calibration: a real card's open input and short.
void Leads(TMeterState& s) {
  s.Calibrated = true;
  s.OpenRp = 5e6;
  s.StrayCapacitance = 20e-12;
  s.ShortRs = 0.05;
  s.StrayInductance = 0.3e-6;
  s.ReferenceTolerance = 0.0;
}

// The through step's ratios as it found them at 980 and 11025 Hz, and the
// leads as the calibration works them out through those: the open terminals
// and the short were seen through inputs that are in truth alike.
void Through(TMeterState& s, C low, C high) {
  constexpr double Low = 980, High = 11025;
  const double wLow = 2 * std::numbers::pi * Low, wHigh = 2 * std::numbers::pi * High;
  const double R = s.ReferenceResistance;
  const C shortLow(s.ShortRs, wLow * s.StrayInductance);
  const C shortHigh(s.ShortRs, wHigh * s.StrayInductance);
  const C seenOpen = 1.0 / (shortLow + 1.0 / C(1.0 / s.OpenRp, wLow * s.StrayCapacitance));
  s.ChannelLow = low;
  s.ChannelHigh = high;
  s.ChannelLowHz = Low;
  s.ChannelHighHz = High;
  s.ShortRs = ChannelCorrected(shortLow, low, R).real();
  s.StrayInductance = ChannelCorrected(shortHigh, high, R).imag() / wHigh;
  const C open = (low * (1.0 + R * seenOpen) - 1.0) / R;
  const C yo = open / (1.0 - C(s.ShortRs, wLow * s.StrayInductance) * open);
  s.OpenRp = 1.0 / yo.real();
  s.StrayCapacitance = yo.imag() / wLow;
}

// What the divider measures for the part behind these leads.
C Measured(const TMeterState& s, C z, double hertz) {
  const double w = 2 * std::numbers::pi * hertz;
  const C open = 1.0 / C(1.0 / s.OpenRp, w * s.StrayCapacitance);
  return C(s.ShortRs, w * s.StrayInductance) + Parallel(z, open);
}

class UncertaintyBudget : public ::testing::TestWithParam<TBudgetCase> {};

TEST_P(UncertaintyBudget, StatesTheSpreadEachTermGivesTheValue) {
  const TBudgetCase& c = GetParam();
  auto state = StartedMeterState();
  TMeterState& s = *state;
  Leads(s);
  s.Mode = c.Mode;
  s.Model = c.Model;
  const C zm = Measured(s, c.Z, c.Hertz);
  std::mt19937 random(7);
  std::normal_distribution<double> normal(0.0, c.Size);
  std::uniform_real_distribution<double> uniform(-c.Size, c.Size);

  // Drawn: the calibration is off by its error, the resistor by its
  // tolerance, the ratio by its noise; the reading is made as the meter would.
  std::vector<double> values;
  constexpr int Draws = 4000;
  for (int i = 0; i < Draws; ++i) {
    auto drawn = StartedMeterState();
    TMeterState& d = *drawn;
    Leads(d);
    d.Mode = c.Mode;
    d.Model = c.Model;
    C m = zm;
    switch (c.Term) {
      case TTermKind::tkNoise:
        m *= C(1.0 + normal(random), normal(random));
        break;
      case TTermKind::tkOpenG:
        d.OpenRp = 1.0 / (1.0 / d.OpenRp + normal(random));
        break;
      case TTermKind::tkOpenC:
        d.StrayCapacitance += normal(random);
        break;
      case TTermKind::tkShortR:
        d.ShortRs += normal(random);
        break;
      case TTermKind::tkShortL:
        d.StrayInductance += normal(random);
        break;
      case TTermKind::tkChannels:
        // Both ratios off by their error, in gain and in phase.
        Through(d, C(1.0 + normal(random), normal(random)),
                C(1.0 + normal(random), normal(random)));
        break;
      case TTermKind::tkReference: {
        // Everything measured through the resistor scales with it.
        const double scale = 1.0 + uniform(random);
        m *= scale;
        d.ShortRs *= scale;
        d.StrayInductance *= scale;
        d.OpenRp *= scale;
        d.StrayCapacitance /= scale;
        break;
      }
    }
    values.push_back(ReadingOf(d, m, c.Hertz, 0.0).Value);
  }
  double mean = 0, square = 0;
  for (double v : values) mean += v / Draws;
  for (double v : values) square += (v - mean) * (v - mean) / (Draws - 1);
  const double actual = 2.0 * std::sqrt(square) / std::fabs(mean);

  switch (c.Term) {
    case TTermKind::tkOpenG:
      s.OpenConductanceError = c.Size;
      break;
    case TTermKind::tkOpenC:
      s.StrayCapacitanceError = c.Size;
      break;
    case TTermKind::tkShortR:
      s.ShortRsError = c.Size;
      break;
    case TTermKind::tkShortL:
      s.StrayInductanceError = c.Size;
      break;
    case TTermKind::tkReference:
      s.ReferenceTolerance = c.Size;
      break;
    case TTermKind::tkChannels:
      Through(s, 1.0, 1.0);
      s.ChannelError = c.Size;
      break;
    case TTermKind::tkNoise:
      break;
  }
  const TReading stated = ReadingOf(s, zm, c.Hertz, c.Term == TTermKind::tkNoise ? c.Size : 0.0);
  ASSERT_TRUE(stated.Valid) << c.Name << ": " << stated.Reason;
  EXPECT_NEAR(stated.Value, mean, std::fabs(mean) * actual) << c.Name;
  EXPECT_NEAR(stated.Uncertainty / actual, 1.0, 0.1)
      << c.Name << ": stated " << stated.Uncertainty << ", drawn " << actual;
  // What averaging may divide: the noise, and nothing else.
  if (c.Term == TTermKind::tkNoise)
    EXPECT_NEAR(stated.NoiseUncertainty, stated.Uncertainty, 1e-4 * stated.Uncertainty) << c.Name;
  else
    EXPECT_EQ(stated.NoiseUncertainty, 0.0) << c.Name;
}

INSTANTIATE_TEST_SUITE_P(
    EveryTerm, UncertaintyBudget,
    ::testing::Values(
        TBudgetCase{"100 nF, noise", 'C', 'P', CapacitorImpedance(100e-9, 980), 980,
                    TTermKind::tkNoise, 1e-3},
        TBudgetCase{"10 pF at 11025 Hz, the open's capacitance", 'C', 'P',
                    CapacitorImpedance(10e-12, 11025), 11025, TTermKind::tkOpenC, 0.05e-12},
        TBudgetCase{"1 MOhm, the open's conductance", 'R', 'P', C(1e6), 980, TTermKind::tkOpenG,
                    2e-9},
        TBudgetCase{"1 Ohm, the short's resistance", 'R', 'S', C(1.0), 980, TTermKind::tkShortR,
                    1e-3},
        TBudgetCase{"1 uH, the short's inductance", 'L', 'S', InductorImpedance(1e-6, 11025) + 0.1,
                    11025, TTermKind::tkShortL, 2e-9},
        TBudgetCase{"4.7 kOhm, a 1 % resistor", 'R', 'P', C(4700.0), 980, TTermKind::tkReference,
                    0.01},
        // The low ratio reaches a high impedance at the high frequency through
        // the open terminals' capacitance; at the low one the two paths cancel.
        TBudgetCase{"10 pF at 11025 Hz, the channels", 'C', 'P', CapacitorImpedance(10e-12, 11025),
                    11025, TTermKind::tkChannels, 5e-6},
        TBudgetCase{"1 MOhm, the channels", 'R', 'P', C(1e6), 980, TTermKind::tkChannels, 1e-4},
        TBudgetCase{"10 mH, the channels", 'L', 'S', InductorImpedance(10e-3, 11025) + 5.0, 11025,
                    TTermKind::tkChannels, 1e-4},
        TBudgetCase{"10 mH, a 0.1 % resistor", 'L', 'S', InductorImpedance(10e-3, 11025) + 5.0,
                    11025, TTermKind::tkReference, 0.001}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

}  // namespace
