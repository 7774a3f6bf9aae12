// Readings of known parts on the simulated card's circuit, buffer by buffer:
// the card's own flaws, its noise and the rounding to whole samples, with a
// calibration made of the same buffers as the user's.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "EngineTestSupport.h"
#include "engine/Averaging.h"
#include "engine/BufferIntake.h"
#include "engine/Commands.h"
#include "engine/Impedance.h"
#include "engine/MeasurementCycle.h"
#include "platform/sound/simulated/Circuit.h"

namespace {

TTestPart Part(const std::string& text) {
  std::string error;
  auto part = TTestPart::Parse(text, error);
  EXPECT_TRUE(part) << text << ": " << error;
  return part ? *part : TTestPart();
}

// The meter on one card: buffers of its line inputs for any part, drawn as the
// card would record them once the level search has brought the drive to 60 %.
class TBench {
 public:
  explicit TBench(const TSimOptions& card) : Card(card) {
    State->ReferenceResistance = card.ReferenceResistance;
  }

  TBuffer Record(const std::string& part, double hertz, unsigned seed) const {
    const double omega = 2.0 * std::numbers::pi * hertz;
    const TLineResponse response = CircuitResponse(Card, Part(part), omega);
    const double drive = 19661.0 / std::abs(response.Right);
    const std::complex<double> left = drive * response.Left * (1.0 + Card.GainMismatch);
    const std::complex<double> right = drive * response.Right;
    const double sigma =
        std::isfinite(Card.NoiseDbfs) ? 32767.0 * std::pow(10.0, Card.NoiseDbfs / 20) : 0.0;
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, sigma > 0.0 ? sigma : 1.0);
    const double phase = std::uniform_real_distribution<double>(0.0, 6.28)(random);
    return StereoBuffer(16384, [&](int i) {
      const std::complex<double> turn = std::polar(1.0, omega * i / 44100.0 + phase);
      const double l = (left * turn).real() + (sigma > 0.0 ? noise(random) : 0.0);
      const double r = (right * turn).real() + (sigma > 0.0 ? noise(random) : 0.0);
      return std::pair{Quantise(l), Quantise(r)};
    });
  }

  TEvaluation Evaluate(const std::string& part, double hertz, unsigned seed) {
    const TBuffer buffer = Record(part, hertz, seed);
    SplitChannels(*State, buffer.data());
    TakePeaks(*State);
    return EvaluateBuffer(*State, static_cast<int>(hertz));
  }

  // The three steps as the user makes them: each sums its buffers until it is
  // done, ten or more, and the next buffer closes it.
  // `seeds` draws another calibration of the same card.
  void Calibrate(unsigned seeds = 0) {
    State->CalPhase = 2;
    State->CycleCount = 0;
    Step("open", 980, seeds + 100);
    State->CycleCount = 0;
    Step("short", 980, seeds + 200);
    Step("short", 11025, seeds + 300);
    // The through step: the wire across the reference, at both frequencies.
    CalibrateCommand(*State, Display);
    Step("through", 980, seeds + 400);
    Step("through", 11025, seeds + 500);
    State->AutoLevelActive = false;
    State->SkipBuffers = 0;
    ASSERT_TRUE(State->Calibrated);
    ASSERT_EQ(State->CalPhase, 0);
  }

  // Buffers until the step's phase moves on; a step that never ends fails.
  void Step(const std::string& part, double hertz, unsigned seed) {
    const std::uint8_t phase = State->CalPhase;
    for (unsigned k = 0; k < 100 && State->CalPhase == phase; ++k)
      RunMeasurementCycle(*State, Display, Evaluate(part, hertz, seed + k));
    EXPECT_NE(State->CalPhase, phase) << part << " at " << hertz << " Hz never closed";
  }

  TReading Read(const std::string& part, char mode, char model, unsigned seed) {
    return ReadAt(part, mode, model, mode == 'L' ? 11025 : 980, seed);
  }

  TReading ReadAt(const std::string& part, char mode, char model, double hertz, unsigned seed) {
    State->Mode = mode;
    State->Model = model;
    const TEvaluation e = Evaluate(part, hertz, seed);
    TReading reading;
    MakeReading(*State, e, reading);
    return reading;
  }

