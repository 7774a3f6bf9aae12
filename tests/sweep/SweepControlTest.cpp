// Where a sweep is written: the CSV the user names, the curve and plots beside it, and
// later sweeps of the same run beside the first instead of over it.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <complex>
#include <cstdio>
#include <filesystem>
#include <numbers>

#include "engine/CalibrationCommands.h"
#include "sweep/SweepControl.h"

namespace {

TEST(SweepFiles, TheCurveAndPlotsBesideTheCsvWithItsStem) {
  std::string error;
  const auto files = SweepFilesFor("runs/speaker 1.CSV", error);
  ASSERT_TRUE(files) << error;
  EXPECT_EQ(files->Csv, "runs/speaker 1.CSV");
  EXPECT_EQ(files->Zma, "runs/speaker 1.zma");
  EXPECT_EQ(files->Png, "runs/speaker 1.png");
  EXPECT_EQ(files->Svg, "runs/speaker 1.svg");
  for (const char* refused : {"speaker.png", "speaker", ".csv", "", "csv"}) {
    error.clear();
    EXPECT_FALSE(SweepFilesFor(refused, error)) << refused;
    EXPECT_NE(error.find("must end in .csv"), std::string::npos) << error;
  }
}

TEST(SweepFiles, LaterSweepsOfARunAreNumbered) {
  EXPECT_EQ(NumberedSweepFile("a.csv", 1), "a.csv");
  EXPECT_EQ(NumberedSweepFile("a.csv", 2), "a-2.csv");
  EXPECT_EQ(NumberedSweepFile("dir.v2/a.CSV", 13), "dir.v2/a-13.CSV");
}

// A meter that measures 1 kOhm in series with 100 nF at whatever frequency the
// sweep asks for, and what the sweep prints, in files of its own.
class SweepControlFit : public ::testing::Test {
 public:
  void SetUp() override {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "brindavel-sweepfit-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    Folder = pattern;
    ApplyStartValues(State);
    State.SoundcardOk = true;
    Out = std::tmpfile();
    Err = std::tmpfile();
    ASSERT_TRUE(Out && Err);
  }
  void TearDown() override {
    std::fclose(Out);
    std::fclose(Err);
    std::filesystem::remove_all(Folder);
  }
  TSweepMeter Meter() {
    return {[this]() -> const TMeterState& { return State; },
            [this](const TMeterCommand& command) {
              const TMeterStep step = command(State, Display);
              if (step.Tone.Kind == TToneChange::tcFrequency)
                Tone = step.Tone.Hertz != 0.0 ? step.Tone.Hertz : step.Tone.Value;
            },
            [] { return false; }};
  }
  void Sweep(TSweepControl& sweep) {
    sweep.Output = (Folder / "part.csv").string();
    std::string error;
    ASSERT_TRUE(sweep.Start({100, 10000, 8}, error)) << error;
    while (sweep.Running()) {
      TMeterStep step;
      step.BufferReading.Frequency = Tone;
      const double w = 2 * std::numbers::pi * Tone;
      step.BufferReading.Z = {1000.0, -1.0 / (w * 100e-9)};
      sweep.Reading(step);
    }
  }
  static std::string Said(std::FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string text;
    for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
    // What is said next goes after it.
    std::fseek(file, 0, SEEK_END);
    return text;
  }

