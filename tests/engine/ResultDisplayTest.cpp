/*
 * Checks how a measured value becomes the text on the display, first as a bare caption and then
 * through whole display passes. The caption tests feed tables of values to the caption functions
 * and expect "-----" wherever a value lies outside the range its quantity can show. The fixture
 * tests hand ShowResult a meter state, a display model and a reading; a pass sets the level flags
 * from PeakRight, then chooses between value and warning. DisplayCount lives in the state and
 * carries over from pass to pass, so the number of passes and the starting count decide what a
 * test sees.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "LocaleGuard.h"
#include "engine/ResultDisplay.h"

namespace {

// The micro sign as its two UTF-8 bytes. It is a string of its own because a hex escape takes in
// every hex digit after it: written in one literal, the F of the unit would become part of the
// second escape.
const std::string Micro = "\xC2\xB5";

struct TCaptionCase {
  double Value;
  std::string Caption;
};

// The row is chosen from the value before it is rounded. So 999.6 stays in the Ohm row and reads
// "1000 Ohm", not "1.00 kOhm", and 9999 keeps the two decimals of its row and reads "10.00 kOhm".
// A tiny negative value, as subtracting the leads can leave, still reads as zero: -0.0004 passes,
// -0.4 does not.
TEST(ResultCaptions, Resistance) {
  const TCaptionCase cases[] = {
      {470, "470 Ohm"},     {4700, "4.70 kOhm"},    {47000, "47.0 kOhm"},
      {470000, "470 kOhm"}, {4700000, "4.70 MOhm"}, {47000000, "47.0 MOhm"},
      {200000000, "-----"}, {-0.0004, "0.000 Ohm"}, {-0.4, "-----"},
      {999.6, "1000 Ohm"},  {999.4, "999 Ohm"},     {0.47, "0.470 Ohm"},
      {2.2, "2.20 Ohm"},    {47, "47.0 Ohm"},       {1.5, "1.50 Ohm"},
      {1000, "1.00 kOhm"},  {9999, "10.00 kOhm"},   {99999999, "100.0 MOhm"},
      {1e8, "-----"},       {3e38, "-----"},        {0.05, "0.050 Ohm"},
  };
  for (const auto& c : cases) EXPECT_EQ(ResistanceCaption(c.Value).View(), c.Caption) << c.Value;
}

// Microfarad is the largest unit here, so 0.5 F reads as 500000 of them. 1e13 F would be 1e19
// microfarad, above the 9.2e18 or so that a signed 64-bit number holds, and gets dashes.
TEST(ResultCaptions, Capacitance) {
  const TCaptionCase cases[] = {
      {4.7e-12, "4.70 pF"},
      {47e-12, "47.0 pF"},
      {470e-12, "470 pF"},
      {4.7e-9, "4.70 nF"},
      {4.7e-8, "47.0 nF"},
      {4.7e-7, "470 nF"},
      {4.7e-6, "4.70 " + Micro + "F"},
      {4.7e-5, "47.0 " + Micro + "F"},
      {4.7e-4, "470 " + Micro + "F"},
      {0.5e-12, "-----"},
      {0.0, "-----"},
      {-1e-9, "-----"},
      {1e-12, "1.00 pF"},
      {100e-9, "100 nF"},
      {0.5, "500000 " + Micro + "F"},
      // Only a degenerate buffer gives values whose whole number has no 64-bit form.
      {1e13, "-----"},
      {3e38, "-----"},
  };
  for (const auto& c : cases) EXPECT_EQ(CapacitanceCaption(c.Value).View(), c.Caption) << c.Value;
}

TEST(ResultCaptions, Inductance) {
  const TCaptionCase cases[] = {
      {5e-5, "50.0 " + Micro + "H"},
      {5e-4, "500 " + Micro + "H"},
      {5e-3, "5.00 mH"},
      {0.05, "50.0 mH"},
      {0.5, "500 mH"},
      {5.0, "5.00 H"},
      {1000.908, "1001 H"},
      {5e-8, "-----"},
      {1e-7, "0.100 " + Micro + "H"},
      {1e-6, "1.00 " + Micro + "H"},
      {1e-3, "1.00 mH"},
      {0.0, "-----"},
      {3e38 / (11025 * 6.283185307179586), "-----"},  // silence in 'L' mode
  };
  for (const auto& c : cases) EXPECT_EQ(InductanceCaption(c.Value).View(), c.Caption) << c.Value;
}

// At each bound of the table the next row takes over, with its own unit and
// decimals; a letter without a table has no caption at all.
TEST(ResultCaptions, EachBoundStartsTheNextRow) {
  // nextafter gives the closest double on one side of a bound, so each pair of rows pins which
  // side the bound belongs to. The lower bounds are inclusive: 1e3 already reads "1.00 kOhm",
  // while the double just below it still reads "1000 Ohm".
  struct Case {
    char Mode;
    double Value;
    std::string Caption;
  } cases[] = {
      {'R', -0.0005, "0.000 Ohm"},
      {'R', std::nextafter(-0.0005, -1.0), "-----"},
      {'R', 1, "1.00 Ohm"},
      {'R', 10, "10.0 Ohm"},
      {'R', 100, "100 Ohm"},
      {'R', std::nextafter(1e3, 0.0), "1000 Ohm"},
      {'R', 1e3, "1.00 kOhm"},
      {'R', 1e5, "100 kOhm"},
      {'R', 1e6, "1.00 MOhm"},
      {'R', 1e7, "10.0 MOhm"},
      {'R', std::nextafter(1e8, 0.0), "100.0 MOhm"},
      {'C', std::nextafter(1e-12, 0.0), "-----"},
      {'C', 1e-12, "1.00 pF"},
      {'C', 1e-11, "10.0 pF"},
      {'C', 1e-10, "100 pF"},
      {'C', 1e-9, "1.00 nF"},
      {'C', 1e-8, "10.0 nF"},
      {'C', 1e-7, "100 nF"},
      {'C', 1e-6, "1.00 " + Micro + "F"},
      {'C', 1e-5, "10.0 " + Micro + "F"},
      {'C', 1e-4, "100 " + Micro + "F"},
      {'C', 1e3, "1000000000 " + Micro + "F"},
      {'C', 1e13, "-----"},  // beyond a 64-bit whole number
      {'L', std::nextafter(1e-7, 0.0), "-----"},
      {'L', 1e-7, "0.100 " + Micro + "H"},
      {'L', 1e-6, "1.00 " + Micro + "H"},
      {'L', 1e-5, "10.0 " + Micro + "H"},
      {'L', 1e-4, "100 " + Micro + "H"},
      {'L', 1e-3, "1.00 mH"},
      {'L', 1e-2, "10.0 mH"},
      {'L', 0.1, "100 mH"},
      {'L', 1, "1.00 H"},
      {'L', 10, "10.0 H"},
      {'L', 100, "100 H"},
      {'L', 1000, "1000 H"},
      {'L', 3e38, "-----"},
      {'X', 1e-6, "-----"},
      {'R', std::nan(""), "-----"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ValueCaption(c.Mode, c.Value).View(), c.Caption) << c.Mode << " " << c.Value;
}

// A value known to better than 0.05 % shows the digit it supports.
TEST(ResultCaptions, AFourthDigitWhereTheUncertaintyAllowsIt) {
  // The limit is strict: 0.0004 earns the extra digit, 0.0005 does not. The digit is added to the
  // decimals of the row, so 1000.908, whose row has none, becomes "1000.9 H" with five digits. An
  // uncertainty that is not a number fails the comparison and leaves the usual caption.
  struct Case {
    char Mode;
    double Value, Uncertainty;
    std::string Caption;
  } cases[] = {
      {'C', 100e-9, 0.0004, "100.0 nF"},
      {'C', 100e-9, 0.0005, "100 nF"},
      {'R', 4700, 0.0002, "4.700 kOhm"},
      {'R', 0.47, 0.0002, "0.4700 Ohm"},
      {'L', 2.2e-6, 0.0001, "2.200 " + Micro + "H"},
      {'L', 1000.908, 0.0001, "1000.9 H"},
      {'R', 4700, std::nan(""), "4.70 kOhm"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ValueCaption(c.Mode, c.Value, c.Uncertainty).View(), c.Caption)
        << c.Mode << " " << c.Value;
}

// The arguments are the measured resistance, the open terminals' and the short's. An open value no
// greater than the measured one leaves no conductance for the part, hence dashes.
TEST(ResultCaptions, ResistanceTakesOutTheOpenAndShortValues) {
  EXPECT_EQ(ResistanceCaption(5000.0, 5000.0, 0.0).View(), "-----");  // Rp equal to OpenRp
  EXPECT_EQ(ResistanceCaption(6000.0, 5000.0, 0.0).View(), "-----");
  EXPECT_EQ(ResistanceCaption(470.0, 0.0, 0.0).View(), "-----");  // never calibrated
  // 1 MOhm open in parallel with the part: 4.7 kOhm shows through it, less 0.3 Ohm of leads.
  const double part = 4700.3;
  // About 4678.3 Ohm, which would read "4.68 kOhm" if the open value were not taken out. The 0.3
  // Ohm is too small to show in these digits; the 0.5 Ohm line below is the one that proves its
  // subtraction.
  const double rp = part * 1e6 / (part + 1e6);
  EXPECT_EQ(ResistanceCaption(rp, 1e6, 0.3).View(), "4.70 kOhm");
  EXPECT_EQ(ResistanceCaption(0.5, 1e6, 0.3).View(), "0.200 Ohm");
  // 0.2 less 0.9 is -0.7 Ohm, well below the -0.0005 that still passes for zero.
  EXPECT_EQ(ResistanceCaption(0.2, 1e6, 0.9).View(), "-----");
}

class ResultDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    State->Mode = 'C';
    // Between the two level bounds, so a test that leaves the peak alone gets neither level
    // warning.
    State->PeakRight = 19661;
  }
  // One display pass with the 100 nF reading; what the result label shows.
  TShown Pass() { return ShowResult(*State, Display, Reading); }
  // CalLabel is visible in warning passes too; what tells the two apart is which of ResultLabel
  // and InfoLabel shows.
  bool ShowsValue() const {
    return Display.ResultLabel.Visible && !Display.InfoLabel.Visible && Display.CalLabel.Visible;
  }

  // Must stay declared before Reading, whose initializer dereferences it; members are built in the
  // order of declaration, and all of them before SetUp runs.
  std::unique_ptr<TMeterState> State = StartedMeterState();
  TDisplayModel Display;
  TReading Reading = ReadingOf(*State, Parallel(CapacitorImpedance(100e-9, 980), 22000.0), 980);
};

// One state goes through all the cases, so a pass must also clear a flag the previous one set.
// 4096 is the lowest good peak and 31130 the highest; 32768 is the magnitude of the most negative
// 16-bit sample.
TEST_F(ResultDisplayTest, LevelFlagsAtTheirBounds) {
  struct Case {
    int Peak;
    bool Low, Overflow;
  } cases[] = {{4095, true, false},   {4096, false, false}, {0, true, false},
               {31130, false, false}, {31131, false, true}, {32768, false, true}};
  for (const auto& c : cases) {
    State->PeakRight = c.Peak;
    Pass();
    EXPECT_EQ(State->LevelLow, c.Low) << c.Peak;
    EXPECT_EQ(State->LevelOverflow, c.Overflow) << c.Peak;
  }
}

TEST_F(ResultDisplayTest, CalibratedWithAGoodLevelAlwaysShowsTheValue) {
  State->Calibrated = true;
  // Forty passes take the count through 10 to 15 twice, the stretch where a bad level would bring
  // up the warning.
  for (int i = 0; i < 40; ++i) {
    Pass();
    ASSERT_TRUE(ShowsValue()) << i;
    EXPECT_EQ(Display.ResultLabel.Caption, "100 nF");
    EXPECT_LE(State->DisplayCount, 15);
  }
  // Gives 8, which holds only if the count starts at 0 and moves by one in every pass.
  EXPECT_EQ(State->DisplayCount, 40 % 16);
  EXPECT_TRUE(State->ResultShown);
}

// Without a calibration every pass shows the value, and the second line
// says first that the leads are in it.
TEST_F(ResultDisplayTest, NotCalibratedGoesOnTheSecondLineBesideTheValue) {
  State->Calibrated = false;
  // From 7, twenty passes run through 15, wrap to 0 and end with count 10, so the whole warning
  // stretch is crossed.
  State->DisplayCount = 7;
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(Pass(), TShown::shValue) << i;
    ASSERT_TRUE(ShowsValue()) << i;
    EXPECT_EQ(Display.ResultLabel.Caption, "100 nF");
    EXPECT_TRUE(Display.SecondaryLabel.Caption.starts_with("not calibrated !  D ")) << i;
  }
  // The same state and labels go on, so this also shows that the prefix does not linger from the
  // passes before.
  State->Calibrated = true;
  Pass();
  EXPECT_TRUE(Display.SecondaryLabel.Caption.starts_with("D ")) << Display.SecondaryLabel.Caption;
}

// Ten passes with the value, six with the warning, wherever the cycle begins.
struct TAlternationCase {
  const char* Name;
  bool Calibrated;
  int Peak;
  const char* Info;
  const char* Extra;  // what ExtraLabel shows in the warning passes; null: untouched
};

class ResultDisplayAlternation : public ResultDisplayTest,
                                 public ::testing::WithParamInterface<TAlternationCase> {};

TEST_P(ResultDisplayAlternation, TenValuesThenSixWarnings) {
  const auto& c = GetParam();
  State->Calibrated = c.Calibrated;
  State->PeakRight = c.Peak;
  // Starting inside the warning stretch gives three warnings first, at 13, 14 and 15, then ten
  // values. The 48 passes are three full cycles.
  State->DisplayCount = 13;
  // A marker no pass writes, so a case with a null Extra can prove that the caption was left alone
  // and not merely hidden.
  Display.ExtraLabel.Caption = "untouched";
  Display.ExtraLabel.Visible = false;
  for (int pass = 0; pass < 48; ++pass) {
    // Read before the pass, because the pass decides by the old count and then advances it.
    const int count = State->DisplayCount;
    const TShown shown = Pass();
    EXPECT_EQ(shown, count < 10 ? TShown::shValue : TShown::shWarning) << c.Name << pass;
    if (count < 10) {
      ASSERT_TRUE(ShowsValue()) << c.Name << " pass " << pass;
      EXPECT_EQ(Display.ResultLabel.Caption, "100 nF");
      // Matters after a warning that showed this label: the next value pass has to hide it again.
      EXPECT_FALSE(Display.ExtraLabel.Visible);
    } else {
      ASSERT_FALSE(Display.ResultLabel.Visible) << c.Name << " pass " << pass;
      EXPECT_TRUE(Display.InfoLabel.Visible);
      EXPECT_TRUE(Display.CalLabel.Visible);
      EXPECT_EQ(Display.InfoLabel.Caption, c.Info) << c.Name;
      if (c.Extra) {
        EXPECT_TRUE(Display.ExtraLabel.Visible);
        EXPECT_EQ(Display.ExtraLabel.Caption, c.Extra);
      } else {
        EXPECT_FALSE(Display.ExtraLabel.Visible);
        EXPECT_EQ(Display.ExtraLabel.Caption, "untouched");
      }
    }
    EXPECT_EQ(State->DisplayCount, (count + 1) % 16);
  }
}

// 3000 and 100 lie below the low bound of 4096, 32000 above the highest good peak of 31130. Only
// the cases without a calibration expect text in ExtraLabel.
INSTANTIATE_TEST_SUITE_P(
    Warnings, ResultDisplayAlternation,
    ::testing::Values(TAlternationCase{"calibrated, low level", true, 3000, "line in level low !",
                                       nullptr},
                      TAlternationCase{"not calibrated, overflow", false, 32000,
                                       "line in level overflow !", "not calibrated !"},
                      TAlternationCase{"not calibrated, low level", false, 100,
                                       "line in level low !", "not calibrated !"}));

TEST_F(ResultDisplayTest, FixedLevelModeChangesNothing) {
  State->FixedLevelMode = true;
  State->DisplayCount = 7;
  // Low enough to raise LevelLow in a normal pass; that the flag stays false shows the level is
  // not even judged in this mode.
  State->PeakRight = 100;
  const TDisplayModel before = Display;
  for (int i = 0; i < 20; ++i) EXPECT_EQ(Pass(), TShown::shNothing) << "no reading at all";
  EXPECT_EQ(Display, before);
  EXPECT_EQ(State->DisplayCount, 7);
  EXPECT_FALSE(State->LevelLow);
  EXPECT_FALSE(State->ResultShown);
}

TEST_F(ResultDisplayTest, ModeChoosesTheQuantityAndItsCorrection) {
  State->Calibrated = true;
  // Large enough to show: 4.7 nF with these 20 pF beside it would read "4.72 nF", and 4.7 kOhm
  // beside the 1 MOhm of OpenRp "4.68 kOhm", if the leads were not taken out.
  State->StrayCapacitance = 20e-12;
  State->StrayInductance = 2e-6;
  State->OpenRp = 1e6;
  State->ShortRs = 0.25;
  // The parts as the divider sees them through those leads.
  const auto seen = [&](std::complex<double> part, double hertz) {
    return ReadingOf(*State, ThroughLeads(*State, part, hertz), hertz);
  };
  struct Case {
    char Mode;
    TReading Reading;
    std::string Caption;
  } cases[] = {
      {'C', seen(CapacitorImpedance(4.7e-9, 980), 980), "4.70 nF"},
      {'C', seen(InductorImpedance(1e-3, 980), 980), "-----"},  // an inductor in 'C' mode
      {'L', seen(InductorImpedance(5e-3, 11025), 11025), "5.00 mH"},
      {'L', seen(CapacitorImpedance(1e-6, 11025), 11025), "-----"},  // a capacitor in 'L' mode
      {'L', ReadingOf(*State, 10000.0, 11025, 500.0), "-----"},      // silence
      {'R', seen(4700.0, 980), "4.70 kOhm"},
      {'R', ReadingOf(*State, 1e6, 980), "-----"},  // beyond the open terminals
  };
  for (auto& c : cases) {
    // Set before the reading is made again below. The table was built while the mode was still
    // 'C', so from its readings only the impedance and the frequency are used.
    State->Mode = c.Mode;
    // Silence: both bins are empty, the noise of rounding is all there is.
    const double noise = c.Reading.Zm == 10000.0 ? 500.0 : 1e-5;
    c.Reading = ReadingOf(*State, c.Reading.Zm, c.Reading.Frequency, noise);
    ShowResult(*State, Display, c.Reading);
    EXPECT_EQ(Display.ResultLabel.Caption, c.Caption) << c.Mode << " " << c.Caption;
  }
  // Any other mode leaves the caption as it was.
  State->Mode = 'X';
  // This reading would give "100 nF" in 'C' mode; the dashes expected next are those of the last
  // case in the table.
  ShowResult(*State, Display, Reading);
  EXPECT_EQ(Display.ResultLabel.Caption, "-----");
  EXPECT_TRUE(ShowsValue());
}

// The decimal sign follows the locale in force, so the captions with a point elsewhere in these
// tests hold only while a comma locale is not active.
TEST_F(ResultDisplayTest, CommaLocaleWritesACommaInTheValue) {
  TLocaleGuard guard;
  if (!guard.Use(CommaLocale)) GTEST_SKIP() << CommaLocale << " is not installed";
  State->Calibrated = true;
  ShowResult(*State, Display, ReadingOf(*State, CapacitorImpedance(4.7e-9, 980), 980));
  EXPECT_EQ(Display.ResultLabel.Caption, "4,70 nF");
  State->Mode = 'L';
  ShowResult(*State, Display, ReadingOf(*State, InductorImpedance(5e-5, 11025), 11025));
  EXPECT_EQ(Display.ResultLabel.Caption, "50,0 " + Micro + "H");
}

}  // namespace