  TSimOptions Card;
  std::unique_ptr<TMeterState> State = StartedMeterState();
  TDisplayModel Display;
};

// One bench of each card, calibrated once: the calibration is the slow part.
TBench& Calibrated(bool ideal) {
  static TBench* benches[2] = {nullptr, nullptr};
  TBench*& bench = benches[ideal ? 1 : 0];
  if (bench == nullptr) {
    static std::unique_ptr<TBench> kept[2];
    kept[ideal ? 1 : 0] = std::make_unique<TBench>(ideal ? IdealSimOptions() : TSimOptions{});
    bench = kept[ideal ? 1 : 0].get();
    bench->Calibrate();
  }
  return *bench;
}

struct TPartCase {
  bool Ideal;
  const char* Part;
  char Mode, Model;
  double Value;      // what the part is, in the model asked for
  double Tolerance;  // relative
};

// Lossless and low-loss parts across the ranges, on both cards: every buffer
// shows a value, and the value is the part's. Where the ideal card stops short
// of the default one, it is because nothing dithers its rounding: a part whose
// voltage is a few counts is rounded the same way in every period.
TEST(ReadingAccuracy, LowLossPartsReadTheirValueInEveryBuffer) {
  const TPartCase cases[] = {
      {false, "10pF", 'C', 'P', 10e-12, 0.01},  {false, "100pF", 'C', 'P', 100e-12, 0.01},
      {false, "1nF", 'C', 'P', 1e-9, 0.01},     {true, "1nF", 'C', 'P', 1e-9, 0.01},
      {false, "3.3uF", 'C', 'P', 3.3e-6, 0.01}, {true, "3.3uF", 'C', 'P', 3.3e-6, 0.01},
      {false, "100uF", 'C', 'P', 100e-6, 0.01}, {true, "100uF", 'C', 'P', 100e-6, 0.01},
      {false, "1uF+1.6", 'C', 'S', 1e-6, 0.01}, {false, "1uF||1M", 'C', 'P', 1e-6, 0.01},
      {false, "10uH", 'L', 'S', 10e-6, 0.03},   {false, "100uH", 'L', 'S', 100e-6, 0.01},
      {false, "330uH", 'L', 'P', 330e-6, 0.01}, {true, "330uH", 'L', 'P', 330e-6, 0.03},
      {false, "10mH", 'L', 'P', 10e-3, 0.01},   {true, "10mH", 'L', 'P', 10e-3, 0.01},
      {false, "1H", 'L', 'P', 1.0, 0.01},       {false, "1mH+0.7", 'L', 'S', 1e-3, 0.01},
      {false, "4k7", 'R', 'P', 4700, 0.01},     {false, "10M", 'R', 'P', 10e6, 0.01},
  };
  for (const TPartCase& c : cases) {
    TBench& bench = Calibrated(c.Ideal);
    for (unsigned seed = 1; seed <= 4; ++seed) {
      const TReading r = bench.Read(c.Part, c.Mode, c.Model, seed);
      const std::string name = std::string(c.Ideal ? "ideal " : "default ") + c.Part;
      ASSERT_TRUE(r.Valid) << name << ": " << r.Reason << ", uncertainty " << r.Uncertainty;
      EXPECT_NEAR(r.Value / c.Value, 1.0, c.Tolerance) << name;
      // Each buffer near its own stated doubt (which holds 95 % of them), beyond
      // the card's 0.1 % of channel mismatch that no calibration of the leads
      // can see.
      EXPECT_LE(std::fabs(r.Value / c.Value - 1.0), 1.5 * r.Uncertainty + 0.002) << name;
    }
  }
}

