// Many frequencies in one block: the plan, the signal's peak, and what a block
// of two channels reads, on signals built tone by tone with known noise.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <vector>

#include "sweep/Multitone.h"
#include "sweep/Sweep.h"

namespace {

using Complex = std::complex<double>;

// The part the sweep's test measures against 1 kOhm: 1k || 10 mH || 100 nF.
Complex Tank(double f) {
  const double w = 2.0 * std::numbers::pi * f;
  const Complex y = 1.0 / 1000.0 + 1.0 / Complex(0.0, w * 0.01) + Complex(0.0, w * 100e-9);
  return 1.0 / y;
}

// A fixed Gaussian-like noise: the sum of twelve uniform draws.
struct TNoise {
  std::uint32_t Seed = 12345;
  double Next() {
    double sum = -6.0;
    for (int i = 0; i < 12; ++i) {
      Seed = Seed * 1664525u + 1013904223u;
      sum += Seed / 4294967296.0;
    }
    return sum;
  }
};

// Both channels of one block: the drive's tones on Diff, the divider's ratio
// on Left, each tone's amplitude `amplitude` counts, plus noise of `sigma`.
void Channels(const TMultitonePlan& plan, double amplitude, double sigma, TNoise& noise,
              std::vector<std::int16_t>& left, std::vector<std::int16_t>& diff) {
  const int frames = plan.BlockFrames;
  std::vector<double> l(frames, 0.0), d(frames, 0.0);
  for (std::size_t k = 0; k < plan.Bins.size(); ++k) {
    const Complex ratio = Tank(plan.Bins[k]) / 1000.0;
    for (int n = 0; n < frames; ++n) {
      const double a = 2.0 * std::numbers::pi * plan.Bins[k] * n / frames + plan.Phases[k];
      d[n] += amplitude * std::cos(a);
      l[n] += amplitude * std::abs(ratio) * std::cos(a + std::arg(ratio));
    }
  }
  left.resize(frames);
  diff.resize(frames);
  for (int n = 0; n < frames; ++n) {
    left[n] = static_cast<std::int16_t>(std::lround(l[n] + sigma * noise.Next()));
    diff[n] = static_cast<std::int16_t>(std::lround(d[n] + sigma * noise.Next()));
  }
}

TEST(Multitone, ParsesTheMethod) {
  TSweepMethod method = TSweepMethod::smMultitone;
  std::string error;
  EXPECT_TRUE(ParseSweepMethod("stepped", method, error));
  EXPECT_EQ(method, TSweepMethod::smStepped);
  EXPECT_TRUE(ParseSweepMethod("multitone", method, error));
  EXPECT_EQ(method, TSweepMethod::smMultitone);
  for (const char* bad : {"", "Stepped", "multi", "multitone "}) {
    EXPECT_FALSE(ParseSweepMethod(bad, method, error)) << bad;
    EXPECT_NE(error.find("stepped or multitone"), std::string::npos);
  }
}

TEST(Multitone, EachPointOnItsOwnWholeHertzOrLeftForTheSteppedPass) {
  struct TCase {
    std::vector<double> Frequencies;
    std::vector<int> Bins;
    std::vector<std::size_t> Points, Stepped;
  };
  const TCase cases[] = {
      {{20.0, 21.45, 23.0, 1000.0}, {20, 21, 23, 1000}, {0, 1, 2, 3}, {}},
      // Log places closer than a bin share its whole hertz: the later one steps.
      {{20.0, 20.3, 20.6, 21.0, 22.0}, {20, 21, 22}, {0, 2, 4}, {1, 3}},
      // Nothing at or above half the rate, nor at 0.
      {{0.0, 100.0, 3999.6, 4000.0, 5000.0}, {100}, {1}, {0, 2, 3, 4}},
  };
  for (const TCase& c : cases) {
    const TMultitonePlan plan = PlanMultitone(c.Frequencies, 8000);
    EXPECT_EQ(plan.BlockFrames, 8000);
    EXPECT_EQ(plan.Bins, c.Bins);
    EXPECT_EQ(plan.Points, c.Points);
    EXPECT_EQ(plan.Stepped, c.Stepped);
    EXPECT_EQ(plan.Phases.size(), plan.Bins.size());
  }
  // The sweep of the test: 100 points from 20 Hz to 20 kHz, none left over.
  const TMultitonePlan plan = PlanMultitone(SweepFrequencies({20, 20000, 100}), 48000);
  EXPECT_EQ(plan.Bins.size(), 100u);
  EXPECT_TRUE(plan.Stepped.empty());
}

TEST(Multitone, EqualTonesWithALowPeak) {
  const TMultitonePlan plan = PlanMultitone(SweepFrequencies({20, 20000, 100}), 48000);
  const std::vector<double> wave = MultitoneSignal(plan);
  ASSERT_EQ(wave.size(), 48000u);
  double peak = 0.0;
  for (double v : wave) peak = std::max(peak, std::abs(v));
  EXPECT_NEAR(peak, 1.0, 1e-12);
  // Tones in phase would peak at sqrt(2 K) = 14 times their rms, the rule for
  // tones a bin apart at 4.7.
  EXPECT_LT(CrestFactor(wave), 4.0);
  // Every tone has the same amplitude, whatever the phases.
  const double each = 2.0 / 48000.0;
  double first = 0.0;
  for (std::size_t k = 0; k < plan.Bins.size(); k += 9) {
    Complex sum;
    for (int n = 0; n < 48000; ++n)
      sum += wave[n] * std::polar(each, -2.0 * std::numbers::pi * plan.Bins[k] * n / 48000.0);
    if (k == 0) first = std::abs(sum);
    EXPECT_NEAR(std::abs(sum), first, 1e-9 * first) << plan.Bins[k];
  }
}

TEST(Multitone, ABlockReadsEachRatioWithinTheNoiseItStates) {
  // Only quantised, then noisy: the stated noise bounds the error, and with
  // noise well above the steps it is the error's own spread.
  const TMultitonePlan plan = PlanMultitone(SweepFrequencies({20, 3000, 40}), 8000);
  TNoise noise;
  std::vector<std::int16_t> left, diff;
  for (const double sigma : {0.0, 30.0}) {
    Channels(plan, 600.0, sigma, noise, left, diff);
    const TMultitoneBlock block = ReadMultitoneBlock(left.data(), diff.data(), plan);
    ASSERT_EQ(block.Ratio.size(), plan.Bins.size());
    double sumSquares = 0.0;
    int counted = 0;
    for (std::size_t k = 0; k < plan.Bins.size(); ++k) {
      const Complex expected = Tank(plan.Bins[k]) / 1000.0;
      const Complex error = (block.Ratio[k] - expected) / expected;
      ASSERT_GT(block.Noise[k], 0.0);
      // Where the noise is beside the tone, the ratio is no longer normal.
      if (block.Noise[k] > 0.05) continue;
      ++counted;
      EXPECT_LT(std::abs(error), 5.0 * block.Noise[k] + (sigma > 0.0 ? 0.0 : 1e-3))
          << plan.Bins[k] << " sigma " << sigma;
      sumSquares += std::norm(error) / (2.0 * block.Noise[k] * block.Noise[k]);
    }
    if (sigma > 0.0) {
      ASSERT_GT(counted, 15);
      const double spread = std::sqrt(sumSquares / counted);
      EXPECT_GT(spread, 0.6);
      EXPECT_LT(spread, 1.6);
    }
  }
}

TEST(Multitone, CleanTonesOnACommonPeriodClaimNoLessThanTheRounding) {
  const TMultitonePlan plan = PlanMultitone({50.0, 200.0, 700.0}, 2000);
  TNoise noise;
  std::vector<std::int16_t> left, diff;
  Channels(plan, 3000.0, 0.0, noise, left, diff);
  const TMultitoneBlock block = ReadMultitoneBlock(left.data(), diff.data(), plan);
  for (std::size_t k = 0; k < plan.Bins.size(); ++k) {
    const double ratio = std::abs(Tank(plan.Bins[k]) / 1000.0);
    // The rounding's M / 12 in each bin beside a tone of A M / 2 in Left.
    const double rounding = 1.0 / (3000.0 * ratio * std::sqrt(6.0 * 2000.0));
    EXPECT_GE(block.Noise[k], 0.99 * rounding) << plan.Bins[k];
  }
}

TEST(Multitone, BlocksAveragedUntilEachToneIsGoodEnoughOrTheTimeIsUp) {
  const TMultitonePlan plan = PlanMultitone({100.0, 200.0, 300.0}, 2000);
  TMultitoneBlock block{{{0.5, 0.1}, {0.5, 0.1}, {0.5, 0.1}}, {0.004, 0.015, 0.2}};
  TMultitoneRun run(plan, 0.005, 5);
  run.TakeBlock(block);
  EXPECT_DOUBLE_EQ(run.Progress(), 1.0 / 3.0);
  // A block that read nothing at a tone leaves it as it was.
  TMultitoneBlock empty = block;
  empty.Ratio[1] = {std::nan(""), 0.0};
  run.TakeBlock(empty);
  EXPECT_EQ(run.Points(1000.0)[1].Buffers, 1);
  for (int i = 0; i < 3 && !run.Finished(); ++i) run.TakeBlock(block);
  EXPECT_TRUE(run.Finished());
  const std::vector<TSweepPoint> points = run.Points(1000.0);
  ASSERT_EQ(points.size(), 3u);
  // 0.015 / sqrt(4) is not yet below 0.005; / sqrt(10) would be: the time ran out.
  EXPECT_EQ(points[0].Buffers, 1);
  EXPECT_EQ(points[1].Buffers, 4);
  EXPECT_EQ(points[2].Buffers, 5);
  EXPECT_DOUBLE_EQ(points[1].Frequency, 200.0);
  EXPECT_NEAR(points[1].Uncertainty, 0.0075, 1e-12);
  EXPECT_NEAR(std::abs(points[2].Z - Complex(500.0, 100.0)), 0.0, 1e-9);
  EXPECT_LT(run.Progress(), 1.0);
}

TEST(Multitone, BuffersOfAnyLengthMakeWholeBlocksAfterTheFirst) {
  // The first block is a different part: were it read, the mean would miss.
  const TMultitonePlan plan = PlanMultitone({503.0, 1597.0, 2801.0}, 8000);
  TNoise noise;
  std::vector<std::int16_t> left, diff, settling, settlingDiff;
  Channels(plan, 3000.0, 2.0, noise, settling, settlingDiff);
  for (std::int16_t& v : settling) v = static_cast<std::int16_t>(v / 3);
  Channels(plan, 3000.0, 2.0, noise, left, diff);
  for (const int length : {700, 8000, 16384}) {
    TMultitoneRun run(plan, 1e-9, 3);
    std::vector<std::int16_t> l = settling, d = settlingDiff;
    for (int i = 0; i < 4; ++i) {
      l.insert(l.end(), left.begin(), left.end());
      d.insert(d.end(), diff.begin(), diff.end());
    }
    int taken = 0;
    for (std::size_t at = 0; at < l.size(); at += length) {
      const int frames = static_cast<int>(std::min<std::size_t>(length, l.size() - at));
      run.TakeBuffer(l.data() + at, d.data() + at, frames);
      taken += frames;
      if (run.Finished()) break;
    }
    EXPECT_TRUE(run.Finished()) << length;
    EXPECT_EQ(run.BlocksTaken(), 3) << length;
    // The first block let pass, three read, and no more asked of the card.
    EXPECT_LT(taken, 4 * 8000 + length) << length;
    for (const TSweepPoint& point : run.Points(1000.0))
      EXPECT_LT(std::abs(point.Z / Tank(point.Frequency) - 1.0), 1e-3) << point.Frequency;
  }
}

}  // namespace
