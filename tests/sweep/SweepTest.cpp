// The sweep's plan and what is read from a curve, on impedances computed exactly.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <numbers>

#include "EngineTestSupport.h"
#include "engine/Commands.h"
#include "engine/Evaluation.h"
#include "engine/TestFrequencies.h"
#include "sweep/Loudspeaker.h"
#include "sweep/Sweep.h"
#include "sweep/SweepRun.h"

namespace {

using Complex = std::complex<double>;
using Impedance = std::function<Complex(double w)>;

// Product over sum, the two-branch form of 1 / (1/a + 1/b). The sum must not be zero, so a
// lossless coil and capacitor at their exact resonance cannot be passed.
Complex Parallel(Complex a, Complex b) { return a * b / (a + b); }

// Samples an exact impedance on the same plan a real sweep would use, so the readers of curves are
// tried with realistic spacing. The plan is in hertz and the impedance takes radians per second,
// hence the 2 pi. Each point claims a small uncertainty of 0.001 and one reading, so its sign
// counts as known.
std::vector<TSweepPoint> Curve(const Impedance& z, TSweepRange range = {}) {
  std::vector<TSweepPoint> points;
  for (double f : SweepFrequencies(range))
    points.push_back({f, z(2.0 * std::numbers::pi * f), 0.001, 1});
  return points;
}

TEST(TestFrequencies, OnlyWholeSamplePeriodsWithinTheCardsBand) {
  for (int f : WholeSampleFrequencies()) {
    // No remainder means one period of the tone fills a whole number of samples.
    EXPECT_EQ(WholeSampleRate % f, 0) << f;
    EXPECT_GE(f, LowestTestFrequency);
    EXPECT_LE(f, HighestTestFrequency);
  }
  EXPECT_EQ(WholeSampleFrequencies().front(), 20);
  EXPECT_EQ(WholeSampleFrequencies().back(), 14700);
  // 1000 lies 20 from 980 and 50 from 1050, so the lower neighbour wins. Requests outside the band
  // get its nearest end rather than an error.
  EXPECT_EQ(NearestWholeSampleFrequency(1000), 980);
  EXPECT_EQ(NearestWholeSampleFrequency(120), 126);
  EXPECT_EQ(NearestWholeSampleFrequency(1e9), 14700);
  EXPECT_EQ(NearestWholeSampleFrequency(1), 20);
  // The four are two on either side of the request, in rising order. With nothing below 10 to
  // offer, the second list is filled from above.
  EXPECT_EQ(NearbyWholeSampleFrequencies(1000, 4), "900, 980, 1050, 1225");
  EXPECT_EQ(NearbyWholeSampleFrequencies(10, 3), "20, 21, 25");
}

TEST(SweepRange, ReadsTheFormAndRefusesWhatTheCardCannotSweep) {
  struct Case {
    const char* text;
    // The numbers are compared only for a good range; the refused cases leave them at zero.
    double from, to;
    int points;
    const char* error;  // a word the error must hold; null for a good range
  } cases[] = {
      {"20:20000:60", 20, 20000, 60, nullptr},
      {"100:10k", 100, 10000, 60, nullptr},
      {"50.5:2.5K:7", 50.5, 2500, 7, nullptr},
      {"20:20000:1", 0, 0, 0, "points"},
      {"20:20000:1001", 0, 0, 0, "points"},
      {"20:20000:6x", 0, 0, 0, "points"},
      {"20:20000:", 0, 0, 0, "points"},
      {"10:1000", 0, 0, 0, "between 20 and 20000"},
      {"100:30000", 0, 0, 0, "between 20 and 20000"},
      {"1000:100", 0, 0, 0, "rise"},
      {"100:100", 0, 0, 0, "rise"},
      {"100", 0, 0, 0, "FROM:TO"},
      {"a:b", 0, 0, 0, "FROM:TO"},
      {"nan:1000", 0, 0, 0, "FROM:TO"},
      {"", 0, 0, 0, "FROM:TO"},
  };
  for (const auto& c : cases) {
    std::string error;
    // A count left out becomes 60, and a k in either case multiplies by 1000. Each bad text breaks
    // one rule, so the word in the error shows which check refused it: 1000:100 has both ends in
    // the band and fails only for its order. A nan must be refused as a number, since comparisons
    // with it are false and range checks could let it through.
    const auto range = ParseSweepRange(c.text, error);
    if (!c.error) {
      ASSERT_TRUE(range) << c.text << ": " << error;
      EXPECT_DOUBLE_EQ(range->From, c.from);
      EXPECT_DOUBLE_EQ(range->To, c.to);
      EXPECT_EQ(range->Points, c.points);
    } else {
      EXPECT_FALSE(range) << c.text;
      EXPECT_NE(error.find(c.error), std::string::npos) << c.text << ": " << error;
    }
  }
}

// Every point asked for, each within 0.1 % of its place on the log scale,
// whole hertz where that is near enough, up to the top of the range.
TEST(SweepPlan, EveryPointNearItsPlaceOnTheLogScale) {
  // Chosen to strain the plan: 1000 points over three decades lie 0.14 Hz apart at the bottom, far
  // too close for whole hertz. Others cover a narrow band with steps near 1 Hz, the smallest
  // count, and ends that are not whole.
  const TSweepRange ranges[] = {{20, 20000, 60},    {20, 20000, 100}, {20, 20000, 1000},
                                {10000, 20000, 10}, {975, 985, 10},   {20, 21, 2},
                                {123.4, 5678.9, 37}};
  for (const TSweepRange& range : ranges) {
    const std::string name = std::to_string(range.From) + ":" + std::to_string(range.To) + ":" +
                             std::to_string(range.Points);
    const std::vector<double> plan = SweepFrequencies(range);
    ASSERT_EQ(plan.size(), static_cast<std::size_t>(range.Points)) << name;
    EXPECT_NEAR(plan.back() / range.To, 1.0, SweepPlaceTolerance) << name << ": up to the top";
    for (std::size_t i = 0; i < plan.size(); ++i) {
      // Runs from 0 at the first point to 1 at the last. The division needs at least two points,
      // which every range above has.
      const double t = static_cast<double>(i) / (range.Points - 1);
      // Equal steps of t multiply the frequency by equal ratios: halfway from 20 to 30 is 20 x
      // sqrt(1.5) = 24.495, not 25.
      const double place = range.From * std::pow(range.To / range.From, t);
      EXPECT_LE(std::fabs(plan[i] / place - 1.0), SweepPlaceTolerance) << name << " " << i;
      if (i > 0) {
        EXPECT_GT(plan[i], plan[i - 1]) << name << " " << i;
      }
      const bool wholeNearEnough = std::fabs(std::round(place) / place - 1.0) <= 0.001;
      // Two places may round to the same hertz while the plan must rise strictly, so the whole
      // number is demanded only when it lies above the point before.
      if (wholeNearEnough && (i == 0 || std::round(place) > plan[i - 1])) {
        EXPECT_EQ(plan[i], std::round(place)) << name << " " << i;
      }
    }
  }
  EXPECT_EQ(SweepFrequencies({900, 1100, 2}), (std::vector<double>{900, 1100}));
  // The middle place is 24.495. Whole 24 would be 2 % off, so the point keeps two decimals.
  EXPECT_EQ(SweepFrequencies({20, 30, 3}), (std::vector<double>{20, 24.49, 30}));
}

TEST(SweepPlan, FrequenciesReadAsWholeHertzOrHundredths) {
  EXPECT_EQ(SweepFrequencyText(1000), "1000");
  EXPECT_EQ(SweepFrequencyText(21.45), "21.45");
  // The trailing zero of 24.50 is dropped.
  EXPECT_EQ(SweepFrequencyText(24.5), "24.5");
  EXPECT_EQ(SweepFrequencyText(20000), "20000");
}

TEST(SweepRow, SeriesAndParallelEquivalentsOfOnePoint) {
  // 1 kOhm with 100 nF in parallel at 1050 Hz.
  const double w = 2 * std::numbers::pi * 1050;
  const Complex z = Parallel(1000.0, 1.0 / Complex(0, w * 100e-9));
  const TSweepRow row = SweepRowOf({1050, z, 0.001, 1});
  // The admittance 1 / z is 1/1000 + jw x 100 nF, so its real part gives Rp and its imaginary part
  // over w gives Cp. A capacitive point has no parallel inductance, which reads as 0.
  EXPECT_NEAR(row.Rp, 1000.0, 1e-9);
  EXPECT_NEAR(row.Cp, 100e-9, 1e-18);
  EXPECT_EQ(row.Lp, 0.0);
  EXPECT_NEAR(row.AbsZ, std::abs(z), 1e-9);
  EXPECT_LT(row.PhaseDegrees, 0.0);
  EXPECT_NEAR(row.Xs, z.imag(), 1e-12);
  const TSweepRow coil = SweepRowOf({1050, Complex(0, w * 1e-3), 0.001, 1});
  EXPECT_NEAR(coil.Lp, 1e-3, 1e-15);
  // A pure reactance has no conductance, so its parallel resistance is infinite. Callers have to
  // expect that value.
  EXPECT_TRUE(std::isinf(coil.Rp));
  EXPECT_NEAR(coil.PhaseDegrees, 90.0, 1e-9);
}

TEST(Resonances, FoundWithinAFractionOfAPercentBetweenCoarsePoints) {
  struct Case {
    const char* name;
    Impedance z;
    double f0, absZ;
    // In these circuits a reactance that rises through zero marks a dip of the impedance, and one
    // that falls through zero marks a peak.
    bool maximum;
  } cases[] = {
      {"series LC with 1 ohm", [](double w) { return Complex(1.0, w * 10e-3 - 1.0 / (w * 1e-6)); },
       1591.549, 1.0, false},
      {"parallel LC with 10 kOhm",
       [](double w) { return 1.0 / Complex(1e-4, w * 1e-6 - 1.0 / (w * 10e-3)); }, 1591.549, 1e4,
       true},
      {"1 mF with 0.05 ohm and 1 uH above its self-resonance",
       [](double w) { return Complex(0.05, w * 1e-6 - 1.0 / (w * 1e-3)); }, 5032.92, 0.05, false},
  };
  for (const auto& c : cases) {
    // Forty points over three decades lie 19 % apart, yet the frequency must be right to 0.1 %.
    // Taking the nearest point would fail; the crossing has to be worked out between its
    // neighbours. The series circuit has a Q of 100, so its 1 ohm floor is also far below what the
    // neighbouring points show.
    const auto found = FindResonances(Curve(c.z, {20, 20000, 40}));
    ASSERT_EQ(found.size(), 1u) << c.name;
    EXPECT_NEAR(found[0].Frequency / c.f0, 1.0, 1e-3) << c.name;
    EXPECT_NEAR(found[0].AbsZ / c.absZ, 1.0, 0.01) << c.name;
    EXPECT_EQ(found[0].Maximum, c.maximum) << c.name;
  }
  // A plain RC never turns.
  EXPECT_TRUE(FindResonances(Curve([](double w) {
                return Parallel(1e3, 1.0 / Complex(0, w * 1e-7));
              })).empty());
}

TEST(Resonances, APointTooUncertainToSignIsNotACrossing) {
  auto points = Curve([](double w) { return Complex(1e3, w * 1e-3); });  // never crosses
  points[10].Z = std::conj(points[10].Z);  // noise turns one point over...
  points[10].Uncertainty = 1.0;            // ...but says it cannot be trusted
  // One point turned over would make two crossings, one into it and one out of it. An empty result
  // shows that neither was counted.
  EXPECT_TRUE(FindResonances(points).empty());
}

TEST(Loudspeaker, SmallSignalParametersOfAKnownModel) {
  // 6 ohm and 0.5 mH of voice coil before 30 ohm || 20 mH || 200 uF:
  // fs = 79.58 Hz, Qms = 30 sqrt(200u / 20m) = 3, Qes = 3 / 5, Qts = 0.5.
  const Impedance speaker = [](double w) {
    // Admittances add in parallel. At 1 / sqrt(20m x 200u) = 500 rad/s the coil and capacitor
    // cancel and 30 ohm remains, which with the 6 ohm in series gives the 36 ohm peak.
    const Complex mechanical = 1.0 / Complex(1.0 / 30.0, w * 200e-6 - 1.0 / (w * 20e-3));
    return Complex(6.0, w * 0.5e-3) + mechanical;
  };
  // With 30 points the neighbours are 27 % apart, so the same tolerances hold only if the result
  // does not hang on where the points happen to fall.
  for (int points : {30, 60, 200}) {
    const auto s = LoudspeakerParameters(Curve(speaker, {20, 20000, points}));
    ASSERT_TRUE(s) << points;
    EXPECT_NEAR(s->Re, 6.0, 0.01) << points;
    EXPECT_NEAR(s->Le, 0.5e-3, 0.01e-3) << points;
    EXPECT_NEAR(s->Fs / 79.577, 1.0, 0.005) << points;
    EXPECT_NEAR(s->Zmax, 36.0, 0.2) << points;
    EXPECT_NEAR(s->Qms, 3.0, 0.03) << points;
    EXPECT_NEAR(s->Qes, 0.6, 0.01) << points;
    EXPECT_NEAR(s->Qts, 0.5, 0.01) << points;
  }
  // No peak in the band: nothing to report.
  EXPECT_FALSE(LoudspeakerParameters(Curve([](double w) { return Complex(8.0, w * 1e-3); })));
  // A peak without a voice coil: a tuned circuit, not a loudspeaker.
  EXPECT_FALSE(LoudspeakerParameters(Curve([](double w) {
    // This peak reaches about L / (R C) = 10m / (2 x 10u) = 500 ohm near 503 Hz. Above it the
    // capacitor takes over and the impedance keeps falling, where a voice coil would make it rise
    // again.
    return Parallel(Complex(2.0, w * 10e-3), Complex(0.0, -1.0 / (w * 10e-6)));
  })));
}

}  // namespace