// Ten buffers of each, averaged: what the divider's noise does not decide.
// The high resistors are read through the inputs' own 20 kOhm, which stands
// before the leads: the open terminals must be taken behind the short, or
// its 0.05 Ohm reads as a conductance as large as 10 MOhm's.
TEST(ReadingAccuracy, CompensationLeavesNoBiasFromTheLeads) {
  const TPartCase cases[] = {
      {false, "10uH", 'L', 'S', 10e-6, 0.01},   {false, "22uH", 'L', 'S', 22e-6, 0.01},
      {false, "1mF", 'C', 'S', 1e-3, 0.02},     {false, "470uF", 'C', 'S', 470e-6, 0.01},
      {false, "4.7M", 'R', 'P', 4.7e6, 0.0008}, {false, "10M", 'R', 'P', 10e6, 0.002},
  };
  for (const TPartCase& c : cases) {
    TBench& bench = Calibrated(c.Ideal);
    double sum = 0.0;
    for (unsigned seed = 1; seed <= 10; ++seed) {
      TEvaluation e = bench.Evaluate(c.Part, c.Mode == 'L' ? 11025 : 980, seed);
      bench.State->Mode = c.Mode;
      bench.State->Model = c.Model;
      TReading r;
      MakeReading(*bench.State, e, r);
      sum += r.Value;
    }
    EXPECT_NEAR(sum / 10 / c.Value, 1.0, c.Tolerance) << c.Part;
  }
}

// A part the buffer cannot support shows no value, and says why.
TEST(ReadingAccuracy, WhatTheDataCannotSupportShowsNoValueWithAReason) {
  const struct {
    bool Ideal;
    const char* Part;
    char Mode;
    const char* Reason;
  } cases[] = {
      {false, "10mF", 'C', "too large for this frequency"},
      {false, "short", 'C', "too large for this frequency"},
      {false, "0.5pF", 'C', "too small"},
      {false, "open", 'C', "too small"},
      {false, "1uH", 'L', "too small"},
      {false, "short", 'L', "too small"},
      {false, "10kH", 'L', "too large for this frequency"},
      {true, "1", 'R', "too small"},
      {false, "1G", 'R', "too large"},
      {false, "1mH", 'C', "not a capacitor"},
      {false, "100nF", 'L', "not an inductor"},
      {false, "22k", 'C', "not a capacitor"},
  };
  for (const auto& c : cases) {
    TBench& bench = Calibrated(c.Ideal);
    for (unsigned seed = 1; seed <= 3; ++seed) {
      const TReading r = bench.Read(c.Part, c.Mode, 'P', seed);
      EXPECT_FALSE(r.Valid) << c.Part << " in " << c.Mode << " reads " << r.Value;
      EXPECT_EQ(r.Reason, c.Reason) << c.Part << " in " << c.Mode;
    }
  }
  // Noise that makes a tiny coil's resistance look larger than its reactance
  // does not make it a resistor.
  TSimOptions noisy;
  noisy.NoiseDbfs = -60.0;
  TBench bench(noisy);
  bench.Calibrate();
  for (unsigned seed = 1; seed <= 6; ++seed) {
    const TReading r = bench.Read("1uH", 'L', 'S', seed);
    EXPECT_FALSE(r.Valid) << "1uH under noise reads " << r.Value;
    EXPECT_EQ(r.Reason, "too small") << "1uH under noise, seed " << seed;
  }
}

// The parts with loss that a handheld meter shows in series: the capacitance
// itself, not the parallel value its ESR shrinks, and D and ESR with it.
TEST(ReadingAccuracy, SeriesModelReadsACapacitorWithItsEsr) {
  const struct {
    const char* Part;
    double C, Esr;
  } cases[] = {{"100uF+1", 100e-6, 1.0}, {"10uF+2.2", 10e-6, 2.2}, {"1uF+47", 1e-6, 47.0}};
  for (const auto& c : cases) {
    TBench& bench = Calibrated(false);
    const double omega = 2.0 * std::numbers::pi * 980;
    for (unsigned seed = 1; seed <= 3; ++seed) {
      const TReading r = bench.Read(c.Part, 'C', 'S', seed);
      ASSERT_TRUE(r.Valid) << c.Part << ": " << r.Reason;
      EXPECT_NEAR(r.Value / c.C, 1.0, 0.01) << c.Part;
      EXPECT_NEAR(r.Rs / c.Esr, 1.0, 0.02) << c.Part;
      EXPECT_NEAR(r.D / (omega * c.Esr * c.C), 1.0, 0.02) << c.Part;
      // Parallel, the same buffer reads the smaller Cp = Cs / (1 + D^2).
      EXPECT_NEAR(r.Cp / (r.Cs / (1.0 + r.D * r.D)), 1.0, 1e-9) << c.Part;
    }
  }
}