  std::filesystem::path Folder;
  TMeterState State;
  TDisplayModel Display;
  double Tone = 0.0;
  std::FILE* Out = nullptr;
  std::FILE* Err = nullptr;
};

// A window without a terminal shows the fit's lines, the same ones the
// console prints; a refused fit hands nothing on, its words go to the error
// stream (which the window shows as a notice).
TEST_F(SweepControlFit, TheFitCommandHandsOnTheLinesItPrints) {
  TSweepControl sweep(Meter(), Out, Err);
  std::vector<std::vector<std::string>> fitted;
  sweep.OnFitted = [&fitted](const std::vector<std::string>& lines) { fitted.push_back(lines); };
  EXPECT_EQ(sweep.Command("fit"), false);
  EXPECT_TRUE(fitted.empty());
  EXPECT_NE(Said(Err).find("fit: there is no sweep to fit yet"), std::string::npos);

  Sweep(sweep);
  const std::size_t before = Said(Out).size();
  EXPECT_EQ(sweep.Command("fit series-rc"), true) << Said(Err);
  ASSERT_EQ(fitted.size(), 1u);
  ASSERT_FALSE(fitted[0].empty());
  std::string lines;
  for (const std::string& line : fitted[0]) lines += line + "\n";
  EXPECT_EQ(Said(Out).substr(before), lines);
  EXPECT_TRUE(lines.starts_with("fit: model series-rc")) << lines;

  EXPECT_EQ(sweep.Command("fit nonsense"), false);
  EXPECT_EQ(fitted.size(), 1u);
}

// The left input over the right of a card whose left input lags 2 us.
std::complex<double> Lagging(double hertz) {
  return std::polar(1.001, -2 * std::numbers::pi * hertz * 2e-6);
}

// While the calibration waits for the through wire, a sweep measures the
// channels at each of its frequencies: they go with the calibration, the
// prompt comes back, and no sweep file is written.
TEST_F(SweepControlFit, ASweepWhileTheThroughStepWaitsMeasuresTheChannels) {
  State.CalPhase = ThroughWaitPhase;
  State.CycleCount = CycleIdle;
  TSweepControl sweep(Meter(), Out, Err);
  sweep.Output = (Folder / "part.csv").string();
  EXPECT_EQ(sweep.Command("sweep 20:20000:8"), true) << Said(Err);
  int steps = 0;
  while (sweep.Running() && ++steps < 100) {
    TMeterStep step;
    step.Channels = {Tone, Lagging(Tone), 1e-6};
    sweep.Reading(step);
  }
  EXPECT_FALSE(sweep.Running());
  ASSERT_EQ(State.ChannelTable.size(), 8u) << Said(Out);
  for (const TChannelPoint& p : State.ChannelTable) {
    EXPECT_NEAR(std::abs(p.Ratio / Lagging(p.Hertz) - 1.0), 0.0, 1e-12) << p.Hertz;
    EXPECT_NEAR(p.Error, 1e-6, 1e-12) << "one buffer's noise, one sigma";
  }
  EXPECT_EQ(State.ChannelTable.front().Hertz, 20.0);
  EXPECT_EQ(State.ChannelTable.back().Hertz, 20000.0);
  EXPECT_EQ(State.CalPhase, ThroughWaitPhase) << "the through step still to come";
  EXPECT_EQ(Display.ExtraLabel.Caption, "channels at 8 frequencies, click continue");
  const std::string said = Said(Out);
  EXPECT_TRUE(said.starts_with("through sweep 20 Hz to 20 kHz, 8 points: ")) << said;
  EXPECT_NE(said.find("channels 1 of 8: 20 Hz, gain 1.001, phase "), std::string::npos) << said;
  EXPECT_NE(said.find("through sweep: the channels at 8 frequencies go with the calibration"),
            std::string::npos)
      << said;
  EXPECT_TRUE(std::filesystem::is_empty(Folder)) << "no sweep files";
  EXPECT_EQ(Said(Err), "");
}

// The calibration goes on (continue) or is cancelled while the channels are
// swept: the sweep gives up and keeps nothing.
TEST_F(SweepControlFit, AThroughSweepGivesUpWhenTheCalibrationMovesOn) {
  for (const std::uint8_t next : {ThroughLowPhase, std::uint8_t{0}}) {
    State.CalPhase = ThroughWaitPhase;
    State.CycleCount = CycleIdle;
    State.ChannelTable.clear();
    TSweepControl sweep(Meter(), Out, Err);
    ASSERT_EQ(sweep.Command("sweep 20:20000:8"), true) << Said(Err);
    TMeterStep step;
    step.Channels = {Tone, Lagging(Tone), 1e-6};
    sweep.Reading(step);
    State.CalPhase = next;
    State.CycleCount = next == 0 ? CycleMeasuring : 0;
    step.Channels = {Tone, Lagging(Tone), 1e-6};
    sweep.Reading(step);
    EXPECT_FALSE(sweep.Running()) << int{next};
    EXPECT_TRUE(State.ChannelTable.empty()) << int{next};
    EXPECT_NE(Said(Out).find("through sweep given up"), std::string::npos) << int{next};
  }
}

}  // namespace