namespace {

TEST(SweepRun, EachPointAveragesUntilGoodEnoughOrFourReadingsThenMovesOn) {
  TSweepRun run({100, 1050, 11025});
  EXPECT_EQ(run.Current(), 100);
  // A clean reading completes a point at once.
  EXPECT_TRUE(run.TakeReading({100.0, -5.0}, 0.001));
  EXPECT_EQ(run.Points().back().Buffers, 1);
  EXPECT_EQ(run.Current(), 1050);
  // Noisy ones are averaged: 0.008 / sqrt(N) falls below 0.5 % at N = 3.
  EXPECT_FALSE(run.TakeReading({99.0, 0.0}, 0.008));
  // Two readings leave 0.008 / sqrt(2) = 0.57 %, still above the limit, so the point stays open.
  EXPECT_FALSE(run.TakeReading({101.0, 0.0}, 0.008));
  EXPECT_TRUE(run.TakeReading({100.0, 3.0}, 0.008));
  EXPECT_EQ(run.Points().back().Buffers, 3);
  // Real and imaginary parts are averaged separately: (99 + 101 + 100) / 3 and (0 + 0 + 3) / 3.
  EXPECT_DOUBLE_EQ(run.Points().back().Z.real(), 100.0);
  EXPECT_DOUBLE_EQ(run.Points().back().Z.imag(), 1.0);
  EXPECT_NEAR(run.Points().back().Uncertainty, 0.008 / std::sqrt(3.0), 1e-12);
  EXPECT_EQ(run.Current(), 11025);
  // Hopeless ones stop after four, and say how uncertain they stayed.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(run.TakeReading({1.0, 1.0}, 0.2));
  EXPECT_TRUE(run.TakeReading({1.0, 1.0}, 0.2));
  // Four readings halve the noise: 0.2 / sqrt(4).
  EXPECT_NEAR(run.Points().back().Uncertainty, 0.1, 1e-12);
  EXPECT_TRUE(run.Finished());
  EXPECT_FALSE(run.Interrupted());
  // Zero stands for no frequency left to measure, and a reading that arrives after the end is
  // turned away.
  EXPECT_EQ(run.Current(), 0);
  EXPECT_FALSE(run.TakeReading({1.0, 1.0}, 0.0));
}

// A point's uncertainty is its noise averaged over its readings and the rest of
// the budget, which no mean divides; only the noise decides how many readings.
TEST(SweepRun, OnlyTheNoiseAverages) {
  // In the third case the fixed part is large but the noise small, so one reading is enough: more
  // would not lower the total. In the fourth the noise forces all four readings, 0.2 / 2 = 0.1,
  // before the fixed 0.05 is added in quadrature.
  const struct {
    double Noise, Fixed;
    int Buffers;
    double Uncertainty;
  } cases[] = {
      {0.001, 0.003, 1, std::hypot(0.001, 0.003)},
      {0.008, 0.003, 3, std::hypot(0.008 / std::sqrt(3.0), 0.003)},
      {0.001, 0.2, 1, std::hypot(0.001, 0.2)},
      {0.2, 0.05, 4, std::hypot(0.1, 0.05)},
      {0.001, INFINITY, 1, INFINITY},
  };
  for (const auto& c : cases) {
    TSweepRun run({1000});
    int readings = 0;
    // The cap of ten ends the loop even if a point never completes, so the test fails instead of
    // hanging.
    while (!run.Finished() && readings < 10) {
      run.TakeReading({100.0, 0.0}, c.Noise, c.Fixed);
      ++readings;
    }
    ASSERT_EQ(run.Points().size(), 1u) << c.Noise << " " << c.Fixed;
    EXPECT_EQ(run.Points()[0].Buffers, c.Buffers) << c.Noise << " " << c.Fixed;
    // The difference of two infinities is not a number, so an infinite result is checked by its
    // kind and not by distance.
    if (std::isinf(c.Uncertainty))
      EXPECT_TRUE(std::isinf(run.Points()[0].Uncertainty));
    else
      EXPECT_NEAR(run.Points()[0].Uncertainty, c.Uncertainty, 1e-12) << c.Noise << " " << c.Fixed;
  }
}

TEST(SweepRun, StoppingKeepsThePointsMeasuredAndIgnoresAHalfPoint) {
  TSweepRun run({100, 1050, 11025});
  EXPECT_TRUE(run.TakeReading({50.0, 0.0}, 0.0));
  // Noise of 0.05 is above the 0.5 % limit, so this reading leaves the second point half done when
  // the stop comes.
  EXPECT_FALSE(run.TakeReading({50.0, 0.0}, 0.05));
  run.Stop();
  EXPECT_TRUE(run.Finished());
  // A stopped run also counts as finished; this flag alone tells it from one that reached its last
  // point.
  EXPECT_TRUE(run.Interrupted());
  ASSERT_EQ(run.Points().size(), 1u);
  EXPECT_EQ(run.Points()[0].Frequency, 100);
  EXPECT_EQ(run.Current(), 0);
}

TEST(SweepRun, AReadingWithoutANumberIsNotAveraged) {
  TSweepRun run({100});
  // With zero noise a counted reading would complete the point at once. False here, and a mean of
  // exactly 7 below, show that neither bad value entered the sum.
  EXPECT_FALSE(run.TakeReading({std::nan(""), 0.0}, 0.0));
  EXPECT_FALSE(run.TakeReading({INFINITY, 0.0}, 0.0));
  EXPECT_TRUE(run.TakeReading({7.0, 0.0}, 0.0));
  EXPECT_EQ(run.Points()[0].Z, std::complex<double>(7.0, 0.0));
}

}  // namespace