// Over many noise seeds the error of a reading lies within its stated
// uncertainty about as often as 2 standard deviations claim: 95 %. The card's
// channel mismatch is set to 0 here: it is a bias the buffer cannot show.
TEST(ReadingAccuracy, TheUncertaintyCoversAbout95PercentOfReadings) {
  TSimOptions card;
  card.GainMismatch = 0.0;
  TBench bench(card);
  bench.Calibrate();
  const struct {
    const char* Part;
    char Mode, Model;
    double Value;
  } parts[] = {{"10uH", 'L', 'S', 10e-6},
               {"1mF", 'C', 'S', 1e-3},
               {"100uF+1", 'C', 'S', 100e-6},
               {"10pF", 'C', 'P', 10e-12}};
  int inside = 0, readings = 0;
  for (const auto& p : parts) {
    for (unsigned seed = 1; seed <= 50; ++seed) {
      const TReading r = bench.Read(p.Part, p.Mode, p.Model, 5000 + seed);
      ++readings;
      if (std::fabs(r.Value / p.Value - 1.0) <= r.Uncertainty) ++inside;
    }
  }
  const double coverage = static_cast<double>(inside) / readings;
  EXPECT_GT(coverage, 0.90);
  EXPECT_LT(coverage, 0.99);
}

// A part the budget is checked on: how it is read, and at what frequency (0:
// the mode's own, where the meter starts; else the one a user would choose
// to bring the part nearer the reference).
struct TBudgetPart {
  const char* Part;
  char Mode, Model;
  double Hertz = 0.0;

  double Frequency() const { return Hertz > 0.0 ? Hertz : Mode == 'L' ? 11025.0 : 980.0; }

  // What the part is in the model asked for: the series or parallel
  // equivalent of its impedance at the frequency.
  double Value() const {
    const double omega = 2.0 * std::numbers::pi * Frequency();
    const std::complex<double> z = ::Part(Part).ImpedanceAt(omega).Z, y = 1.0 / z;
    const bool series = Model == 'S';
    if (Mode == 'R') return series ? z.real() : 1.0 / y.real();
    if (Mode == 'C') return series ? -1.0 / (omega * z.imag()) : y.imag() / omega;
    return series ? z.imag() / omega : -1.0 / (omega * y.imag());
  }
};

// How a set of readings of one part lies against its true value.
struct TCoverage {
  int Inside = 0, Valid = 0, Readings = 0;
  double Sum = 0.0, Squares = 0.0, Stated = 0.0;
  std::string_view Reason;  // why the last reading without a value had none

  void Add(const TReading& r, double value) {
    ++Readings;
    if (!r.Valid) Reason = r.Reason;
    // A part at the end of the range shows "-----" whenever its reading falls
    // beyond the end, though the buffer supports the value: judged by the
    // shown ones alone it would look biased, so those count too.
    const bool beyondEnd = r.Reason == "too small" && r.Uncertainty <= UncertaintyLimit;
    if (!r.Valid && !beyondEnd) return;
    ++Valid;
    const double error = r.Value / value - 1.0;
    if (std::fabs(error) <= r.Uncertainty) ++Inside;
    Sum += error;
    Squares += error * error;
    Stated += r.Uncertainty;
  }
  double Bias() const { return Sum / Valid; }
  double TwoSigma() const {
    return 2.0 * std::sqrt(std::max(0.0, Squares / Valid - Bias() * Bias()));
  }
};

