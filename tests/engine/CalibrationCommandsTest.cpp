// Which calibration is in force with which reference resistor, and a
// calibration given up half-way.

#include <gtest/gtest.h>

#include <complex>

#include "EngineTestSupport.h"
#include "engine/CalibrationCommands.h"
#include "engine/Commands.h"
#include "engine/MeasurementCycle.h"

namespace {

constexpr TLeadCalibration Made(double openRp, double shortRs, double c, double l,
                                double reference) {
  return {.OpenRp = openRp,
          .ShortRs = shortRs,
          .StrayCapacitance = c,
          .StrayInductance = l,
          .Reference = reference};
}

constexpr TLeadCalibration AtHundred = Made(2.0e6, 0.05, 30e-12, 0.4e-6, 100.0);
constexpr TLeadCalibration AtTenK = Made(1.0e6, 0.02, 20e-12, 0.3e-6, 10000.0);
constexpr TLeadCalibration Unnamed = Made(3.0e6, 0.03, 25e-12, 0.5e-6, 0.0);

TStrayValues Strays(const TLeadCalibration& c) {
  return {c.OpenRp, c.ShortRs, c.StrayCapacitance, c.StrayInductance};
}

TEvaluation Measured(std::complex<double> z, double hertz) {
  TEvaluation e;
  e.Zm = z;
  e.Frequency = hertz;
  e.Noise = 1e-5;
  return e;
}

TEST(CalibrationSet, TheReferenceFittedChoosesTheCalibrationOrAsksForOne) {
  const struct {
    const char* Name;
    TCalibrationSet Set;
    double Reference;
    bool Calibrated;
    TStrayValues InForce;
    const char* Reason;  // of every reading, in R, C and L alike; empty: none of this
  } cases[] = {
      {"made with this resistor", {AtHundred, AtTenK}, 10000.0, true, Strays(AtTenK), ""},
      {"the other one kept", {AtHundred, AtTenK}, 100.0, true, Strays(AtHundred), ""},
      {"only another resistor's", {AtHundred}, 10000.0, false, {}, "calibrate for 10 kOhm"},
      {"only another resistor's, 1 MOhm fitted", {AtTenK}, 1e6, false, {}, "calibrate for 1 MOhm"},
      {"only another resistor's, 47 Ohm fitted", {AtTenK}, 47.0, false, {}, "calibrate for 47 Ohm"},
      {"a file older than references: taken as today's",
       {Unnamed},
       100.0,
       true,
       Strays(Unnamed),
       ""},
      {"none kept: nothing to ask for", {}, 100.0, false, {}, ""},
  };
  for (const auto& c : cases) {
    auto state = StartedMeterState();
    TDisplayModel display;
    ReferenceCommand(*state, c.Reference);
    LoadCalibrations(*state, c.Set);
    EXPECT_EQ(state->Calibrated, c.Calibrated) << c.Name;
    EXPECT_EQ(StrayValues(*state), c.InForce) << c.Name;
    for (const char mode : {'R', 'C', 'L'}) {
      state->Mode = mode;
      TReading reading;
      // 1 kOhm, 100 nF and 10 mH read well with either resistor; what matters
      // is whether the strays may be taken out.
      const std::complex<double> z = mode == 'R'   ? std::complex<double>{1000.0, 0.0}
                                     : mode == 'C' ? std::complex<double>{0.5, -1624.0}
                                                   : std::complex<double>{2.0, 692.7};
      MakeReading(*state, Measured(z, mode == 'L' ? 11025 : 980), reading);
      if (*c.Reason != 0) {
        EXPECT_FALSE(reading.Valid) << c.Name << ' ' << mode;
        EXPECT_EQ(reading.Reason, c.Reason) << c.Name << ' ' << mode;
      } else {
        EXPECT_EQ(reading.Reason.find("calibrate for"), std::string_view::npos)
            << c.Name << ' ' << mode;
      }
    }
    // The other resistor back: its calibration, or the same question for it.
    ReferenceCommand(*state, 100.0);
    EXPECT_EQ(state->CalibrationWanted, !c.Set.empty() && CalibrationFor(c.Set, 100.0) == nullptr)
        << c.Name;
  }
}

TLeadCalibration AtRate(TLeadCalibration c, std::int32_t rate) {
  c.Rate = rate;
  return c;
}

// A calibration holds for the rate it was made at: at another rate a reading
// asks for one at that rate, and the one made there comes back with the rate.
TEST(CalibrationSet, TheRateRecordedAtChoosesTheCalibrationOrAsksForOne) {
  const TLeadCalibration tenKFast = AtRate(AtTenK, 96000);
  const struct {
    const char* Name;
    TCalibrationSet Set;
    std::int32_t Rate;
    bool Calibrated;
    TStrayValues InForce;
    const char* Reason;
  } cases[] = {
      {"made at this rate", {tenKFast}, 96000, true, Strays(tenKFast), ""},
      {"made at another rate", {tenKFast}, 44100, false, {}, "calibrate at 44.1 kHz"},
      {"a file without a rate was made at 44100",
       {AtTenK},
       48000,
       false,
       {},
       "calibrate at 48 kHz"},
      {"the same file at 44100", {AtTenK}, 44100, true, Strays(AtTenK), ""},
      {"one for each rate", {tenKFast, AtTenK}, 44100, true, Strays(AtTenK), ""},
      {"neither the resistor nor the rate: the resistor first",
       {AtRate(AtHundred, 96000)},
       44100,
       false,
       {},
       "calibrate for 10 kOhm"},
  };
  for (const auto& c : cases) {
    auto state = StartedMeterState();
    state->SampleRate = c.Rate;
    LoadCalibrations(*state, c.Set);
    EXPECT_EQ(state->Calibrated, c.Calibrated) << c.Name;
    EXPECT_EQ(StrayValues(*state), c.InForce) << c.Name;
    state->Mode = 'C';
    TReading reading;
    MakeReading(*state, Measured({0.5, -1624.0}, 980), reading);
    if (*c.Reason != 0) {
      EXPECT_FALSE(reading.Valid) << c.Name;
      EXPECT_EQ(reading.Reason, c.Reason) << c.Name;
    } else {
      EXPECT_TRUE(reading.Valid) << c.Name << ": " << reading.Reason;
    }
  }
  // Calibrated at 44100 beside the one at 96000: both kept, the new one first.
  auto state = StartedMeterState();
  LoadCalibrations(*state, {tenKFast});
  LoadStrayValues(*state, {7, 8, 9, 10}, false);
  KeepCalibration(*state);
  EXPECT_EQ(CalibrationsKept(*state), (TCalibrationSet{Made(7, 8, 9, 10, 10000.0), tenKFast}));
}

TEST(CalibrationSet, ANewCalibrationIsKeptFirstBesideTheOtherResistorsOnes) {
  const struct {
    const char* Name;
    TCalibrationSet Before;
    double Reference;
    TCalibrationSet Kept;  // the new one is {7, 8, 9, 10}
  } cases[] = {
      {"replaces the one for this resistor",
       {AtHundred, AtTenK},
       10000.0,
       {Made(7, 8, 9, 10, 10000.0), AtHundred}},
      {"joins another resistor's", {AtHundred}, 10000.0, {Made(7, 8, 9, 10, 10000.0), AtHundred}},
      {"replaces the one whose resistor was not named",
       {Unnamed},
       100.0,
       {Made(7, 8, 9, 10, 100.0)}},
      {"the first", {}, 100.0, {Made(7, 8, 9, 10, 100.0)}},
  };
  for (const auto& c : cases) {
    auto state = StartedMeterState();
    ReferenceCommand(*state, c.Reference);
    LoadCalibrations(*state, c.Before);
    LoadStrayValues(*state, {7, 8, 9, 10}, false);
    KeepCalibration(*state);
    EXPECT_TRUE(state->Calibrated) << c.Name;
    EXPECT_FALSE(state->CalibrationWanted) << c.Name;
    EXPECT_EQ(CalibrationsKept(*state), c.Kept) << c.Name;
  }
  // A file older than references is kept for the resistor fitted now.
  auto state = StartedMeterState();
  ReferenceCommand(*state, 47.0);
  LoadCalibrations(*state, {Unnamed});
  TLeadCalibration named = Unnamed;
  named.Reference = 47.0;
  EXPECT_EQ(CalibrationsKept(*state), TCalibrationSet{named});
}

// A whole calibration, given up at each point the user can reach: the
// calibration before stays in force and measuring goes on at the mode's tone.
TEST(CalibrationSet, ACancelledCalibrationKeepsTheOneBefore) {
  const struct {
    const char* Name;
    int Clicks, Buffers;  // the user's clicks, then buffers summed
  } points[] = {{"waiting for open terminals", 1, 0},
                {"summing the open terminals", 2, 3},
                {"waiting for the short", 2, 11},
                {"summing the short", 3, 3}};
  for (const auto& p : points) {
    for (const bool before : {true, false}) {
      auto state = StartedMeterState();
      TDisplayModel display;
      state->Mode = 'L';
      if (before) LoadCalibrations(*state, {AtTenK});
      for (int i = 0; i < p.Clicks; ++i) CalibrateCommand(*state, display);
      for (int i = 0; i < p.Buffers; ++i)
        RunMeasurementCycle(*state, display, Measured({5e6, -5e6}, 980));
      ASSERT_NE(state->CalPhase, 0) << p.Name;
      const std::optional<TMeterStep> step = CancelCalibrationCommand(*state, display);
      ASSERT_TRUE(step) << p.Name;
      EXPECT_EQ(step->Tone, TToneChange::Frequency(11025)) << p.Name;
      EXPECT_EQ(state->CalPhase, 0) << p.Name;
      EXPECT_EQ(state->CycleCount, CycleMeasuring) << p.Name;
      EXPECT_FALSE(state->AutoLevelActive) << p.Name;
      EXPECT_EQ(state->Calibrated, before) << p.Name;
      EXPECT_EQ(StrayValues(*state), before ? Strays(AtTenK) : TStrayValues{}) << p.Name;
      EXPECT_EQ(CalibrationsKept(*state), before ? TCalibrationSet{AtTenK} : TCalibrationSet{});
      EXPECT_EQ(display.InfoLabel.Caption, "calibration cancelled");
      EXPECT_EQ(display.CalLabel.Caption, "calibrate");
      EXPECT_TRUE(display.CalLabel.Visible);
      EXPECT_FALSE(display.ProgressBar.Visible);
      EXPECT_FALSE(CancelCalibrationCommand(*state, display)) << "none runs now";
    }
  }
}

}  // namespace
