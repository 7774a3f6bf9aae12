// Averaging: the mean of the readings of one part, its uncertainty, the
// restart when the part or the setting changes, auto's stop, the words of the
// setting and what the display makes of the mean.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "engine/Averaging.h"
#include "engine/ReadingCommands.h"
#include "engine/ResultDisplay.h"
#include "engine/SecondaryLine.h"

namespace {

using Complex = std::complex<double>;

const TAverageKey Key{'C', 980, 'P', 10000, 1e9, 0.1, 50e-12, 1e-6};

TAverager Filled(const std::vector<TAverageSample>& samples, int window = LargestAverage) {
  TAverager averager;
  for (const TAverageSample& s : samples) averager.Add(Key, s, window);
  return averager;
}

TEST(Averager, MeanAndItsNoise) {
  const struct {
    const char* Name;
    std::vector<TAverageSample> Samples;
    Complex Mean;
    double Noise;
  } cases[] = {
      {"one reading is itself", {{{1000, -500}, 1e-3}}, {1000, -500}, 1e-3},
      // Four alike: only their own noise, halved.
      {"alike", {{1000, 1e-3}, {1000, 1e-3}, {1000, 1e-3}, {1000, 1e-3}}, 1000, 0.5e-3},
      // The readings' noise, each at its own size, over the count.
      {"own noise", {{{0, 100}, 2e-3}, {{0, 100}, 0}}, {0, 100}, std::sqrt(4e-6 / 4)},
      // A scatter wider than the readings claim: the scatter decides.
      // Sample variance along the real axis (1 + 1) / 1 = 2, the mean's 2 / 2 = 1.
      {"scatter", {{999, 5e-4}, {1001, 5e-4}}, 1000, 1.0 / 1000},
      // The widest direction of the scatter counts, whichever it is.
      {"scatter along the diagonal",
       {{{999, 999}, 5e-4}, {{1001, 1001}, 5e-4}},
       {1000, 1000},
       std::sqrt(2.0) / std::abs(Complex(1000, 1000))},
  };
  for (const auto& c : cases) {
    const TAverager averager = Filled(c.Samples);
    EXPECT_EQ(averager.Count(), static_cast<int>(c.Samples.size())) << c.Name;
    EXPECT_NEAR(std::abs(averager.Mean() - c.Mean), 0.0, 1e-9) << c.Name;
    EXPECT_NEAR(averager.MeanNoise(), c.Noise, c.Noise * 1e-9) << c.Name;
  }
}

TEST(Averager, AFullWindowLetsTheOldestReadingGo) {
  TAverager averager;
  for (double z : {100.0, 100.1, 100.2, 100.3, 100.4}) averager.Add(Key, {z, 1e-3}, 3);
  EXPECT_EQ(averager.Count(), 3);
  EXPECT_NEAR(averager.Mean().real(), 100.3, 1e-12);
}

TEST(Averager, AnotherPartStartsAgainAndTheSamePartGoesOn) {
  // Five readings of 1 % noise spread over about +-1.5 %.
  const std::vector<TAverageSample> part = {
      {1000, 0.01}, {1015, 0.01}, {990, 0.01}, {{1000, 12}, 0.01}, {{1000, -8}, 0.01}};
  const struct {
    Complex Zm;
    double Noise;
    bool Restarts;
  } cases[] = {
      {1010, 0.01, false},
      {{1000, 30}, 0.01, false},  // within the spread and its own noise's reach
      {1060, 0.01, true},         // a part 6 % away: beyond both
      {1060, 0.03, false},        // the same, but too noisy a reading to tell
      {-1000, 0.01, true},
      {{0, 1000}, 0.01, true},
      {500, 0.01, true},
      {{std::nan(""), 0}, 0.01, true},
  };
  for (const auto& c : cases) {
    TAverager averager = Filled(part);
    const bool restarted = averager.Add(Key, {c.Zm, c.Noise}, LargestAverage);
    EXPECT_EQ(restarted, c.Restarts) << c.Zm << " " << c.Noise;
    const bool kept = std::isfinite(c.Zm.real());
    EXPECT_EQ(averager.Count(), c.Restarts ? (kept ? 1 : 0) : 6) << c.Zm;
  }
}

TEST(Averager, AnyChangeOfTheSettingStartsAgain) {
  const auto changes = {
      +[](TAverageKey& k) { k.Mode = 'L'; },
      +[](TAverageKey& k) { k.Frequency = 100; },
      +[](TAverageKey& k) { k.Model = 'S'; },
      +[](TAverageKey& k) { k.Reference = 100; },
      +[](TAverageKey& k) { k.OpenRp = 2e9; },
      +[](TAverageKey& k) { k.ShortRs = 0.2; },
      +[](TAverageKey& k) { k.StrayCapacitance = 60e-12; },
      +[](TAverageKey& k) { k.StrayInductance = 2e-6; },
  };
  int i = 0;
  for (const auto change : changes) {
    TAverager averager = Filled({{1000, 1e-3}, {1000, 1e-3}});
    TAverageKey key = Key;
    change(key);
    EXPECT_TRUE(averager.Add(key, {1000, 1e-3}, LargestAverage)) << "change " << i;
    EXPECT_EQ(averager.Count(), 1) << "change " << i;
    EXPECT_FALSE(averager.Add(key, {1000, 1e-3}, LargestAverage)) << "change " << i;
    ++i;
  }
}

// Many means of noisy readings: the stated uncertainty of the mean covers the
// truth as often as it says, and shrinks with the square root of the count.
TEST(Averager, TheUncertaintyOfTheMeanCoversTheTruth) {
  std::mt19937 random(7);
  std::normal_distribution<double> normal(0.0, 0.01);
  const Complex truth(600, -800);
  const int trials = 400;
  int covered = 0, full = 0;
  double noiseSum = 0;
  for (int t = 0; t < trials; ++t) {
    TAverager averager;
    for (int i = 0; i < 16; ++i)
      averager.Add(Key, {truth * Complex(1.0 + normal(random), normal(random)), 0.01}, 16);
    full += averager.Count() == 16;
    const double noise = averager.MeanNoise();
    noiseSum += noise * std::sqrt(averager.Count());
    const Complex error = averager.Mean() / truth - 1.0;
    // Both parts within the coverage factor of their standard deviation.
    if (std::fabs(error.real()) <= CoverageFactor * noise &&
        std::fabs(error.imag()) <= CoverageFactor * noise)
      ++covered;
  }
  EXPECT_GE(covered, trials * 88 / 100);
  EXPECT_GE(full, trials * 97 / 100) << "the part never changed";
  // The readings' own 1 %, or the scatter where it came out wider.
  EXPECT_GE(noiseSum / trials, 0.0099);
  EXPECT_LE(noiseSum / trials, 0.0125);
}

TEST(Averager, AutoStopsGrowingOnceCertainEnough) {
  const struct {
    int Count;
    double Uncertainty;
    int Window;
  } cases[] = {
      {1, 0.01, 2},   {5, 0.0011, 6}, {5, 0.0009, 5},   {1, 0.0005, 1},
      {15, 0.01, 16}, {16, 0.01, 16}, {16, 0.0001, 16},
  };
  for (const auto& c : cases)
    EXPECT_EQ(AutoAverageWindow(c.Count, c.Uncertainty), c.Window)
        << c.Count << " " << c.Uncertainty;
}

TEST(Averager, TheWordsOfTheSetting) {
  const struct {
    const char* Word;
    std::optional<int> Setting;
  } cases[] = {
      {"off", AverageOff}, {"auto", AverageAuto},
      {"1", AverageOff},   {"16", 16},
      {"100", 100},        {"0", {}},
      {"101", {}},         {"-4", {}},
      {"+4", {}},          {"4.5", {}},
      {"1e1", {}},         {"", {}},
      {" 4", {}},          {"4 ", {}},
      {"Auto", {}},        {"99999999999", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(AverageNamed(c.Word), c.Setting) << c.Word;
  for (const int setting : {AverageOff, AverageAuto, 2, 16, 100})
    EXPECT_EQ(AverageNamed(AverageName(setting).View()), setting);
}

// The meter's own readings through the display: the evaluation of each buffer
// as the divider gave it, with the setting of the meter.
class AveragedDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    State->Calibrated = true;
    State->PeakRight = 19661;
    State->Mode = 'C';
  }
  void Pass(Complex Zm, double noise = 1e-3, double hertz = 980) {
    TEvaluation e;
    e.Zm = Zm;
    e.Frequency = hertz;
    e.Noise = noise;
    MakeAveragedReading(*State, e, State->RawReading, State->Reading);
    ShowResult(*State, Display, State->Reading);
  }
  std::string Result() const { return Display.ResultLabel.Caption; }
  std::string Secondary() const { return Display.SecondaryLabel.Caption; }

  std::unique_ptr<TMeterState> State = StartedMeterState();
  TDisplayModel Display;
};

TEST_F(AveragedDisplayTest, OffShowsEachBufferAsItIs) {
  for (double nF : {100.0, 103.0, 97.0}) {
    Pass(CapacitorImpedance(nF * 1e-9, 980));
    EXPECT_EQ(State->Reading.Value, State->RawReading.Value);
    EXPECT_EQ(State->Reading.Averaged, 0);
    EXPECT_EQ(Secondary().find("avg"), std::string::npos) << Secondary();
  }
}

TEST_F(AveragedDisplayTest, TheMeanOfTheLastReadingsWithTheirCount) {
  SetAverage(*State, 4);
  // 100 nF read 1 % high and low in turn: the mean is the part.
  const int counts[] = {1, 2, 3, 4, 4, 4};
  for (int i = 0; i < 6; ++i) {
    Pass(CapacitorImpedance(100e-9, 980) * (i % 2 ? 0.99 : 1.01), 0.01);
    EXPECT_EQ(State->Reading.Averaged, counts[i]);
    EXPECT_TRUE(Secondary().ends_with("avg " + std::to_string(counts[i]))) << Secondary();
  }
  EXPECT_EQ(Result(), "100 nF");
  EXPECT_NEAR(State->Reading.Value, 100e-9, 1e-15);
  // The readings scatter wider than their noise: a sample deviation of
  // 1.15 % over sqrt(4), twice, and not the 1 % their noise alone would give.
  EXPECT_GT(State->Reading.Uncertainty, 0.011);
  EXPECT_LT(State->Reading.Uncertainty, State->RawReading.Uncertainty);

  // Another part: followed at once, on its own.
  Pass(CapacitorImpedance(220e-9, 980), 0.01);
  EXPECT_EQ(Result(), "220 nF");
  EXPECT_TRUE(Secondary().ends_with("avg 1")) << Secondary();
}

TEST_F(AveragedDisplayTest, AReadingOfAnotherKindStandsAloneAndStartsAgain) {
  SetAverage(*State, 8);
  for (int i = 0; i < 3; ++i) Pass(CapacitorImpedance(100e-9, 980));
  Pass(InductorImpedance(10e-3, 980));
  EXPECT_EQ(Result(), "-----");
  EXPECT_EQ(Secondary(), "not a capacitor");
  Pass(CapacitorImpedance(100e-9, 980));
  EXPECT_EQ(State->Reading.Averaged, 1);
  // A mode of its own is another mean.
  Pass(CapacitorImpedance(100e-9, 980));
  EXPECT_EQ(State->Reading.Averaged, 2);
  State->Mode = 'R';
  State->OpenRp = 1e12;
  Pass(4700.0);
  EXPECT_EQ(State->Reading.Averaged, 1);
}

// Too noisy alone, readable as a mean: a part at the end of a range.
TEST_F(AveragedDisplayTest, NoisyReadingsBecomeAValueAsTheMeanGrows) {
  SetAverage(*State, AverageAuto);
  std::mt19937 random(3);
  std::normal_distribution<double> normal(0.0, 0.03);
  const Complex part = CapacitorImpedance(16e-9, 980);
  Pass(part * Complex(1.0 + normal(random), normal(random)), 0.03);
  EXPECT_EQ(Result(), "-----");
  EXPECT_TRUE(Secondary().starts_with("too noisy  avg 1")) << Secondary();
  for (int i = 0; i < 15; ++i) Pass(part * Complex(1.0 + normal(random), normal(random)), 0.03);
  EXPECT_EQ(State->Reading.Averaged, AutoAverageLimit);
  ASSERT_TRUE(State->Reading.Valid) << State->Reading.Reason;
  EXPECT_NEAR(State->Reading.Value, 16e-9, 16e-9 * 2 * State->Reading.Uncertainty);
  // Auto keeps a running window of its limit.
  Pass(part * Complex(1.0 + normal(random), normal(random)), 0.03);
  EXPECT_EQ(State->Reading.Averaged, AutoAverageLimit);
}

TEST_F(AveragedDisplayTest, AutoStopsAtTheTargetUncertainty) {
  SetAverage(*State, AverageAuto);
  State->Mode = 'R';
  State->OpenRp = 1e12;
  // Quiet readings whose noise alone states the value at about 0.12 %: two
  // of them bring it below 0.1 %, and the mean stays at two.
  for (int i = 0; i < 6; ++i) Pass(4700.0 * Complex(1.0 + (i % 2 ? 1e-4 : -1e-4)), 6e-4);
  EXPECT_GT(State->RawReading.NoiseUncertainty, AutoAverageTarget);
  EXPECT_LT(State->Reading.NoiseUncertainty, AutoAverageTarget);
  EXPECT_EQ(State->Reading.Averaged, 2);
  // Only the noise averages away: the reference's tolerance stays whole.
  const double tolerance = CoverageFactor * DefaultReferenceTolerance / std::sqrt(3.0);
  EXPECT_GT(State->Reading.Uncertainty, tolerance);
  EXPECT_NEAR(State->Reading.Uncertainty, std::hypot(tolerance, State->Reading.NoiseUncertainty),
              1e-6);
}

TEST_F(AveragedDisplayTest, RelativeAndHoldTakeTheMean) {
  SetAverage(*State, 4);
  for (double scale : {1.01, 0.99}) Pass(CapacitorImpedance(100e-9, 980) * scale, 0.01);
  ASSERT_TRUE(ToggleRelative(*State, Display));
  EXPECT_NEAR(State->RelativeValue, 100e-9, 1e-15);
  EXPECT_EQ(Secondary(), "\xCE\x94 +0.00 % of 100 nF  avg 2");
  ToggleHold(*State, Display);
  EXPECT_EQ(Secondary(), "hold  \xCE\x94 +0.00 % of 100 nF  avg 2");
}

TEST_F(AveragedDisplayTest, ANewSettingStartsANewMean) {
  SetAverage(*State, 4);
  for (int i = 0; i < 3; ++i) Pass(CapacitorImpedance(100e-9, 980));
  SetAverage(*State, AverageAuto);
  Pass(CapacitorImpedance(100e-9, 980));
  EXPECT_EQ(State->Reading.Averaged, 1);
  SetAverage(*State, AverageOff);
  Pass(CapacitorImpedance(100e-9, 980));
  EXPECT_EQ(State->Reading.Averaged, 0);
}

}  // namespace
