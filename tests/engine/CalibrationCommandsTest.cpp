// Which calibration is in force with which reference resistor, and a
// calibration given up half-way.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "EngineTestSupport.h"
#include "engine/CalibrationCommands.h"
#include "engine/Commands.h"
#include "engine/Impedance.h"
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

// A left input behind a coupling capacitor (a high-pass at `corner`) that
// also lags by `delay` and is 0.5 % louder: no gain and delay between two
// frequencies can stand for it at the low end.
std::complex<double> Coupled(double hertz, double corner = 5.0, double delay = 2e-6) {
  const std::complex<double> highPass =
      std::complex<double>{0.0, hertz} / std::complex<double>{corner, hertz};
  return 1.005 * highPass * std::polar(1.0, -2.0 * std::numbers::pi * hertz * delay);
}

TChannelTable CoupledTable(double from, double to, int points, double error) {
  TChannelTable table;
  for (int i = 0; i < points; ++i) {
    const double f = from * std::pow(to / from, i / (points - 1.0));
    table.push_back({f, Coupled(f), error});
  }
  return table;
}

// Between its points the table follows the channels within the error it
// states, which grows where they bend and the points lie far apart; outside
// its range it has nothing to say.
TEST(ChannelTable, InterpolatesOnALogScaleWithinTheErrorItStates) {
  const struct {
    int Points;
    double Error;
  } tables[] = {{40, 0.0}, {40, 1e-5}, {12, 0.0}, {200, 2e-6}};
  for (const auto& t : tables) {
    const TChannelTable table = CoupledTable(20, 20000, t.Points, t.Error);
    double worstMissed = 0.0, widest = 0.0;
    for (double f = 20.0; f <= 20000.0; f *= 1.0137) {
      const std::optional<TChannelPoint> at = ChannelTableAt(table, f);
      ASSERT_TRUE(at) << f;
      const double missed = std::abs(at->Ratio / Coupled(f) - 1.0);
      EXPECT_LE(missed, at->Error + 1e-12) << t.Points << " points, " << f << " Hz";
      worstMissed = std::max(worstMissed, missed);
      widest = std::max(widest, at->Error - t.Error);
    }
    // An honest error, not a wide one: within a few times the worst miss (the
    // widest is at the table's ends, where the bend can only be estimated).
    EXPECT_LE(widest, 6.0 * worstMissed + 1e-6) << t.Points << " points";
    EXPECT_EQ(ChannelTableAt(table, 20.0)->Ratio, table.front().Ratio);
    EXPECT_EQ(ChannelTableAt(table, 20000.0)->Error, t.Error);
    for (const double outside : {19.99, 20000.01, 0.0, std::nan("")})
      EXPECT_FALSE(ChannelTableAt(table, outside)) << outside;
  }
  EXPECT_FALSE(ChannelTableAt({}, 1000.0));
  const TChannelTable two = CoupledTable(20, 20000, 2, 0.0);
  EXPECT_FALSE(ChannelTableAt(two, 1000.0)) << "two points say nothing of the curve between";
  EXPECT_EQ(ChannelTableAt(two, 20000.0), two.back());
}

