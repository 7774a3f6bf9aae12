// The handheld meter's additions: the secondary line, the model of the value,
// relative and hold.

#include <gtest/gtest.h>

#include <string>

#include "EngineTestSupport.h"
#include "engine/ReadingCommands.h"
#include "engine/ResultDisplay.h"
#include "engine/SecondaryLine.h"

namespace {

// Checks the texts the meter puts on its display. The number formatters are tried on their own
// first. A fixture then turns made-up impedances into readings, shows them and reads the captions
// back, so mode, model, calibration, relative and hold are judged by what the user would see.
// State and display carry over from one pass to the next within a test, so the order of passes and
// key presses matters.
const std::string Micro = "\xC2\xB5";

TEST(SecondaryLine, NumbersAreWrittenWithTheirDigits) {
  // Losses keep three significant digits but at most four decimals, so 0.00001 shows as 0.0000.
  // Uncertainties keep two, counted after rounding: 0.00999 is 0.999 % and becomes 1.0 %, while
  // 0.00994 stays 0.99 %. A negative resistance is written as zero.
  struct Case {
    TShortText Text;
    std::string Expected;
  } cases[] = {
      {LossText(0.01), "0.0100"},
      {LossText(0.155), "0.155"},
      {LossText(7.236), "7.24"},
      {LossText(12.34), "12.3"},
      {LossText(1234.4), "1234"},
      {LossText(0.00001), "0.0000"},
      {LossText(0.0), "0.0000"},
      {LossText(1.0 / 0.0), "\xE2\x88\x9E"},
      {ResistanceText(0.05), "0.050 Ohm"},
      {ResistanceText(1.594), "1.59 Ohm"},
      {ResistanceText(12.04), "12.0 Ohm"},
      {ResistanceText(245.3), "245 Ohm"},
      {ResistanceText(4700), "4.70 kOhm"},
      {ResistanceText(-0.2), "0.000 Ohm"},
      {UncertaintyText(0.003),
       "\xC2\xB1"
       "0.30 %"},
      {UncertaintyText(0.0001),
       "\xC2\xB1"
       "0.010 %"},
      {UncertaintyText(0.00025),
       "\xC2\xB1"
       "0.025 %"},
      {UncertaintyText(0.00999),
       "\xC2\xB1"
       "1.0 %"},
      {UncertaintyText(0.00994),
       "\xC2\xB1"
       "0.99 %"},
      {UncertaintyText(0.0011547),
       "\xC2\xB1"
       "0.12 %"},
      {UncertaintyText(1e-9),
       "\xC2\xB1"
       "0.00010 %"},  // never less than the meter can back
      {UncertaintyText(0.0449),
       "\xC2\xB1"
       "4.5 %"},
      {DeviationText(0.0125), "+1.25 %"},
      {DeviationText(-0.004), "-0.40 %"},
      {DeviationText(0.0), "+0.00 %"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.Text.Str(), c.Expected);
}

class ReadingDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Calibrated, and with a peak near 60 % of 16-bit full scale, a pass stays clear of both
    // warnings; the warning test undoes the two settings to bring them up.
    State->Calibrated = true;
    State->PeakRight = 19661;
  }
  // One display pass of the part as the divider sees it.
  void Pass(std::complex<double> Zm, double hertz, double noise = 1e-4) {
    // The reading is stored in the state before it is shown, because the relative and hold
    // commands are handed only the state and the display.
    State->Reading = ReadingOf(*State, Zm, hertz, noise);
    ShowResult(*State, Display, State->Reading);
  }
  std::string Result() const { return Display.ResultLabel.Caption; }
  std::string Secondary() const { return Display.SecondaryLabel.Caption; }

  std::unique_ptr<TMeterState> State = StartedMeterState();
  TDisplayModel Display;
};

TEST_F(ReadingDisplayTest, EachModeShowsItsSecondaryValues) {
  // At 980 Hz 47 uF has a reactance of 3.455 Ohm, so D = 1.5 / 3.455 = 0.434 and the parallel
  // value is 47 / (1 + 0.188) = 39.5 uF.
  const auto esr = std::complex<double>(1.5) + CapacitorImpedance(47e-6, 980);
  const struct {
    char Mode, Model;
    std::complex<double> Zm;
    double Hertz;
    std::string Result, Secondary;
    // Last in the struct so that a row may leave it out. The row with 0.02 loses a digit of D and
    // ESR, and its uncertainty grows from 0.12 % to 4.4 %.
    double Noise = 1e-4;
  } cases[] = {
      {'C', 'S', esr, 980, "47.0 " + Micro + "F",
       "D 0.434  ESR 1.50 Ohm  \xC2\xB1"
       "0.12 %  series"},
      // In parallel the same part reads the smaller Cp = Cs / (1 + D^2).
      {'C', 'P', esr, 980, "39.5 " + Micro + "F",
       "D 0.434  ESR 1.50 Ohm  \xC2\xB1"
       "0.12 %"},
      {'C', 'A', esr, 980, "47.0 " + Micro + "F",
       "D 0.434  ESR 1.50 Ohm  \xC2\xB1"
       "0.12 %  series"},
      {'L', 'S', std::complex<double>(12.0) + InductorImpedance(4.7e-3, 11025), 11025, "4.70 mH",
       "Q 27.1  Rs 12.0 Ohm  \xC2\xB1"
       "0.12 %  series"},
      // D and ESR with no more digits than their noise leaves them.
      {'C', 'S', esr, 980, "47.0 " + Micro + "F",
       "D 0.43  ESR 1.5 Ohm  \xC2\xB1"
       "4.4 %  series",
       0.02},
      {'R', 'P', 4700.0, 980, "4.70 kOhm",
       "0.0\xC2\xB0  |Z| 4.70 kOhm  \xC2\xB1"
       "0.12 %"},
      // Auto is parallel above the reference.
      {'C', 'A', Parallel(CapacitorImpedance(1e-9, 980), 1e6), 980, "1.00 nF",
       "D 0.162  ESR 25.7 kOhm  \xC2\xB1"
       "0.12 %"},
  };
  State->OpenRp = 1e12;  // a calibration that takes nothing out
  for (const auto& c : cases) {
    State->Mode = c.Mode;
    State->Model = c.Model;
    Pass(c.Zm, c.Hertz, c.Noise);
    EXPECT_EQ(Result(), c.Result) << c.Mode << c.Model;
    EXPECT_EQ(Secondary(), c.Secondary) << c.Mode << c.Model;
    EXPECT_TRUE(Display.SecondaryLabel.Visible);
  }
}

