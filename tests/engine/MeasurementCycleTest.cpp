#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "EngineTestSupport.h"
#include "MeterRig.h"
#include "engine/BufferIntake.h"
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
  TToneChange Run(const TEvaluation& r) { return RunMeasurementCycle(*State, Display.Controls, r); }

  std::unique_ptr<TMeterState> State = StartedMeterState();
  TTestDisplay Display;
};

TEST_F(MeasurementCycleTest, IdleCycleDoesNothing) {
  State->CycleCount = CycleIdle;
  State->CalPhase = 2;
  int changes = 0;
  Display.InfoLabel.OnChanged = Display.ResultLabel.OnChanged = [&] { ++changes; };
  for (int i = 0; i < 20; ++i) EXPECT_EQ(Run(Results(1.0, 2.0, 3.0)), TToneChange{});
  EXPECT_EQ(State->CycleCount, CycleIdle);
  EXPECT_EQ(State->ProgressCount, 0);
  EXPECT_EQ(State->StrayCapacitance, 0.0);
  EXPECT_EQ(changes, 0);
}

// Ten buffers are summed, the eleventh closes: its own results are dropped.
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
      {4, 'C', 0, CycleMeasuring, TToneChange::Frequency(980), "calibration done", false, false,
       false, false, true, 5},
      {4, 'R', 0, CycleMeasuring, TToneChange::Frequency(980), "calibration done", false, false,
       false, false, true, 5},
      {4, 'L', 0, CycleMeasuring, TToneChange::Frequency(11025), "calibration done", false, false,
       false, false, true, 5},
      {4, 'X', 0, CycleMeasuring, {}, "calibration done", false, false, false, false, true, 5},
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
    EXPECT_EQ(Display.InfoLabel.Caption(), c.Info) << int(c.Phase);
    EXPECT_EQ(Display.ExtraLabel.Visible(), c.Extra) << int(c.Phase);
    EXPECT_EQ(Display.CalLabel.Visible(), c.Cal) << int(c.Phase);
    EXPECT_EQ(Display.ProgressBar.Visible(), c.Bar) << int(c.Phase);
    EXPECT_EQ(State->AutoLevelActive, c.Level) << int(c.Phase);
    EXPECT_EQ(State->Calibrated, c.Calibrated) << int(c.Phase);
    EXPECT_EQ(State->SkipBuffers, c.Skip) << int(c.Phase);
    if (c.Phase == 2 || c.Phase == 3) {
      EXPECT_FALSE(State->ResultShown);
    }
  }
}

// ---- A whole calibration, buffer by buffer, through the window's components.

// What the user connects: the terminals open (the leads' own strays) or shorted.
// Every buffer differs a little, so that a mean over the wrong buffers shows.
std::complex<double> OpenLeads(int k, double hertz) {
  return Parallel(CapacitorImpedance(40e-12 + k * 1e-12, hertz), 2e6 + k * 1e4);
}
std::complex<double> ShortedLeads(int k, double hertz) {
  return std::complex<double>(2.0 + k * 0.05, 0.0) + InductorImpedance(20e-6 + k * 0.5e-6, hertz);
}