TEST(ChannelTable, AValidTableRisesInFrequencyWithFiniteRatiosAndErrors) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* Name;
    TChannelTable Table;
    bool Valid;
  } cases[] = {
      {"empty", {}, true},
      {"rising", {{20, 1.0, 0.0}, {30, {0.9, -0.1}, 1e-6}}, true},
      {"twice the same frequency", {{20, 1.0, 0.0}, {20, 1.0, 0.0}}, false},
      {"two frequencies no file keeps apart", {{20, 1.0, 0.0}, {20 + 1e-13, 1.0, 0.0}}, false},
      {"falling", {{30, 1.0, 0.0}, {20, 1.0, 0.0}}, false},
      {"at no frequency", {{0, 1.0, 0.0}}, false},
      {"a ratio of 0", {{20, 0.0, 0.0}}, false},
      {"an infinite ratio", {{20, {inf, 0.0}, 0.0}}, false},
      {"a negative error", {{20, 1.0, -1e-6}}, false},
      {"an error that is no number", {{20, 1.0, std::nan("")}}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(ValidChannelTable(c.Table), c.Valid) << c.Name;
  // A long sweep is kept in fewer points, its ends among them.
  const TChannelTable long_ = CoupledTable(20, 20000, 1000, 0.0);
  const TChannelTable kept = SpreadChannelTable(long_);
  ASSERT_EQ(kept.size(), MaxChannelPoints);
  EXPECT_EQ(kept.front(), long_.front());
  EXPECT_EQ(kept.back(), long_.back());
  EXPECT_TRUE(ValidChannelTable(kept));
  EXPECT_EQ(SpreadChannelTable(CoupledTable(20, 20000, 30, 0.0)).size(), 30u);
}

// The divider as a card with coupled channels records it: Zm from the left
// input over the right.
std::complex<double> RecordedZm(std::complex<double> z, double hertz, double reference) {
  const std::complex<double> left = Coupled(hertz) * z / (z + reference);
  return reference * left / (1.0 - left);
}

// A reading within the through sweep's range takes the channels out with its
// table and carries the table's error; the through step's two frequencies
// alone leave the low end wrong.
TEST(ChannelTable, AReadingWithinItsRangeTakesTheChannelsOut) {
  auto state = StartedMeterState();
  state->Mode = 'R';
  state->Model = SeriesModel;
  state->OpenRp = 1e12;
  state->Calibrated = true;
  state->ChannelLowHz = 980;
  state->ChannelHighHz = 11025;
  state->ChannelLow = Coupled(980);
  state->ChannelHigh = Coupled(11025);
  const std::complex<double> part{4700.0, 0.0};
  const auto read = [&](double hertz) {
    TReading reading;
    TEvaluation e;
    e.Frequency = hertz;
    e.Zm = RecordedZm(part, hertz, state->ReferenceResistance);
    e.Noise = 1e-7;
    MakeReading(*state, e, reading);
    return reading;
  };
  const TReading model = read(30.0);
  EXPECT_GT(std::abs(model.Z / part - 1.0), 0.01) << "a high-pass is no gain and delay";

  state->ChannelTable = CoupledTable(25, 15000, 40, 2e-6);
  for (const double hertz : {25.0, 30.0, 120.0, 1000.0, 9999.5, 15000.0}) {
    const TReading reading = read(hertz);
    EXPECT_NEAR(reading.Z.real(), part.real(), 1e-3 * part.real()) << hertz;
    EXPECT_NEAR(reading.Z.imag(), 0.0, 1e-3 * part.real()) << hertz;
    EXPECT_LE(std::abs(reading.Z / part - 1.0), reading.ZUncertainty) << hertz;
    EXPECT_GE(ChannelErrorAt(*state, hertz), 2e-6) << hertz;
  }
  // Beyond the table the two frequencies' model again, and its error.
  state->ChannelError = 3e-5;
  EXPECT_EQ(ChannelErrorAt(*state, 20.0), 3e-5);
  EXPECT_EQ(ChannelErrorAt(*state, state->ChannelTable[5].Hertz), 2e-6);
  const std::complex<double> beyond = ChannelRatio(*state, 20000.0);
  state->ChannelTable.clear();
  EXPECT_EQ(ChannelRatio(*state, 20000.0), beyond);
}

// A through sweep's table joins the calibration only while the calibration
// waits for the through step, and brings its prompt back.
TEST(ChannelTable, IsKeptOnlyWhileTheCalibrationWaitsForTheThroughStep) {
  const TChannelTable table = CoupledTable(20, 20000, 30, 1e-6);
  for (const std::uint8_t phase :
       {std::uint8_t{0}, std::uint8_t{3}, ThroughWaitPhase, ThroughLowPhase}) {
    auto state = StartedMeterState();
    TDisplayModel display;
    state->CalPhase = phase;
    const bool kept = KeepChannelTable(*state, display, table);
    EXPECT_EQ(kept, phase == ThroughWaitPhase) << int{phase};
    EXPECT_EQ(state->ChannelTable, kept ? table : TChannelTable{}) << int{phase};
    if (kept) {
      EXPECT_EQ(display.InfoLabel.Caption, "calibration step 3 : through");
      EXPECT_EQ(display.ExtraLabel.Caption, "channels at 30 frequencies, click continue");
      EXPECT_EQ(display.CalLabel.Caption, "continue");
    }
  }
  auto state = StartedMeterState();
  TDisplayModel display;
  state->CalPhase = ThroughWaitPhase;
  EXPECT_FALSE(KeepChannelTable(*state, display, {})) << "an empty sweep keeps none";
  EXPECT_FALSE(KeepChannelTable(*state, display, {{30, 1.0, 0.0}, {20, 1.0, 0.0}}));
}

// The table goes into the calibration the through step ends, and a new
// calibration starts without the old one's; a cancelled one gets it back.
TEST(ChannelTable, GoesWithTheCalibrationAndComesBackWhenOneIsCancelled) {
  auto state = StartedMeterState();
  TDisplayModel display;
  TLeadCalibration before = AtTenK;
  before.ChannelTable = CoupledTable(20, 20000, 10, 1e-6);
  LoadCalibrations(*state, {before});
  EXPECT_EQ(state->ChannelTable, before.ChannelTable);
  CalibrateCommand(*state, display);
  EXPECT_TRUE(state->ChannelTable.empty()) << "a calibration measures its own";
  CancelCalibrationCommand(*state, display);
  EXPECT_EQ(state->ChannelTable, before.ChannelTable);

  state->CalPhase = ThroughWaitPhase;
  const TChannelTable table = CoupledTable(50, 5000, 7, 2e-6);
  ASSERT_TRUE(KeepChannelTable(*state, display, table));
  CalibrateCommand(*state, display);
  for (int i = 0; i < 2 * (CalibrationBuffers + 1); ++i)
    RunMeasurementCycle(*state, display, Measured({1e9, -1e7}, 980));
  ASSERT_EQ(state->CalPhase, 0);
  ASSERT_FALSE(state->Calibrations.empty());
  EXPECT_EQ(state->Calibrations.front().ChannelTable, table);
}

}  // namespace
