// A whole calibration, buffer by buffer, through the window's recorder and
// tone generator: each step averages its own ten buffers, the progress bar
// follows, and the tone moves as the steps ask.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "EngineTestSupport.h"
#include "MeterRig.h"
#include "engine/BufferIntake.h"
#include "engine/CalibrationCommands.h"
#include "engine/Commands.h"
#include "engine/Evaluation.h"

namespace {

// ---- A whole calibration, buffer by buffer, through the window's components.

// What the user connects: the terminals open (the leads' own strays) or shorted.
// Every buffer differs a little, so that a mean over the wrong buffers shows.
std::complex<double> OpenLeads(int k, double hertz) {
  return Parallel(CapacitorImpedance(40e-12 + k * 1e-12, hertz), 2e6 + k * 1e4);
}
std::complex<double> ShortedLeads(int k, double hertz) {
  return std::complex<double>(2.0 + k * 0.05, 0.0) + InductorImpedance(20e-6 + k * 0.5e-6, hertz);
}

// A wire across the reference: the left input sees what the right one does.
std::complex<double> ThroughWire(int, double) { return 1e15; }

class WholeCalibration : public ::testing::TestWithParam<char> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Rig.OpenedOk);
    Rig.State->Mode = GetParam();
    Rig.State->SkipBuffers = 0;
    Rig.Display.ProgressBar.Visible = false;
  }

  // A click on calibrate or continue, carried out as the window does: the
  // engine's command, then the tone change it asks for.
  void ClickCalibrate() {
    Rig.Apply(CalibrateCommand(*Rig.State, Rig.Display));
    StepBuffer = 0;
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
      Positions.push_back(Rig.Display.ProgressBar.Visible ? Rig.Display.ProgressBar.Position : -1);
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

TEST_P(WholeCalibration, ThreeStepsOfTenBuffersEach) {
  const char mode = GetParam();
  ClickCalibrate();
  EXPECT_EQ(Rig.Display.InfoLabel.Caption, "calibration step 1 : leave");
  for (int k = 0; k < 3; ++k) RecordBuffer(OpenLeads, k);  // the user takes time
  EXPECT_EQ(Rig.State->CycleCount, CycleIdle);
  EXPECT_EQ(Rig.State->StrayCapacitance, 0.0);
  EXPECT_FALSE(Rig.Display.ResultLabel.Visible);

  ClickCalibrate();  // continue, with the terminals open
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
  EXPECT_FALSE(Rig.Display.ProgressBar.Visible);
  EXPECT_EQ(Rig.Display.InfoLabel.Caption, "calibration step 2 : shortcircuit");
  EXPECT_EQ(Rig.Display.ExtraLabel.Caption, "connections, click continue");
  EXPECT_EQ(Rig.Display.CalLabel.Caption, "continue");
  EXPECT_TRUE(Rig.Display.CalLabel.Visible);
  EXPECT_EQ(Rig.ToneGen->Frequency(), 980);

  for (int k = 0; k < 3; ++k) RecordBuffer(ShortedLeads, k);  // the user shorts the leads
  EXPECT_EQ(Rig.State->ShortRs, 0.0);

  ClickCalibrate();  // continue, with the terminals shorted
  EXPECT_EQ(RunUntilPhaseLeaves(3, ShortedLeads), 11);
  EXPECT_EQ(Rig.State->ShortRs, Mean(Results, 0, &TEvaluation::Rs));
  EXPECT_EQ(Rig.ToneGen->Frequency(), 11025);
  EXPECT_TRUE(Rig.Display.ProgressBar.Visible);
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

  // The through step: a wire across the reference, both inputs see the drive.
  EXPECT_EQ(Rig.State->CalPhase, ThroughWaitPhase);
  EXPECT_EQ(Rig.Display.InfoLabel.Caption, "calibration step 3 : through");
  EXPECT_EQ(Rig.Display.ExtraLabel.Caption,
            "bridge the reference with a wire, terminals open, click continue");
  EXPECT_EQ(Rig.Display.CalLabel.Caption, "continue");
  EXPECT_FALSE(Rig.State->Calibrated);
  const TStrayValues measured = StrayValues(*Rig.State);
  ClickCalibrate();
  EXPECT_EQ(Rig.ToneGen->Frequency(), 980);
  // 5 skipped, 10 summed, 1 closing at each frequency.
  EXPECT_EQ(RunUntilPhaseLeaves(ThroughLowPhase, ThroughWire), 16);
  EXPECT_EQ(Rig.ToneGen->Frequency(), 11025);
  EXPECT_EQ(RunUntilPhaseLeaves(ThroughHighPhase, ThroughWire), 16);
  // Inputs alike: the ratio is 1, and the strays stay what the steps found.
  EXPECT_NEAR(std::abs(Rig.State->ChannelLow - 1.0), 0.0, 1e-4);
  EXPECT_NEAR(std::abs(Rig.State->ChannelHigh - 1.0), 0.0, 1e-4);
  EXPECT_NEAR(Rig.State->StrayCapacitance, measured.StrayCapacitance, 1e-13);
  EXPECT_NEAR(Rig.State->OpenRp, measured.OpenRp, measured.OpenRp * 1e-2);
  EXPECT_NEAR(Rig.State->ShortRs, measured.ShortRs, 1e-3);
  EXPECT_NEAR(Rig.State->StrayInductance, measured.StrayInductance, 1e-8);

  EXPECT_TRUE(Rig.State->Calibrated);
  EXPECT_EQ(Rig.State->CycleCount, CycleMeasuring);
  EXPECT_FALSE(Rig.State->AutoLevelActive);
  EXPECT_FALSE(Rig.Display.ProgressBar.Visible);
  EXPECT_EQ(Rig.Display.CalLabel.Caption, "calibrate");
  EXPECT_EQ(Rig.ToneGen->Frequency(), mode == 'L' ? 11025 : 980);
  EXPECT_TRUE(Rig.Card->SoundLooping());

  // "calibration done" stays through the five skipped buffers; the first
  // display pass brings the calibrate command back.
  for (int k = 0; k < 5; ++k) RecordBuffer(ShortedLeads, k);
  EXPECT_EQ(Rig.Display.InfoLabel.Caption, "calibration done");
  EXPECT_FALSE(Rig.Display.CalLabel.Visible);
  EXPECT_FALSE(Rig.State->ResultShown);
  EXPECT_FALSE(Rig.LastStep.HasReading());
  RecordBuffer(OpenLeads, 1);
  EXPECT_TRUE(Rig.State->ResultShown);
  EXPECT_TRUE(Rig.LastStep.HasReading());
  EXPECT_TRUE(Rig.Display.CalLabel.Visible);
}

INSTANTIATE_TEST_SUITE_P(Modes, WholeCalibration, ::testing::Values('C', 'R', 'L'));

}  // namespace