class WholeCalibration : public ::testing::TestWithParam<char> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Rig.OpenedOk);
    Rig.State->Mode = GetParam();
    Rig.State->SkipBuffers = 0;
    Rig.Display.ProgressBar.Visible = false;
  }

  // The calibrate and continue commands, as the window carries them out.
  void ClickCalibrate() {
    auto& s = *Rig.State;
    auto& d = Rig.Display;
    s.CycleCount = CycleIdle;
    s.ResultShown = false;
    d.ResultLabel.Visible = false;
    d.InfoLabel.Visible = true;
    d.InfoLabel.Caption = "calibration step 1 : leave";
    d.ExtraLabel.Visible = true;
    d.ExtraLabel.Caption = "connections open, click continue";
    d.CalLabel.Caption = "continue";
    s.CalPhase = 1;
  }
  void ClickContinueOpen() {
    auto& s = *Rig.State;
    auto& d = Rig.Display;
    Rig.ToneGen->Stop();
    Rig.ToneGen->Frequency = static_cast<std::int16_t>(s.LowFrequency);
    Rig.ToneGen->Play();
    s.SkipBuffers = 5;
    s.CycleCount = 0;
    s.AutoLevelActive = true;
    s.AutoLevelStep = 0;
    d.InfoLabel.Visible = true;
    d.InfoLabel.Caption = "calibration step 1 ...";
    d.ExtraLabel.Visible = false;
    d.CalLabel.Visible = false;
    s.ProgressCount = 0;
    s.ProgressScale = 100.0 / 24;
    StepBuffer = 0;
    d.ProgressBar.Position = 0;
    d.ProgressBar.Visible = true;
    s.CalPhase = 2;
  }
  void ClickContinueShorted() {
    auto& s = *Rig.State;
    auto& d = Rig.Display;
    s.CycleCount = 0;
    d.InfoLabel.Visible = true;
    d.InfoLabel.Caption = "calibration step 2 ...";
    d.ExtraLabel.Visible = false;
    d.CalLabel.Visible = false;
    s.ProgressCount = 0;
    s.ProgressScale = 100.0 / 34;
    StepBuffer = 0;
    d.ProgressBar.Position = 0;
    d.ProgressBar.Visible = true;
  }

  // Records buffer k of the circuit at the tone's present frequency, and what
  // that buffer alone evaluates to.
  TEvaluation RecordBuffer(std::complex<double> (*circuit)(int, double), int k) {
    const int hertz = Rig.ToneGen->Frequency();
    const TBuffer buffer = DividerBuffer(circuit(k, hertz), hertz, 19661.0, 0.1 * k, 16384, k + 1);
    Reference->StrayCapacitance = Rig.State->StrayCapacitance;
    SplitChannels(*Reference, buffer.data());
    const TEvaluation alone = EvaluateBuffer(*Reference, hertz);
    EXPECT_TRUE(Rig.Record(buffer)) << "the recorder's ring ran dry";
    return alone;
  }

  // Runs buffers until the phase leaves `phase`; each buffer's progress
  // position and result are kept. Buffers are numbered from 1 in each step.
  int RunUntilPhaseLeaves(std::uint8_t phase, std::complex<double> (*circuit)(int, double)) {
    Results.clear();
    Positions.clear();
    int buffers = 0;
    while (Rig.State->CalPhase == phase && buffers < 100) {
      ++buffers;
      Results.push_back(RecordBuffer(circuit, ++StepBuffer));
      Positions.push_back(Rig.Display.ProgressBar.Visible() ? Rig.Display.ProgressBar.Position()
                                                            : -1);
    }
    return buffers;
  }

  static double Mean(const std::vector<TEvaluation>& results, int first,
                     double TEvaluation::*field) {
    double sum = results[static_cast<std::size_t>(first)].*field;
    for (int i = first + 1; i < first + 10; ++i) sum += results[static_cast<std::size_t>(i)].*field;
    return sum / 10;
  }

  TMeterRig Rig;
  std::unique_ptr<TMeterState> Reference = StartedMeterState();
  std::vector<TEvaluation> Results;
  std::vector<int> Positions;
  int StepBuffer = 0;
};

