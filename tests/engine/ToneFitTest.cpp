#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "engine/Evaluation.h"
#include "engine/ToneFit.h"

namespace {

constexpr int Rate = 44100;
constexpr int Frames = 16384;

struct TChannels {
  std::vector<std::int16_t> Left, Diff;
};

// The divider's two channels: the left input takes `gain` of the drive at a
// shift, the difference the rest; each input has its own offset, hum and noise.
struct TSignal {
  double Hertz = 1000.0;
  std::complex<double> Ratio{0.3, -0.2};  // left / drive
  double Amplitude = 12000.0;
  double Noise = 1.0;  // counts, standard deviation on each input
  double LeftOffset = 0.0, RightOffset = 0.0;
  double HumHertz = 0.0, HumAmplitude = 0.0;
};

TChannels Record(const TSignal& s, unsigned seed) {
  std::mt19937 random(seed);
  // No noise at all is a card that nothing dithers.
  std::normal_distribution<double> gauss(0.0, s.Noise > 0.0 ? s.Noise : 1.0);
  const auto noise = [&](std::mt19937& r) { return s.Noise > 0.0 ? gauss(r) : 0.0; };
  TChannels c{std::vector<std::int16_t>(Frames), std::vector<std::int16_t>(Frames)};
  for (int n = 0; n < Frames; ++n) {
    const double angle = 2.0 * std::numbers::pi * s.Hertz * n / Rate;
    const double hum = s.HumAmplitude * std::sin(2.0 * std::numbers::pi * s.HumHertz * n / Rate);
    const double right = s.Amplitude * std::cos(angle) + s.RightOffset + hum + noise(random);
    const double left = s.Amplitude * std::abs(s.Ratio) * std::cos(angle + std::arg(s.Ratio)) +
                        s.LeftOffset + hum + noise(random);
    const auto l = static_cast<std::int16_t>(std::lround(left));
    const auto r = static_cast<std::int16_t>(std::lround(right));
    c.Left[n] = l;
    c.Diff[n] = static_cast<std::int16_t>(r - l);
  }
  return c;
}

std::complex<double> Ratio(const TToneFit& fit) { return fit.Left / fit.Diff; }
std::complex<double> Expected(const TSignal& s) { return s.Ratio / (1.0 - s.Ratio); }

// The model with a constant and the hum costs almost nothing in spread against
// the tone alone, from 20 Hz to 20 kHz and beside the mains' lines, and the
// noise it states is the spread the readings show.
TEST(ToneFit, SpreadWithinFivePercentOfAPlainSineFit) {
  for (const double hertz : {20.0, 47.0, 75.0, 110.0, 980.0, 1000.0, 10000.0, 20000.0}) {
    TSignal s;
    s.Hertz = hertz;
    s.Noise = 3.0;
    double full = 0.0, plain = 0.0, stated = 0.0;
    constexpr int Seeds = 48;
    for (unsigned seed = 1; seed <= Seeds; ++seed) {
      const TChannels c = Record(s, seed);
      const TToneFit fit = FitTone(c.Left.data(), c.Diff.data(), Frames, hertz, Rate);
      const TToneFit sine =
          FitTone(c.Left.data(), c.Diff.data(), Frames, hertz, Rate, false, false);
      ASSERT_TRUE(fit.Solved && sine.Solved) << hertz;
      const std::complex<double> truth = Expected(s);
      full += std::norm(Ratio(fit) / truth - 1.0);
      plain += std::norm(Ratio(sine) / truth - 1.0);
      stated += 2.0 * fit.Noise * fit.Noise;
    }
    const std::string name = std::to_string(hertz) + " Hz";
    EXPECT_LE(std::sqrt(full / plain), 1.05) << name;
    EXPECT_NEAR(std::sqrt(full / stated), 1.0, 0.2) << name;
  }
}

// What the plain fit takes for the tone, the full model takes out: an offset
// on each input, and hum of a tenth of the tone near the tone's frequency.
TEST(ToneFit, OffsetAndHumAreRejected) {
  const struct Case {
    const char* Name;
    TSignal Signal;
  } cases[] = {
      {"offsets at 20 Hz", {.Hertz = 20.0, .LeftOffset = 3000.0, .RightOffset = -2000.0}},
      {"offsets at 1 kHz", {.Hertz = 1000.0, .LeftOffset = 800.0, .RightOffset = 1500.0}},
      {"50 Hz hum at 170 Hz", {.Hertz = 170.0, .HumHertz = 50.0, .HumAmplitude = 1200.0}},
      {"60 Hz hum at 33 Hz", {.Hertz = 33.0, .HumHertz = 60.0, .HumAmplitude = 1200.0}},
      {"120 Hz hum at 137 Hz", {.Hertz = 137.0, .HumHertz = 120.0, .HumAmplitude = 1200.0}},
      {"100 Hz hum at 230 Hz", {.Hertz = 230.0, .HumHertz = 100.0, .HumAmplitude = 1200.0}},
      {"150 Hz hum at 100 Hz", {.Hertz = 100.0, .HumHertz = 150.0, .HumAmplitude = 1200.0}},
      {"180 Hz hum at 205 Hz", {.Hertz = 205.0, .HumHertz = 180.0, .HumAmplitude = 1200.0}},
  };
  for (const auto& c : cases) {
    TSignal clean = c.Signal;
    clean.LeftOffset = clean.RightOffset = clean.HumAmplitude = 0.0;
    const TChannels dirty = Record(c.Signal, 7), pure = Record(clean, 7);
    const double hertz = c.Signal.Hertz;
    const auto fit = [&](const TChannels& ch, bool full) {
      return Ratio(FitTone(ch.Left.data(), ch.Diff.data(), Frames, hertz, Rate, full, full));
    };
    const std::complex<double> reference = fit(pure, true);
    EXPECT_LT(std::abs(fit(dirty, true) / reference - 1.0), 2e-5) << c.Name;
    // The case is one where leaving the terms out would show.
    EXPECT_GT(std::abs(fit(dirty, false) / reference - 1.0), 1e-4) << c.Name;
  }
}

// A hum line the block cannot tell from the tone stays out of the model; the
// rest stay in.
TEST(ToneFit, HumTooNearTheToneIsLeftOut) {
  const TChannels c = Record({.Hertz = 100.0}, 3);
  const struct {
    double Hertz;
    int Columns;
  } cases[] = {{1000.0, 15}, {100.0, 13}, {55.0, 11},  {110.0, 15}, {106.0, 13},
               {118.0, 13},  {20.0, 15},  {150.0, 13}, {175.0, 13}};
  for (const auto& k : cases)
    EXPECT_EQ(FitTone(c.Left.data(), c.Diff.data(), Frames, k.Hertz, Rate).Columns, k.Columns)
        << k.Hertz;
}

// Silence, no samples or no frequency: nothing solved, nothing made up.
TEST(ToneFit, NothingToFitGivesNoValue) {
  const std::vector<std::int16_t> zeros(Frames, 0);
  const TToneFit silent = FitTone(zeros.data(), zeros.data(), Frames, 1000.0, Rate);
  EXPECT_TRUE(silent.Solved);
  EXPECT_EQ(silent.Left, 0.0);
  EXPECT_FALSE(FitTone(zeros.data(), zeros.data(), 0, 1000.0, Rate).Solved);
  EXPECT_FALSE(FitTone(zeros.data(), zeros.data(), Frames, 0.0, Rate).Solved);
  // Two samples cannot hold a constant and a tone's pair.
  EXPECT_FALSE(FitTone(zeros.data(), zeros.data(), 2, 1000.0, Rate).Solved);
}

}  // namespace

