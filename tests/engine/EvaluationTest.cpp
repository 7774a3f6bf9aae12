/*
 * Checks how recorded stereo frames become the value of a part. SplitChannels loads a buffer into
 * the meter state, and EvaluateBuffer then works out the impedance, its parallel equivalents and
 * the noise from that state. The arithmetic routines and the bin search are tried first on values
 * filled in by hand, the whole evaluation afterwards on buffers that DividerBuffer makes from a
 * known impedance. The stray capacitance and the reference resistance live in the state, so a test
 * that changes them does so before it evaluates.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <utility>

#include "EngineTestSupport.h"
#include "engine/BufferIntake.h"
#include "engine/Evaluation.h"
#include "engine/Fourier.h"

namespace {

constexpr double Pi = std::numbers::pi;

// These quadrants are not those of atan2: (1, -1) gives 3 Pi / 4 where atan2 gives -Pi / 4, and
// (-1, 0) gives 0 instead of Pi. Putting atan2 in place of Phase would fail these rows. A zero
// real part is a case of its own, with Pi / 2 even for (0, 0).
TEST(EvaluationRoutines, PhaseFollowsItsTableOfQuadrants) {
  struct Case {
    double Re, Im, Phase;
  } cases[] = {
      {1.0, 0.0, 0.0},    {1.0, 1.0, Pi / 4},   {1.0, -1.0, -Pi / 4 + Pi},
      {0.0, 0.0, Pi / 2}, {0.0, 2.0, Pi / 2},   {0.0, -2.0, 3 * Pi / 2},
      {-1.0, 0.0, 0.0},   {-1.0, 1.0, -Pi / 4}, {-1.0, -1.0, Pi / 4 - Pi},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(Phase(c.Re, c.Im), c.Phase) << c.Re << ", " << c.Im;
}

// For 3 and 4 the squared magnitude is 25, so the parallel resistance is 25 / 3 and the parallel
// reactance 25 / 4 with the sign of the series one. A zero divisor gives the finite value 3e38
// instead of an infinity.
TEST(EvaluationRoutines, MagnitudeAndParallelEquivalents) {
  EXPECT_DOUBLE_EQ(Magnitude(3.0, -4.0), 5.0);
  EXPECT_DOUBLE_EQ(Magnitude(0.0, 0.0), 0.0);
  EXPECT_DOUBLE_EQ(ParallelResistance(3.0, 4.0), 25.0 / 3.0);
  EXPECT_DOUBLE_EQ(ParallelReactance(3.0, -4.0), -25.0 / 4.0);
  EXPECT_EQ(ParallelResistance(0.0, 4.0), 3e38);
  EXPECT_EQ(ParallelReactance(3.0, 0.0), 3e38);
}

// The bin is frequency * 16384 / 44100 without its fraction: 980 Hz gives 364.09 and so 364, 50 Hz
// gives 18.58 and so 18. For 8 Hz the 2.97 would be cut to 2, which is raised to 3, the lowest bin
// allowed.
TEST(EvaluationBins, NominalBinIsTruncatedAndKeptOutOfDc) {
  auto state = StartedMeterState();
  struct Case {
    int Frequency, Bin;
  } cases[] = {{980, 364}, {11025, 4096}, {50, 18}, {20, 7},      {10, 3},
               {8, 3},     {1, 3},        {84, 31}, {20000, 7430}};
  for (const auto& c : cases) EXPECT_EQ(NominalBin(*state, c.Frequency), c.Bin) << c.Frequency;
}

// Equal magnitudes: the earlier winner stays, and b0 counts as found first.
TEST(EvaluationBins, PeakSearchTieRule) {
  struct Case {
    const char* Name;
    std::vector<std::pair<int, double>> Magnitudes;  // offset from b0, magnitude
    int PeakOffset;
  } cases[] = {
      {"flat spectrum", {}, 0},
      {"single peak above", {{7, 5.0}}, 7},
      {"single peak at the lower edge", {{-20, 5.0}}, -20},
      {"beyond the reach", {{21, 9.0}, {-21, 9.0}}, 0},
      {"tie of two, lower wins", {{-3, 5.0}, {4, 5.0}}, -3},
      {"tie of two above b0, lower wins", {{2, 5.0}, {9, 5.0}}, 2},
      {"tie with b0, b0 wins", {{0, 5.0}, {-6, 5.0}, {6, 5.0}}, 0},
      {"larger beats an earlier tie", {{-6, 5.0}, {1, 5.0}, {3, 5.5}}, 3},
  };
  for (const auto& c : cases) {
    auto state = StartedMeterState();
    const int b0 = 364;
    // A floor of ones on 25 bins to each side covers more than the reach of 20, so the peaks at
    // offsets of 21 really lie outside the search and not at the end of the data.
    for (int i = b0 - 25; i <= b0 + 25; ++i) state->RightRe[i] = 1.0;
    for (const auto& [offset, magnitude] : c.Magnitudes) {
      // Same magnitude in different directions: the tie is in magnitude, not in parts.
      state->RightRe[b0 + offset] = magnitude * 0.6;
      // The parts 0.6 and 0.8 of a magnitude combine to that magnitude again: 5.0 becomes 3 and 4
      // in size. The sign of the imaginary part changes with the parity of the offset.
      state->RightIm[b0 + offset] = (offset % 2 == 0 ? 0.8 : -0.8) * magnitude;
    }
    EXPECT_EQ(FindPeakBin(*state, b0), b0 + c.PeakOffset) << c.Name;
  }
}

// The lowest tone sits at bin 7: the search reaches down to bin 3, never into
// the bins a DC offset fills, however large it is.
TEST(EvaluationBins, PeakSearchNearDcPassesOverDcsBins) {
  auto state = StartedMeterState();
  for (int i = 0; i <= 40; ++i) state->RightRe[i] = 1.0;
  // From bin 7 a reach of 20 would run below zero. The huge values in the lowest bins show that
  // the search stops before them, since any one of them would win at once.
  for (int i = 0; i < LowestNominalBin; ++i) state->RightRe[i] = 1e9;
  state->RightRe[9] = 5.0;
  EXPECT_EQ(FindPeakBin(*state, 7), 9);
  // The lowest allowed bin itself is still searched: with its real part of 1 it reaches about 7.07
  // and beats the 5.0 at bin 9.
  state->RightIm[LowestNominalBin] = 7.0;
  EXPECT_EQ(FindPeakBin(*state, 7), LowestNominalBin);
}

// The divider at the lowest frequencies, where the tone stands a few bins from
// DC, with an offset on each input as a real card has: the part reads exactly
// as without one, and the offset never counts as noise.
TEST(EvaluationLowFrequencies, ReadThePartWhateverTheInputsDc) {
  const struct {
    int Frequency;
    std::complex<double> Z;
  } cases[] = {
      {20, CapacitorImpedance(1e-6, 20)},
      {20, Parallel(InductorImpedance(10.0, 20), 1e5)},
      {21, 4700.0},
      {42, CapacitorImpedance(330e-9, 42) + 300.0},
      {50, CapacitorImpedance(1e-6, 50)},
      {100, CapacitorImpedance(10e-6, 100) + 1.0},
      {84, InductorImpedance(10.0, 84)},
      {14700, CapacitorImpedance(1e-9, 14700)},
  };
  for (const auto& c : cases) {
    const std::string name = std::to_string(c.Frequency) + " Hz";
    const TBuffer clean = DividerBuffer(c.Z, c.Frequency, 19661.0, 0.3);
    TBuffer offset = clean;
    for (std::size_t at = 0; at + 3 < offset.size(); at += 4) {
      const auto sample = [&](std::size_t i) {
        // The bytes are widened without a sign, so a low byte of 0x80 or more can't spread ones
        // into the high byte; the outer cast then restores the sample's sign.
        return static_cast<std::int16_t>(static_cast<std::uint8_t>(clean[i]) |
                                         static_cast<std::uint8_t>(clean[i + 1]) << 8);
      };
      // PutSample keeps only the low 16 bits and does not limit the value. The tone peaks at
      // 19661, so even with 1500 and the noise added it stays near 21162, well inside the range,
      // and nothing wraps.
      PutSample(offset, at, sample(at) + 900);
      PutSample(offset, at + 2, sample(at + 2) - 1500);
    }
    auto state = StartedMeterState();
    SplitChannels(*state, clean.data());
    const TEvaluation r = EvaluateBuffer(*state, c.Frequency);
    EXPECT_LT(std::abs(r.Zm / c.Z - 1.0), 1e-3) << name << ": " << r.Zm << " for " << c.Z;
    EXPECT_GT(r.Noise, 0.0) << name;
    EXPECT_LT(r.Noise, 1e-3) << name;
    SplitChannels(*state, offset.data());
    const TEvaluation o = EvaluateBuffer(*state, c.Frequency);
    // This compares the two recordings with each other and not with the part, so it can be far
    // tighter than the 1e-3 above: both carry the same tone and the same noise, and only the
    // constant offset differs.
    EXPECT_LT(std::abs(o.Zm / r.Zm - 1.0), 1e-9) << name << " with an offset: " << o.Zm;
    EXPECT_NEAR(o.Noise / r.Noise, 1.0, 1e-6) << name << " with an offset";
  }
}

// No buffer is loaded, so the evaluation runs on the channels as the start values leave them.
TEST(EvaluationSilence, GivesTheReferenceAndNoReactance) {
  for (int frequency : {980, 11025}) {
    for (double stray : {0.0, 100e-12}) {
      auto state = StartedMeterState();
      state->StrayCapacitance = stray;
      const TEvaluation r = EvaluateBuffer(*state, frequency);
      const double omega = frequency * 2.0 * Pi;
      EXPECT_DOUBLE_EQ(r.Rp, 10000.0);
      EXPECT_EQ(r.C, 0.0);
      // Without a stray the result is 3e38 / omega. With 100 pF the second term outweighs the
      // first and the result comes near 1 / (omega * omega * stray), about 264 H at 980 Hz.
      EXPECT_DOUBLE_EQ(r.L, 3e38 / (omega + omega * omega * 3e38 * stray))
          << frequency << " " << stray;
    }
  }
}

// Only a negative stray capacitance from an edited calibration file brings the
// inductance's denominator to zero; it reads like the other zero denominators.
TEST(EvaluationSilence, ZeroInductanceDenominatorGivesTheLargeValue) {
  auto state = StartedMeterState();
  const int frequency = 11025;
  const double omega = frequency * 2.0 * Pi;
  // Solving omega + omega * omega * 3e38 * stray = 0 gives this value, about -4.8e-44, but
  // rounding may leave the sum slightly off zero.
  double stray = -1.0 / (omega * 3e38);
  // Moves the stray by one representable value at a time: further below zero while the sum is
  // positive, back towards zero while it is negative. The limit of 64 ends the loop if the steps
  // only jump across zero, and the assertion then reports it.
  for (int tries = 0; tries < 64 && omega + omega * omega * 3e38 * stray != 0.0; ++tries)
    stray = std::nextafter(stray, omega + omega * omega * 3e38 * stray > 0.0 ? -1.0 : 0.0);
  ASSERT_EQ(omega + omega * omega * 3e38 * stray, 0.0) << "no stray value gives a zero denominator";
  state->StrayCapacitance = stray;
  const TEvaluation r = EvaluateBuffer(*state, frequency);
  EXPECT_EQ(r.L, 3e38);
  EXPECT_EQ(r.C, 0.0);
}

// The part in its divider, recorded at 60 % drive and with an arbitrary phase.
struct TDividerCase {
  const char* Name;
  std::complex<double> Z;
  int Frequency;
  double RelativeTolerance;  // on C or L
  double RpTolerance;        // relative
};

// Every row of DividerCases runs as a test of its own, and each repeats the evaluation for five
// input phases.
class EvaluationDivider : public ::testing::TestWithParam<TDividerCase> {};

TEST_P(EvaluationDivider, GivesThePartWhateverTheInputPhase) {
  const TDividerCase& c = GetParam();
  const double omega = 2.0 * Pi * c.Frequency;
  const double R = c.Z.real(), X = c.Z.imag();
  // The series pair R, X is turned into its parallel equivalent by dividing the squared magnitude
  // by each part. A pure resistor has no X to divide by and is given 0; R has no such guard, so a
  // row must have a real part above zero.
  const double Xp = X == 0.0 ? 0.0 : (R * R + X * X) / X;
  const double Rp = (R * R + X * X) / R;
  for (double phase : {0.0, 0.4, 1.9, -2.7, 3.1}) {
    auto state = StartedMeterState();
    const TBuffer buffer = DividerBuffer(c.Z, c.Frequency, 19661.0, phase);
    SplitChannels(*state, buffer.data());
    const TEvaluation r = EvaluateBuffer(*state, c.Frequency);
    EXPECT_NEAR(r.Rp, Rp, std::fabs(Rp) * c.RpTolerance) << c.Name << " phase " << phase;
    if (X == 0.0) continue;  // a resistor: its reactance is noise
    if (Xp < 0) {
      // Xp is negative for a capacitor, so the leading minus makes the allowed distance positive,
      // as EXPECT_NEAR needs it.
      EXPECT_NEAR(r.C, -1.0 / (Xp * omega), -c.RelativeTolerance / (Xp * omega))
          << c.Name << " phase " << phase;
      EXPECT_EQ(r.L, 0.0) << c.Name;
    } else {
      EXPECT_NEAR(r.L, Xp / omega, c.RelativeTolerance * Xp / omega)
          << c.Name << " phase " << phase;
      EXPECT_EQ(r.C, 0.0) << c.Name;
    }
  }
}

// The tolerances follow how much of the signal the part leaves. The 1 mH coil at 980 Hz is only
// about 6.5 ohm against 10 kOhm, some 13 counts on the left input, so rounding and noise weigh
// more. At 11025 Hz the 100 nF is about 144 ohm and hides the 22 kOhm beside it, hence the 5e-2 on
// Rp. The resistor's 0.0 is not used, because its reactance is not compared.
const TDividerCase DividerCases[] = {
    {"100 nF || 22 kOhm at 980 Hz", Parallel(CapacitorImpedance(100e-9, 980), 22000.0), 980, 1e-4,
     1e-3},
    {"100 nF || 22 kOhm at 11025 Hz", Parallel(CapacitorImpedance(100e-9, 11025), 22000.0), 11025,
     5e-4, 5e-2},
    {"1 mH + 2 Ohm || 22 kOhm at 11025 Hz", Parallel(InductorImpedance(1e-3, 11025) + 2.0, 22000.0),
     11025, 1e-3, 2e-2},
    {"1 mH + 2 Ohm || 22 kOhm at 980 Hz", Parallel(InductorImpedance(1e-3, 980) + 2.0, 22000.0),
     980, 5e-3, 2e-2},
    {"4.7 nF || 1 MOhm at 980 Hz", Parallel(CapacitorImpedance(4.7e-9, 980), 1e6), 980, 1e-4, 2e-3},
    {"4.7 kOhm at 980 Hz", 4700.0, 980, 0.0, 1e-4},
};

INSTANTIATE_TEST_SUITE_P(Parts, EvaluationDivider, ::testing::ValuesIn(DividerCases));

// The worked example: R about 119.2 and X about -1615.2 ohm, so Xp about
// -1624.0, C = 100 nF, Rp about 22000 ohm.
TEST(EvaluationDividerExample, HundredNanofaradInParallelWithTwentyTwoKilohm) {
  const auto z = Parallel(CapacitorImpedance(100e-9, 980), 22000.0);
  EXPECT_NEAR(z.real(), 119.2, 0.05);
  EXPECT_NEAR(z.imag(), -1615.2, 0.05);
  auto state = StartedMeterState();
  const TBuffer buffer = DividerBuffer(z, 980, 19661.0, 1.234);
  SplitChannels(*state, buffer.data());
  const TEvaluation r = EvaluateBuffer(*state, 980);
  EXPECT_NEAR(r.C, 100e-9, 0.1e-9);
  EXPECT_EQ(r.L, 0.0);
  EXPECT_NEAR(r.Rp, 22000.0, 110.0);
}

TEST(EvaluationDividerExample, OneMillihenryWithTwoOhmInSeries) {
  const auto z = Parallel(InductorImpedance(1e-3, 11025) + 2.0, 22000.0);
  auto state = StartedMeterState();
  const TBuffer buffer = DividerBuffer(z, 11025, 19661.0, -0.8);
  SplitChannels(*state, buffer.data());
  const TEvaluation r = EvaluateBuffer(*state, 11025);
  // L is the parallel equivalent: 2 ohm in series with 69.3 ohm raises it by (2 / 69.3) squared,
  // to about 1.0008 mH, which the tolerance covers.
  EXPECT_NEAR(r.L, 1.00e-3, 0.005e-3);
  EXPECT_EQ(r.C, 0.0);
}

// A user who fits another resistor: the same divider ratio means another part.
TEST(EvaluationReference, TheDividerIsReadAgainstTheStatesResistor) {
  const struct {
    double Reference;
    std::complex<double> Z;
    int Frequency;
  } cases[] = {
      {100.0, InductorImpedance(1e-3, 11025) + 2.0, 11025},
      {100.0, CapacitorImpedance(100e-6, 980) + 0.5, 980},
      {1e6, Parallel(CapacitorImpedance(100e-12, 980), 1e7), 980},
  };
  for (const auto& c : cases) {
    auto state = StartedMeterState();
    state->ReferenceResistance = c.Reference;
    // The recording must be made with the same resistor as the state holds. The divider gives only
    // a ratio, so a state left at 10 kOhm would read a part measured against 100 ohm a hundred
    // times too large.
    const TBuffer buffer = DividerBuffer(c.Z, c.Frequency, 19661.0, 0.7, 16384, 1, c.Reference);
    SplitChannels(*state, buffer.data());
    const TEvaluation r = EvaluateBuffer(*state, c.Frequency);
    EXPECT_NEAR(std::abs(r.Zm - c.Z) / std::abs(c.Z), 0.0, 2e-3)
        << "reference " << c.Reference << ": " << r.Zm << " for " << c.Z;
  }
}

}  // namespace
