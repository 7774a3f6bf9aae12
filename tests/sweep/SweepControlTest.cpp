// Where a sweep is written: the CSV the user names, the curve and plots beside it, and
// later sweeps of the same run beside the first instead of over it.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <set>
#include <sstream>
#include <string>
#include <vector>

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

// A meter that plays what the sweep asks through a divider of its reference
// and 1 kOhm in series with 100 nF: a sine is read as the part's impedance at
// its frequency, a wave of many tones is recorded tone by tone through the
// divider, a second of frames after another, with `Noise` counts of noise.
class SweepControlMultitone : public SweepControlFit {
 public:
  static std::complex<double> Part(double hertz) {
    return {1000.0, -1.0 / (2 * std::numbers::pi * hertz * 100e-9)};
  }
  TSweepMeter Meter() {
    return {[this]() -> const TMeterState& { return State; },
            [this](const TMeterCommand& command) {
              const TMeterStep step = command(State, Display);
              if (step.Tone.Kind == TToneChange::tcWave) Record(*step.Tone.Wave);
              if (step.Tone.Kind == TToneChange::tcFrequency) {
                Tone = step.Tone.Hertz != 0.0 ? step.Tone.Hertz : step.Tone.Value;
                Left.clear();
              }
            },
            [] { return false; }};
  }
  // Each whole hertz of the wave through the divider, as the inputs see it.
  void Record(const std::vector<double>& wave) {
    const auto frames = static_cast<int>(wave.size());
    std::vector<double> left(wave.size(), 0.0);
    for (const int m : Bins) {
      std::complex<double> c;
      for (int n = 0; n < frames; ++n)
        c += wave[n] * std::polar(1.0, -2 * std::numbers::pi * m * n / frames);
      const std::complex<double> z = Part(m);
      const std::complex<double> h = z / (z + State.ReferenceResistance);
      for (int n = 0; n < frames; ++n)
        left[n] +=
            2.0 / frames * (c * h * std::polar(1.0, 2 * std::numbers::pi * m * n / frames)).real();
    }
    Left.clear();
    Diff.clear();
    for (int n = 0; n < frames; ++n) {
      Left.push_back(Drive * left[n]);
      Diff.push_back(Drive * (wave[n] - left[n]));
    }
  }
  // One buffer to the sweep: the wave's samples, or a reading of the sine.
  void Buffer(TSweepControl& sweep) {
    TMeterStep step;
    if (Left.empty()) {
      step.BufferReading.Frequency = Tone;
      step.BufferReading.Z = Part(Tone);
      step.BufferReading.ZUncertainty = 0.002;
      step.BufferReading.ZNoiseUncertainty = 0.001;
    } else {
      step.SamplesForOthers = true;
      const auto input = [](double v) {
        return static_cast<std::int16_t>(std::clamp<long>(std::lround(v), -32768, 32767));
      };
      State.PeakLeft = State.PeakRight = 0;
      for (int i = 0; i < FrameCount(State); ++i, ++At) {
        const std::size_t n = At % Left.size();
        Seed = Seed * 6364136223846793005u + 1442695040888963407u;
        const double noise = Noise * (static_cast<double>(Seed >> 11) / 9007199254740992.0 - 0.5);
        const std::int16_t left = input(Left[n] + noise), right = input(Left[n] + Diff[n]);
        State.LeftSamples[i] = left;
        State.DiffSamples[i] = static_cast<std::int16_t>(right - left);
        State.PeakLeft = std::max(State.PeakLeft, std::abs(static_cast<int>(left)));
        State.PeakRight = std::max(State.PeakRight, std::abs(static_cast<int>(right)));
      }
    }
    ++Buffers;
    Shown.insert(std::string(Display.InfoLabel.Caption));
    sweep.Reading(step);
  }
  std::string Run(TSweepControl& sweep, const TSweepRange& range, int stopAfter = -1) {
    sweep.Method = TSweepMethod::smMultitone;
    Bins = PlanMultitone(SweepFrequencies(range), State.SampleRate).Bins;
    sweep.Output = (Folder / "many.csv").string();
    std::string error;
    EXPECT_TRUE(sweep.Start(range, error)) << error;
    while (sweep.Running() && Buffers != stopAfter) Buffer(sweep);
    sweep.Stop();
    return Said(Out);
  }

  double Drive = 15000.0;  // the wave's peak, counts
  std::vector<int> Bins;   // the tones' whole hertz
  std::vector<double> Left, Diff;
  std::size_t At = 0;
  std::uint64_t Seed = 1;
  double Noise = 0.0;
  int Buffers = 0;
  std::set<std::string> Shown;  // the display's upper line before each buffer
};