// A few counts on the left input with nothing to dither them read a few
// percent off, the same in every buffer: the noise alone does not say so, the
// rounding's share does; a count of noise takes that share away.
TEST(ToneFit, RoundingWithoutDitherIsStatedAndNoiseTakesItAway) {
  int covered = 0, beyondNoise = 0, cases = 0;
  for (double counts = 1.7; counts < 12.0; counts += 0.37) {
    TSignal s;
    s.Amplitude = 20000.0;
    s.Ratio = std::polar(counts / s.Amplitude, 0.4);
    s.Noise = 0.0;
    const TChannels c = Record(s, 1);
    const TToneFit fit = FitTone(c.Left.data(), c.Diff.data(), Frames, s.Hertz, Rate);
    const double error = std::fabs(std::abs(Ratio(fit)) / std::abs(Expected(s)) - 1.0);
    const double rounding = FitRounding(fit);
    ++cases;
    if (error <= 2.0 * std::hypot(rounding, fit.Noise)) ++covered;
    if (error > 2.0 * fit.Noise) ++beyondNoise;
    EXPECT_LT(rounding, 0.4 / std::pow(counts, 1.5)) << counts;
  }
  EXPECT_GE(covered, 0.9 * cases);
  EXPECT_GT(beyondNoise, cases / 2);

  TSignal dithered;
  dithered.Ratio = std::polar(3.0 / dithered.Amplitude, 0.4);
  const TChannels c = Record(dithered, 2);
  const TToneFit fit = FitTone(c.Left.data(), c.Diff.data(), Frames, dithered.Hertz, Rate);
  EXPECT_LT(FitRounding(fit), 1e-4 * fit.Noise);
}

// Relative, from the staircase's own fundamental: 2 counts read about 4 % high,
// 3.5 counts 5.7 % low, 20 counts 0.12 % high (the worst within 0.05 count).
TEST(ToneFit, RoundingShareTable) {
  struct TCase {
    double Amplitude, Dither, Least, Most;
  };
  for (const TCase& c :
       {TCase{2.0, 0.0, 0.035, 0.08}, TCase{3.4, 0.0, 0.04, 0.08}, TCase{20.0, 0.0, 0.001, 0.003},
        TCase{0.3, 0.0, 1.0, 1.0}, TCase{0.0, 0.0, 0.0, 0.0}, TCase{5000.0, 0.0, 0.0, 0.0},
        TCase{3.4, 1.0, 0.0, 0.0}}) {
    const double share = RoundingShare(c.Amplitude, c.Dither);
    EXPECT_GE(share, c.Least) << c.Amplitude << " " << c.Dither;
    EXPECT_LE(share, c.Most) << c.Amplitude << " " << c.Dither;
  }
}