TEST_F(ReadingDisplayTest, ANoisyReadingShowsNoValueAndSaysWhy) {
  State->Mode = 'C';
  // Near the reference the divider is at its best: what is left is the noise.
  Pass(CapacitorImpedance(16e-9, 980), 980, 0.03);
  EXPECT_EQ(Result(), "-----");
  EXPECT_EQ(Secondary(), "too noisy");
  // A third of the noise brings the value back, so the dashes do not outlast the noisy pass.
  Pass(CapacitorImpedance(16e-9, 980), 980, 0.01);
  EXPECT_EQ(Result(), "16.0 nF");
}

TEST_F(ReadingDisplayTest, TheWarningPassesHideTheSecondaryLine) {
  State->Calibrated = false;
  State->Mode = 'C';
  // Starting at 9 leaves the first pass ordinary and puts the warnings on the second.
  State->DisplayCount = 9;
  State->PeakRight = 3000;
  Pass(CapacitorImpedance(100e-9, 980), 980);
  EXPECT_TRUE(Display.SecondaryLabel.Visible);
  Pass(CapacitorImpedance(100e-9, 980), 980);
  EXPECT_FALSE(Display.SecondaryLabel.Visible);
  EXPECT_EQ(Display.InfoLabel.Caption, "line in level low !");
  EXPECT_EQ(Display.ExtraLabel.Caption, "not calibrated !");
}

TEST_F(ReadingDisplayTest, RelativeShowsTheDeviationFromTheValueTaken) {
  State->Mode = 'C';
  EXPECT_FALSE(ToggleRelative(*State, Display)) << "nothing shown yet";
  EXPECT_FALSE(State->RelativeActive);
  Pass(CapacitorImpedance(100e-9, 980), 980);
  ASSERT_TRUE(ToggleRelative(*State, Display));
  EXPECT_EQ(Secondary(), "\xCE\x94 +0.00 % of 100 nF");
  Pass(CapacitorImpedance(101.5e-9, 980), 980);
  // The main line rounds to three digits, but the deviation comes from the unrounded values: 101.5
  // / 100 - 1 = +1.50 %, not the 2 % that 102 nF would give.
  EXPECT_EQ(Result(), "102 nF");
  EXPECT_EQ(Secondary(), "\xCE\x94 +1.50 % of 100 nF");
  // In another quantity there is nothing to compare with.
  State->Mode = 'R';
  State->OpenRp = 1e12;
  Pass(4700.0, 980);
  // Searching backwards from position 0 can match only at the start, so this checks the prefix and
  // leaves the rest of the line open.
  EXPECT_EQ(Secondary().rfind("0.0\xC2\xB0", 0), 0u) << Secondary();
  State->Mode = 'C';
  // Relative stayed on through the resistance pass, so this press switches it off. The result
  // tells that the press was accepted, not that relative is now on.
  ASSERT_TRUE(ToggleRelative(*State, Display));
  EXPECT_FALSE(State->RelativeActive);
  Pass(CapacitorImpedance(101.5e-9, 980), 980);
  EXPECT_EQ(Secondary().rfind("D ", 0), 0u) << Secondary();
}

TEST_F(ReadingDisplayTest, HoldFreezesTheDisplayUntilPressedAgain) {
  State->Mode = 'C';
  Pass(CapacitorImpedance(100e-9, 980), 980);
  ToggleHold(*State, Display);
  EXPECT_EQ(Secondary().rfind("hold  D ", 0), 0u) << Secondary();
  const int count = State->DisplayCount;
  // Each pass still stores a 220 nF reading in the state; only the display and its count must
  // stand still.
  for (int i = 0; i < 20; ++i) Pass(CapacitorImpedance(220e-9, 980), 980);
  EXPECT_EQ(Result(), "100 nF");
  EXPECT_EQ(State->DisplayCount, count);
  EXPECT_FALSE(ToggleRelative(*State, Display)) << "the reading in view is an old one";
  ToggleHold(*State, Display);
  Pass(CapacitorImpedance(220e-9, 980), 980);
  EXPECT_EQ(Result(), "220 nF");
  EXPECT_EQ(Secondary().rfind("D ", 0), 0u) << Secondary();
}

TEST(ReadingCommands, ModelWords) {
  EXPECT_EQ(ModelNamed("parallel"), 'P');
  EXPECT_EQ(ModelNamed("series"), 'S');
  EXPECT_EQ(ModelNamed("auto"), 'A');
  // Only the exact word counts: an empty word, a capital with a trailing space, an abbreviation
  // and a misspelling all give no model.
  for (const char* word : {"", "Series ", "p", "parallell"}) EXPECT_FALSE(ModelNamed(word)) << word;
  for (char model : {'P', 'S', 'A'}) EXPECT_EQ(ModelNamed(ModelName(model)), model);
}

}  // namespace