TEST_P(WholeCalibration, TwoStepsOfTenBuffersEach) {
  const char mode = GetParam();
  ClickCalibrate();
  for (int k = 0; k < 3; ++k) RecordBuffer(OpenLeads, k);  // the user takes time
  EXPECT_EQ(Rig.State->CycleCount, CycleIdle);
  EXPECT_EQ(Rig.State->StrayCapacitance, 0.0);
  EXPECT_FALSE(Rig.Display.ResultLabel.Visible());

  ClickContinueOpen();
  EXPECT_EQ(RunUntilPhaseLeaves(2, OpenLeads), 30);
  // 5 skipped, 14 of the level search, 10 summed (buffers 20 to 29), 1 closing.
  EXPECT_EQ(Rig.State->StrayCapacitance, Mean(Results, 19, &TEvaluation::C));
  EXPECT_EQ(Rig.State->OpenRp, Mean(Results, 19, &TEvaluation::Rp));
  EXPECT_NEAR(Rig.State->StrayCapacitance, 64.5e-12, 1e-12);  // buffers 20 to 29
  for (int i = 0; i < 29; ++i)
    EXPECT_EQ(Positions[static_cast<std::size_t>(i)],
              static_cast<int>(std::nearbyint((i + 1) * (100.0 / 24))))
        << "buffer " << i + 1;
  EXPECT_EQ(Positions[23], 100);
  EXPECT_FALSE(Rig.Display.ProgressBar.Visible());
  EXPECT_EQ(Rig.Display.InfoLabel.Caption(), "calibration step 2 : shortcircuit");
  EXPECT_EQ(Rig.Display.ExtraLabel.Caption(), "connections, click continue");
  EXPECT_EQ(Rig.Display.CalLabel.Caption(), "continue");
  EXPECT_TRUE(Rig.Display.CalLabel.Visible());
  EXPECT_EQ(Rig.ToneGen->Frequency(), 980);

  for (int k = 0; k < 3; ++k) RecordBuffer(ShortedLeads, k);  // the user shorts the leads
  EXPECT_EQ(Rig.State->ShortRs, 0.0);

  ClickContinueShorted();
  EXPECT_EQ(RunUntilPhaseLeaves(3, ShortedLeads), 11);
  EXPECT_EQ(Rig.State->ShortRs, Mean(Results, 0, &TEvaluation::Rs));
  EXPECT_EQ(Rig.ToneGen->Frequency(), 11025);
  EXPECT_TRUE(Rig.Display.ProgressBar.Visible());
  std::vector<int> positions = Positions;
  std::vector<TEvaluation> results = Results;

  EXPECT_EQ(RunUntilPhaseLeaves(4, ShortedLeads), 30);
  positions.insert(positions.end(), Positions.begin(), Positions.end());
  results.insert(results.end(), Results.begin(), Results.end());
  ASSERT_EQ(results.size(), 41u);
  // 10 summed, 1 closing, 5 skipped, 14 of the search, 10 summed (31 to 40), 1 closing.
  EXPECT_EQ(Rig.State->StrayInductance, Mean(results, 30, &TEvaluation::Ls));
  // The leads' series inductance, not the parallel equivalent that their
  // resistance would swell.
  double expected = 0.0;
  for (int k = 31; k <= 40; ++k)
    expected += ShortedLeads(k, 11025).imag() / (2.0 * std::numbers::pi * 11025) / 10;
  EXPECT_NEAR(Rig.State->StrayInductance, expected, expected * 0.02);
  int counted = 0;
  for (int i = 0; i < 40; ++i) {
    if (i != 10) ++counted;  // the closing buffer of the low-frequency part is not counted
    EXPECT_EQ(positions[static_cast<std::size_t>(i)],
              static_cast<int>(std::nearbyint(counted * (100.0 / 34))))
        << "buffer " << i + 1;
  }
  EXPECT_EQ(counted, 39);

  EXPECT_TRUE(Rig.State->Calibrated);
  EXPECT_EQ(Rig.State->CycleCount, CycleMeasuring);
  EXPECT_FALSE(Rig.State->AutoLevelActive);
  EXPECT_FALSE(Rig.Display.ProgressBar.Visible());
  EXPECT_EQ(Rig.Display.CalLabel.Caption(), "calibrate");
  EXPECT_EQ(Rig.ToneGen->Frequency(), mode == 'L' ? 11025 : 980);
  EXPECT_TRUE(Rig.Card->SoundLooping());

  // "calibration done" stays through the five skipped buffers; the first
  // display pass brings the calibrate command back.
  for (int k = 0; k < 5; ++k) RecordBuffer(ShortedLeads, k);
  EXPECT_EQ(Rig.Display.InfoLabel.Caption(), "calibration done");
  EXPECT_FALSE(Rig.Display.CalLabel.Visible());
  EXPECT_FALSE(Rig.State->ResultShown);
  RecordBuffer(OpenLeads, 1);
  EXPECT_TRUE(Rig.State->ResultShown);
  EXPECT_TRUE(Rig.Display.CalLabel.Visible());
}

INSTANTIATE_TEST_SUITE_P(Modes, WholeCalibration, ::testing::Values('C', 'R', 'L'));

}  // namespace