namespace {

TEST(SweepFloor, PlansStartWhereTheEvaluationReadsTheTonesOwnBin) {
  const auto state = StartedMeterState();
  const int lowest = LowestSweepFrequency(*state);
  // True when the evaluation's bin for a tone is the one that holds its frequency, that is f
  // divided by the bin width, rounded down.
  const auto ownBin = [&](int f) {
    return NominalBin(*state, f) == static_cast<int>(f / state->BinWidth);
  };
  EXPECT_TRUE(ownBin(lowest));
  const auto& all = WholeSampleFrequencies();
  const auto at = std::find(all.begin(), all.end(), lowest);
  ASSERT_NE(at, all.end()) << "a whole-sample frequency";
  // The first entry has nothing before it to compare with, so the step back is made only past the
  // start of the list.
  if (at != all.begin()) {
    EXPECT_FALSE(ownBin(*(at - 1))) << "the lowest one that does";
  }

  // Only the start is raised to the measurable floor; the top and the number of points stay as
  // asked.
  const auto range = MeasurableSweepRange({20, 20000, 60}, *state);
  ASSERT_TRUE(range);
  EXPECT_EQ(range->From, std::max(20.0, static_cast<double>(lowest)));
  EXPECT_EQ(range->To, 20000);
  EXPECT_EQ(range->Points, 60) << "the points asked for, spread over what can be measured";
  // A range wholly below the floor has nothing left to measure. With a floor of 20 or less such a
  // range would not rise, so the case is left out.
  if (lowest > 20) {
    EXPECT_FALSE(MeasurableSweepRange({20, lowest - 1.0, 5}, *state));
  }
}

TEST(SweepDisplay, ThePointBeingMeasuredAndTheShareDone) {
  TDisplayModel display;
  // Both labels start visible, so finding them hidden later proves that the progress display hid
  // them.
  display.ResultLabel.Visible = true;
  display.SecondaryLabel.Visible = true;
  TSweepRun run({100, 1050, 11025});
  ShowSweepProgress(display, run);
  EXPECT_EQ(display.InfoLabel.Caption, "sweep 100 Hz, point 1 of 3 ...");
  EXPECT_TRUE(display.InfoLabel.Visible);
  EXPECT_FALSE(display.ExtraLabel.Visible) << "the bar stands over it";
  EXPECT_FALSE(display.ResultLabel.Visible);
  EXPECT_FALSE(display.SecondaryLabel.Visible);
  EXPECT_TRUE(display.ProgressBar.Visible);
  EXPECT_EQ(display.ProgressBar.Position, 0);

  ASSERT_TRUE(run.TakeReading({3.0, -4.0}, 0.0));
  ShowSweepProgress(display, run);
  EXPECT_EQ(display.InfoLabel.Caption, "sweep 1050 Hz, point 2 of 3 ...");
  // One point of three done is 33.3 %, shown as a whole number. The text counts the point in
  // progress, the bar only those completed.
  EXPECT_EQ(display.ProgressBar.Position, 33);

  // Stopped: the bar goes and the lines say so.
  run.Stop();
  ShowSweepEnd(display, run);
  EXPECT_FALSE(display.ProgressBar.Visible);
  EXPECT_EQ(display.InfoLabel.Caption, "sweep interrupted !");
  EXPECT_EQ(display.ExtraLabel.Caption, "1 of 3 points measured");
}

}  // namespace
