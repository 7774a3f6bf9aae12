#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "EngineTestSupport.h"
#include "engine/BufferIntake.h"
#include "engine/CalibrationCommands.h"
#include "engine/Commands.h"
#include "engine/MeasurementCycle.h"

namespace {

// A buffer's results as the calibration takes them.
TEvaluation Results(double Rp, double C, double L, double Rs = 0.0, double Ls = 0.0) {
  TEvaluation r;
  r.Rp = Rp;
  r.C = C;
  r.L = L;
  r.Rs = Rs;
  r.Ls = Ls;
  return r;
}

class MeasurementCycleTest : public ::testing::Test {
 protected:
  TToneChange Run(const TEvaluation& r) { return RunMeasurementCycle(*State, Display, r).Tone; }

  std::unique_ptr<TMeterState> State = StartedMeterState();
  TDisplayModel Display;
};

TEST_F(MeasurementCycleTest, IdleCycleDoesNothing) {
  State->CycleCount = CycleIdle;
  State->CalPhase = 2;
  const TDisplayModel before = Display;
  for (int i = 0; i < 20; ++i) EXPECT_EQ(Run(Results(1.0, 2.0, 3.0)), TToneChange{});
  EXPECT_EQ(State->CycleCount, CycleIdle);
  EXPECT_EQ(State->ProgressCount, 0);
  EXPECT_EQ(State->StrayCapacitance, 0.0);
  EXPECT_EQ(Display, before);
}

// Ten buffers are summed, the eleventh closes: its own results are dropped.
// Waiting for the through step, a buffer at a sweep's tone gives the left
// input over the right and its noise for the sweep, and nothing else; at any
// other time, or at the meter's own tone, an idle buffer gives nothing.
TEST_F(MeasurementCycleTest, AnIdleBufferAtASweepsToneGivesTheChannelsWhileTheThroughStepWaits) {
  const double R = State->ReferenceResistance;
  // Left 0.999 of the right and 1 degree behind it: Zm = R r / (1 - r).
  const std::complex<double> ratio = std::polar(0.999, -std::numbers::pi / 180.0);
  TEvaluation e;
  e.Frequency = 1234.5;
  e.Zm = R * ratio / (1.0 - ratio);
  e.Noise = 0.01;
  const struct {
    std::uint8_t Phase;
    bool ForOthers;
    bool Channels;
  } cases[] = {{ThroughWaitPhase, true, true},
               {ThroughWaitPhase, false, false},
               {1, true, false},
               {3, true, false}};
  for (const auto& c : cases) {
    State->CycleCount = CycleIdle;
    State->CalPhase = c.Phase;
    State->ToneForOthers = c.ForOthers;
    const TMeterStep step = RunMeasurementCycle(*State, Display, e);
    EXPECT_FALSE(step.HasReading());
    EXPECT_EQ(step.HasChannels(), c.Channels) << int{c.Phase} << c.ForOthers;
    EXPECT_EQ(State->CycleCount, CycleIdle);
    if (!c.Channels) continue;
    EXPECT_EQ(step.Channels.Frequency, 1234.5);
    EXPECT_NEAR(std::abs(step.Channels.Ratio - ratio), 0.0, 1e-12);
    // Left over difference is 0.01 noisy; the difference is 1.9 % of the drive.
    EXPECT_NEAR(step.Channels.Noise, 0.01 * std::abs(1.0 - ratio), 1e-12);
  }
}

TEST_F(MeasurementCycleTest, EachPhaseAveragesItsOwnResultOfTenBuffers) {
  struct Case {
    std::uint8_t Phase;
    double TMeterState::*Sum;
    double TEvaluation::*Result;
    double TMeterState::*Second;  // the other sum of phase 2
    double TEvaluation::*SecondResult;
  } cases[] = {
      {2, &TMeterState::StrayCapacitance, &TEvaluation::C, &TMeterState::OpenRp, &TEvaluation::Rp},
      {3, &TMeterState::ShortRs, &TEvaluation::Rs, nullptr, nullptr},
      {4, &TMeterState::StrayInductance, &TEvaluation::Ls, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    State = StartedMeterState();
    State->CalPhase = c.Phase;
    State->CycleCount = 0;
    State->StrayCapacitance = State->OpenRp = State->ShortRs = State->StrayInductance =
        99.0;  // left over
    double sum = 0.0, second = 0.0;
    for (int i = 0; i < 10; ++i) {
      const TEvaluation r = Results(1000.0 + i * 7.5, 1e-10 * (i + 1), 1e-6 * (i + 3),
                                    0.05 * (i + 1), -1e-7 * (i - 4));
      sum = i == 0 ? r.*c.Result : sum + r.*c.Result;
      if (c.SecondResult) second = i == 0 ? r.*c.SecondResult : second + r.*c.SecondResult;
      EXPECT_EQ(Run(r), TToneChange{});
      EXPECT_EQ(State->CycleCount, i + 1);
    }
    EXPECT_EQ(State->ProgressCount, 10);
    Run(Results(-5e9, -5e9, -5e9, -5e9, -5e9));
    EXPECT_EQ(State->ProgressCount, 10) << "the closing buffer is not counted";
    EXPECT_EQ((*State).*c.Sum, sum / 10) << int(c.Phase);
    if (c.Second) {
      EXPECT_EQ((*State).*c.Second, second / 10);
    }
    EXPECT_NE(State->CalPhase, c.Phase);
  }
}

TEST_F(MeasurementCycleTest, ClosingsMoveThePhaseOn) {
  struct Case {
    std::uint8_t Phase;
    char Mode;
    std::uint8_t NextPhase;
    std::int32_t Cycle;
    TToneChange Tone;
    const char* Info;
    bool Extra, Cal, Bar, Level, Calibrated;
    std::int32_t Skip;
  } cases[] = {
      {2,
       'C',
       3,
       CycleIdle,
       {},
       "calibration step 2 : shortcircuit",
       true,
       true,
       false,
       false,
       false,
       0},
      {3, 'C', 4, 0, TToneChange::Frequency(11025), "calibration step 2 ...", false, false, true,
       true, false, 5},
      {4,
       'C',
       ThroughWaitPhase,
       CycleIdle,
       {},
       "calibration step 3 : through",
       true,
       true,
       false,
       false,
       false,
       0},
      {ThroughLowPhase, 'C', ThroughHighPhase, 0, TToneChange::Frequency(11025),
       "calibration step 3 ...", false, false, true, false, false, 5},
      {ThroughHighPhase, 'C', 0, CycleMeasuring, TToneChange::Frequency(980), "calibration done",
       false, false, false, false, true, 5},
      {ThroughHighPhase, 'R', 0, CycleMeasuring, TToneChange::Frequency(980), "calibration done",
       false, false, false, false, true, 5},
      {ThroughHighPhase, 'L', 0, CycleMeasuring, TToneChange::Frequency(11025), "calibration done",
       false, false, false, false, true, 5},
      {ThroughHighPhase,
       'X',
       0,
       CycleMeasuring,
       {},
       "calibration done",
       false,
       false,
       false,
       false,
       true,
       5},
      {0, 'C', 0, CycleMeasuring, {}, "", false, false, true, false, false, 0},
  };
  for (const auto& c : cases) {
    State = StartedMeterState();
    State->CalPhase = c.Phase;
    State->Mode = c.Mode;
    State->CycleCount = CycleClosing;
    State->SkipBuffers = 0;
    State->ResultShown = true;
    Display.ExtraLabel.Visible = false;
    Display.CalLabel.Visible = false;
    Display.ProgressBar.Visible = true;
    EXPECT_EQ(Run({}), c.Tone) << int(c.Phase) << c.Mode;
    EXPECT_EQ(State->CalPhase, c.NextPhase) << int(c.Phase);
    EXPECT_EQ(State->CycleCount, c.Cycle) << int(c.Phase);
    EXPECT_EQ(Display.InfoLabel.Caption, c.Info) << int(c.Phase);
    EXPECT_EQ(Display.ExtraLabel.Visible, c.Extra) << int(c.Phase);
    EXPECT_EQ(Display.CalLabel.Visible, c.Cal) << int(c.Phase);
    EXPECT_EQ(Display.ProgressBar.Visible, c.Bar) << int(c.Phase);
    EXPECT_EQ(State->AutoLevelActive, c.Level) << int(c.Phase);
    EXPECT_EQ(State->Calibrated, c.Calibrated) << int(c.Phase);
    EXPECT_EQ(State->SkipBuffers, c.Skip) << int(c.Phase);
    if (c.Phase == 2 || c.Phase == 3) {
      EXPECT_FALSE(State->ResultShown);
    }
  }
}

// A step sums past its ten buffers while its error would move a reading of
// the reference by more than a hundredth of a percent (here the short's
// resistance, against 10 kOhm: 1 Ohm), and stops at ten seconds of the
// card's buffers (26 of them), saying so; what it summed is its mean and
// its standard error, Student's t for as many.
TEST_F(MeasurementCycleTest, AStepSumsUntilItsErrorIsSmallOrItsTimeIsUp) {
  struct Case {
    const char* Name;
    double Scatter;  // ohm, alternating about 0.05 Ohm in the first ten buffers
    double Later;    // ohm, the same after them
    int Summed;
    bool AtTheLimit;
  } cases[] = {
      {"steady", 0.5, 0.5, 10, false},
      {"scattered, then steady", 3.0, 0.0, 12, false},
      {"scattered throughout", 30.0, 30.0, 26, true},
  };
  for (const Case& c : cases) {
    State = StartedMeterState();
    State->CalPhase = 3;
    State->CycleCount = 0;
    Display.InfoLabel.Caption = "calibration step 2 ...";
    std::vector<double> values;
    for (int i = 0; i < 100 && State->CycleCount != CycleClosing; ++i) {
      const double sign = i % 2 == 0 ? 1.0 : -1.0;
      values.push_back(0.05 + sign * (i < 10 ? c.Scatter : c.Later));
      Run(Results(0, 0, 0, values.back()));
    }
    ASSERT_EQ(static_cast<int>(values.size()), c.Summed) << c.Name;
    const bool stopped =
        Display.InfoLabel.Caption ==
        "calibration step 2 ... stopped at the time limit, less precise than asked";
    EXPECT_EQ(stopped, c.AtTheLimit) << c.Name << ": " << Display.InfoLabel.Caption;
    Run(Results(0, 0, 0, -5e9));
    EXPECT_EQ(State->CalPhase, 4) << c.Name;

    double mean = 0.0, squares = 0.0;
    for (const double v : values) mean += v / c.Summed;
    for (const double v : values) squares += (v - mean) * (v - mean);
    const double t = c.Summed == 10 ? 2.262 : c.Summed == 12 ? 2.201 : 2.060;
    EXPECT_NEAR(State->ShortRs, mean, 1e-12) << c.Name;
    EXPECT_NEAR(State->ShortRsError, t / 2 * std::sqrt(squares / (c.Summed - 1) / c.Summed),
                1e-9 * (1.0 + State->ShortRsError))
        << c.Name;
  }
}

}  // namespace