// The budget over many calibrations and buffers of each card: every part
// lies within its stated uncertainty in at least 90 % of the readings, and no
// stated uncertainty is more than three times what the readings' own scatter
// (2 sigma) and bias show. The simulated resistor is exact: it is stated so.
// The parts reach the ends of the ranges; where the meter shows "-----" the
// buffer cannot support a value, and there is nothing to judge.
TEST(ReadingAccuracy, TheBudgetCoversEveryPartOverCalibrationsAndNoise) {
  const auto noisy = [](bool ideal, double dbfs) {
    TSimOptions card = ideal ? IdealSimOptions() : TSimOptions{};
    if (dbfs < 0.0) card.NoiseDbfs = dbfs;
    return card;
  };
  const struct {
    const char* Name;
    TSimOptions Card;
  } cards[] = {{"default card", noisy(false, 0.0)},
               {"noise -60 dBFS", noisy(false, -60.0)},
               {"ideal card, noise -70 dBFS", noisy(true, -70.0)}};
  const TBudgetPart parts[] = {
      {"1", 'R', 'S'},          {"10", 'R', 'S'},         {"1k", 'R', 'P'},
      {"100k", 'R', 'P'},       {"10M", 'R', 'P'},        {"1M||10pF", 'R', 'P'},
      {"1pF", 'C', 'P', 11025}, {"100pF", 'C', 'P'},      {"10nF", 'C', 'P'},
      {"100nF||22k", 'C', 'P'}, {"1uF", 'C', 'P'},        {"10uF+2.2", 'C', 'S', 100},
      {"100uF+0.5", 'C', 'S'},  {"10mF", 'C', 'S', 100},  {"1uH", 'L', 'S'},
      {"100uH", 'L', 'S'},      {"10mH+3", 'L', 'S'},     {"(1mH+2)||22k", 'L', 'S'},
      {"1H", 'L', 'P'},         {"1000H", 'L', 'P', 100},
  };
  // Each calibration's buffers are read one by one, and averaged as the
  // meter does in auto and with a fixed count.
  constexpr unsigned Calibrations = 5, Buffers = 8;
  constexpr int Fixed = 8;
  const bool figures = std::getenv("BRINDAVEL_BUDGET_FIGURES") != nullptr;
  TCoverage allAutoMeans, allFixedMeans;
  for (const auto& card : cards) {
    std::vector<TCoverage> single(std::size(parts));
    TCoverage autoMeans, fixedMeans;
    for (unsigned calibration = 0; calibration < Calibrations; ++calibration) {
      TBench bench(card.Card);
      bench.State->ReferenceTolerance = 0.0;
      bench.Calibrate(1000 * calibration);
      for (std::size_t p = 0; p < std::size(parts); ++p) {
        const TBudgetPart& part = parts[p];
        bench.State->Mode = part.Mode;
        bench.State->Model = part.Model;
        std::vector<TEvaluation> buffers;
        for (unsigned seed = 1; seed <= Buffers; ++seed)
          buffers.push_back(
              bench.Evaluate(part.Part, part.Frequency(), 7000 + 100 * calibration + seed));
        for (const TEvaluation& e : buffers) {
          TReading r;
          MakeReading(*bench.State, e, r);
          single[p].Add(r, part.Value());
        }
        // The mean divides the noise and nothing else, and still holds
        // what it states.
        for (const int setting : {AverageAuto, Fixed}) {
          SetAverage(*bench.State, setting);
          bench.State->AutoWindow = 1;
          TReading raw, shown;
          for (const TEvaluation& e : buffers) MakeAveragedReading(*bench.State, e, raw, shown);
          (setting == AverageAuto ? autoMeans : fixedMeans).Add(shown, part.Value());
        }
        SetAverage(*bench.State, AverageOff);
      }
    }
    int cardInside = 0, cardValid = 0;
    for (std::size_t p = 0; p < std::size(parts); ++p) {
      const std::string name = std::string(card.Name) + ", " + parts[p].Part;
      const TCoverage& c = single[p];
      // Where the buffer cannot support a value the meter says so: no reading
      // to judge (10 Ohm under -60 dBFS of noise shows "too noisy" half the time).
      if (c.Valid < static_cast<int>(Buffers)) {
        if (figures)
          std::printf("%s: %d of %d with a value (%s)\n", name.c_str(), c.Valid, c.Readings,
                      std::string(c.Reason).c_str());
        continue;
      }
      cardInside += c.Inside;
      cardValid += c.Valid;
      // One calibration whose error lands beyond two of its standard
      // deviations takes a part's eight readings with it.
      EXPECT_GE(static_cast<double>(c.Inside) / c.Valid, 0.8) << name;
      if (figures)
        std::printf("%s: %d of %d within, stated %.3g, 2 sigma %.3g, bias %.3g\n", name.c_str(),
                    c.Inside, c.Valid, c.Stated / c.Valid, c.TwoSigma(), c.Bias());
      EXPECT_LE(c.Stated / c.Valid, 3.0 * (c.TwoSigma() + std::fabs(c.Bias())) + 1e-5)
          << name << ": stated " << c.Stated / c.Valid << ", 2 sigma " << c.TwoSigma() << ", bias "
          << c.Bias();
    }
    EXPECT_GE(static_cast<double>(cardInside) / cardValid, 0.9) << card.Name;
    // A card's means are few (one a part and calibration): 90 % is asked of
    // all of them together, and a little less of each card's.
    for (const auto& [means, all, setting] :
         {std::tuple{&autoMeans, &allAutoMeans, "auto"}, {&fixedMeans, &allFixedMeans, "8"}}) {
      EXPECT_GE(means->Valid, 50) << card.Name << ", averaging " << setting;
      EXPECT_GE(static_cast<double>(means->Inside) / means->Valid, 0.85)
          << card.Name << ", averaging " << setting;
      all->Inside += means->Inside;
      all->Valid += means->Valid;
      if (figures)
        std::printf("%s, averaging %s: %d of %d within\n", card.Name, setting, means->Inside,
                    means->Valid);
    }
  }
  EXPECT_GE(static_cast<double>(allAutoMeans.Inside) / allAutoMeans.Valid, 0.9) << "auto";
  EXPECT_GE(static_cast<double>(allFixedMeans.Inside) / allFixedMeans.Valid, 0.9) << "8";
}