// 20 Hz to 23 Hz in six points: four on whole hertz of their own, read many at
// once in a block after the one let pass, then the two whose hertz another
// took, one by one; all in frequency order, each the part's impedance, every
// line said, and the mode's sine back at the end.
TEST_F(SweepControlMultitone, ManyTonesAtOnceThenTheSharedOnesOneByOne) {
  TSweepControl sweep(Meter(), Out, Err);
  std::vector<double> drawn;
  sweep.OnPoint = [&drawn](const TSweepPoint& p) { drawn.push_back(p.Frequency); };
  const std::string out = Run(sweep, {20, 23, 6});
  EXPECT_EQ(Said(Err), "");
  // Two seconds of buffers, then a reading for each shared point.
  EXPECT_EQ(Buffers, (2 * 44100 + FrameCount(State) - 1) / FrameCount(State) + 2);
  EXPECT_EQ(drawn, (std::vector<double>{20, 21, 22, 23, 21.15, 22.37}));
  for (int n = 1; n <= 6; ++n)
    EXPECT_NE(out.find("point " + std::to_string(n) + " of 6: "), std::string::npos) << out;
  EXPECT_NE(out.find("sweep 20 Hz to 23 Hz, 6 of 6 points"), std::string::npos) << out;
  EXPECT_EQ(out.find("short of their target"), std::string::npos) << out;
  for (const char* progress :
       {"sweep 4 tones at once, block 1 of at most 12 ...", "sweep 21.15 Hz, point 5 of 6 ...",
        "sweep 22.37 Hz, point 6 of 6 ..."})
    EXPECT_TRUE(Shown.contains(progress)) << progress;
  EXPECT_EQ(Display.InfoLabel.Caption, "sweep done");
  EXPECT_EQ(Tone, State.LowFrequency) << "the mode's tone again";

  std::ifstream csv(Folder / "many.csv");
  std::vector<double> frequencies;
  for (std::string line; std::getline(csv, line);) {
    if (line.empty() || line[0] == '#' || line[0] == 'f') continue;
    std::istringstream row(line);
    double f = 0, absZ = 0, phase = 0;
    char comma = 0;
    row >> f >> comma >> absZ >> comma >> phase;
    frequencies.push_back(f);
    EXPECT_NEAR(absZ / std::abs(Part(f)), 1.0, 1e-3) << f;
    EXPECT_NEAR(phase, std::arg(Part(f)) * 180 / std::numbers::pi, 0.1) << f;
  }
  EXPECT_EQ(frequencies, (std::vector<double>{20, 21, 21.15, 22, 22.37, 23}));
}

// A sum that would be cut off at the inputs plays softer until it is not,
// and its blocks start anew: the points are the part's.
TEST_F(SweepControlMultitone, ACutPeakMakesTheTonesSofter) {
  Drive = 60000.0;
  TSweepControl sweep(Meter(), Out, Err);
  const std::string out = Run(sweep, {20, 23, 6});
  EXPECT_NE(out.find("sweep 20 Hz to 23 Hz, 6 of 6 points"), std::string::npos) << out;
  std::ifstream csv(Folder / "many.csv");
  int rows = 0;
  for (std::string line; std::getline(csv, line);) {
    if (line.empty() || line[0] == '#' || line[0] == 'f') continue;
    std::istringstream row(line);
    double f = 0, absZ = 0;
    char comma = 0;
    row >> f >> comma >> absZ;
    EXPECT_NEAR(absZ / std::abs(Part(f)), 1.0, 1e-3) << f;
    ++rows;
  }
  EXPECT_EQ(rows, 6);
}

// Blocks too noisy for the target end at the limit with the points they
// have, and the summary names those short of it; a stop in the middle keeps
// what the blocks measured and says the sweep was cut short.
TEST_F(SweepControlMultitone, NoisyBlocksEndAtTheLimitOrAtAStopWithWhatTheyHave) {
  const int block = (44100 + FrameCount(State) - 1) / FrameCount(State);
  const struct {
    int StopAfter;
    const char* Said;
  } cases[] = {
      {-1,
       "\n4 points short of their target uncertainty when the time was up: 20, 21, 22, 23 Hz\n"},
      {4 * block, "\nsweep interrupted: 4 of 6 points measured\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.StopAfter);
    Buffers = 0;
    Noise = 20000.0;
    TSweepControl sweep(Meter(), Out, Err);
    const std::string out = Run(sweep, {20, 23, 6}, c.StopAfter);
    EXPECT_NE(out.find(c.Said), std::string::npos) << out;
    if (c.StopAfter < 0) {
      EXPECT_GE(Buffers, (MultitoneBlockLimit + 1) * 44100 / FrameCount(State));
    }
    std::filesystem::remove(Folder / "many.csv");
  }
}

}  // namespace