// The part alone, fed 1 A by ngspice's AC analysis: its voltage is its impedance.
std::complex<double> NgspiceImpedance(const std::string& netlist, double hertz) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "brindavel-reading-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return {};
  const std::filesystem::path dir = pattern;
  std::ofstream(dir / "part.cir") << "* part\nI1 0 t DC 0 AC 1\n"
                                  << netlist << ".control\nset wr_singlescale\noption numdgt=15\n"
                                  << "ac lin 1 " << hertz << " " << hertz
                                  << "\nwrdata out.txt v(t)\nquit\n.endc\n.end\n";
  const std::string command = "cd '" + dir.string() + "' && ngspice -b part.cir > ngspice.log 2>&1";
  std::complex<double> z;
  if (std::system(command.c_str()) == 0) {
    std::ifstream out(dir / "out.txt");
    std::string line;
    while (std::getline(out, line)) {
      std::istringstream row(line);
      double f, re, im;
      if (row >> f >> re >> im) z = {re, im};
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return z;
}

// The series and parallel equivalents, D, Q and ESR of a reading agree with
// those of the impedance ngspice finds for the same part.
TEST(ReadingAccuracy, EquivalentsAgreeWithNgspice) {
  if (std::system("command -v ngspice >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "ngspice is not installed";
  const struct {
    const char* Part;
    char Mode;
    const char* Netlist;
  } cases[] = {
      {"100uF+1", 'C', "C1 t m 100u\nR1 m 0 1\n"},
      {"100nF||22k", 'C', "C1 t 0 100n\nR1 t 0 22k\n"},
      {"10uF+2.2", 'C', "C1 t m 10u\nR1 m 0 2.2\n"},
      {"(1mH+2)||22k", 'L', "L1 t m 1m\nR1 m 0 2\nR2 t 0 22k\n"},
      {"4.7mH+12", 'L', "L1 t m 4.7m\nR1 m 0 12\n"},
      {"100uH+0.5", 'L', "L1 t m 100u\nR1 m 0 0.5\n"},
  };
  TBench& bench = Calibrated(false);
  for (const auto& c : cases) {
    const double hertz = c.Mode == 'L' ? 11025 : 980, omega = 2.0 * std::numbers::pi * hertz;
    const std::complex<double> z = NgspiceImpedance(c.Netlist, hertz);
    ASSERT_NE(z, std::complex<double>{}) << c.Part << ": ngspice gave no answer";
    const std::complex<double> y = 1.0 / z;
    const TReading r = bench.Read(c.Part, c.Mode, 'S', 1);
    ASSERT_TRUE(r.Valid) << c.Part << ": " << r.Reason;
    const auto near = [&](double ours, double spice, double tolerance, const char* what) {
      EXPECT_NEAR(ours / spice, 1.0, tolerance)
          << c.Part << " " << what << ": " << ours << " against " << spice;
    };
    near(r.Rs, z.real(), 0.02, "Rs (ESR)");
    near(r.Xs, z.imag(), 0.01, "Xs");
    near(r.Rp, 1.0 / y.real(), 0.02, "Rp");
    near(r.AbsZ, std::abs(z), 0.01, "|Z|");
    near(r.D, z.real() / std::fabs(z.imag()), 0.02, "D");
    near(r.Q, std::fabs(z.imag()) / z.real(), 0.02, "Q");
    EXPECT_NEAR(r.PhaseDegrees, std::arg(z) * 180.0 / std::numbers::pi, 0.2) << c.Part;
    if (c.Mode == 'C') {
      near(r.Cs, -1.0 / (omega * z.imag()), 0.01, "Cs");
      near(r.Cp, y.imag() / omega, 0.01, "Cp");
    } else {
      near(r.Ls, z.imag() / omega, 0.01, "Ls");
      near(r.Lp, -1.0 / (omega * y.imag()), 0.01, "Lp");
    }
  }
}

// The same lossy parts at the ends of the band, each against the reference
// that suits it, with the calibration made at 980 and 11025 Hz: the
// compensation carries it to 100 Hz, and the reading is ngspice's impedance.
TEST(ReadingAccuracy, LossyPartsAgreeWithNgspiceAt100And11025Hz) {
  if (std::system("command -v ngspice >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "ngspice is not installed";
  TSimOptions lowReference;
  lowReference.ReferenceResistance = 100;
  TBench lowBench(lowReference);
  lowBench.Calibrate();
  const struct {
    const char* Part;
    char Mode;
    const char* Netlist;
    bool LowReference;
  } cases[] = {
      {"100nF||22k", 'C', "C1 t 0 100n\nR1 t 0 22k\n", false},
      {"100mH+30", 'L', "L1 t m 100m\nR1 m 0 30\n", false},
      {"10uF+2.2", 'C', "C1 t m 10u\nR1 m 0 2.2\n", true},
  };
  for (const auto& c : cases) {
    TBench& bench = c.LowReference ? lowBench : Calibrated(false);
    for (double hertz : {100.0, 11025.0}) {
      const std::string name = std::string(c.Part) + " at " + std::to_string(int(hertz)) + " Hz";
      const std::complex<double> z = NgspiceImpedance(c.Netlist, hertz);
      ASSERT_NE(z, std::complex<double>{}) << name << ": ngspice gave no answer";
      for (unsigned seed = 1; seed <= 3; ++seed) {
        const TReading r = bench.ReadAt(c.Part, c.Mode, 'S', hertz, seed);
        ASSERT_TRUE(r.Valid) << name << ": " << r.Reason;
        EXPECT_EQ(r.Frequency, hertz) << name;
        EXPECT_LT(std::abs(r.Z / z - 1.0), 0.005) << name << ": " << r.Z << " against " << z;
        EXPECT_NEAR(r.PhaseDegrees, std::arg(z) * 180.0 / std::numbers::pi, 0.2) << name;
        EXPECT_NEAR(r.D, z.real() / std::fabs(z.imag()), 0.005 + 0.01 * r.D) << name;
      }
    }
  }
}

}  // namespace
