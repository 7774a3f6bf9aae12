/*
 * Collects analysed buffers into the points of a frequency sweep and puts the sweep's progress and
 * end on the display. TakeReading gathers readings at the current frequency until their mean is
 * good enough, stores the point and moves on to the next one. MeasurableSweepRange trims a
 * requested range to what the meter state allows, and RatioReading turns a divider's ratio into a
 * full reading. The display functions that take a TSweepRun pass its counts to the general ones.
 */
#include "sweep/SweepRun.h"

#include <cmath>
#include <string>

#include "engine/Evaluation.h"
#include "engine/Impedance.h"
#include "engine/TestFrequencies.h"

// A reading that comes after the end or is not finite is dropped, since one NaN would spoil the
// sum for the whole point. With noise 0.008 in each reading the mean's noise is 0.008, then
// 0.0057, then 0.0046, so the third reading completes the point.
bool TSweepRun::TakeReading(std::complex<double> z, double noise, double fixed) {
  if (Finished() || !std::isfinite(z.real()) || !std::isfinite(z.imag())) return false;
  Sum += z;
  SumSquaredUncertainty += noise * noise;
  SumSquaredFixed += fixed * fixed;
  ++Readings;
  // Independent readings: the mean's noise falls as 1 / sqrt(N). More readings
  // would not shrink the rest, so only the noise decides when a point is done.
  const double meanNoise = std::sqrt(SumSquaredUncertainty) / Readings;
  if (meanNoise >= SweepTargetUncertainty && Readings < SweepMaxReadings) return false;
  // The root mean square keeps this share at its size: three readings of 0.01 still give 0.01.
  const double meanFixed = std::sqrt(SumSquaredFixed / Readings);
  Measured.push_back({Plan[Next], Sum / static_cast<double>(Readings),
                      std::hypot(meanNoise, meanFixed), Readings});
  Sum = {};
  SumSquaredUncertainty = 0.0;
  SumSquaredFixed = 0.0;
  Readings = 0;
  ++Next;
  return true;
}

int LowestSweepFrequency(const TMeterState& state) {
  for (const int f : WholeSampleFrequencies())
    if (state.BinWidth > 0.0 && NominalBin(state, f) == static_cast<int>(f / state.BinWidth))
      return f;
  // Also the answer while BinWidth is not positive, as the loop then matches nothing.
  return HighestTestFrequency;
}

std::optional<TSweepRange> MeasurableSweepRange(const TSweepRange& range,
                                                const TMeterState& state) {
  const int lowest = LowestSweepFrequency(state);
  if (range.To < lowest) return {};
  TSweepRange measurable = range;
  if (measurable.From < lowest) measurable.From = lowest;
  return measurable;
}

TReading RatioReading(const TMeterState& state, double hertz, std::complex<double> ratio,
                      double noise) {
  TReading reading;
  MakeReading(state, EvaluateImpedance(state, hertz, state.ReferenceResistance * ratio, noise),
              reading);
  return reading;
}

void ShowSweepProgress(TDisplayModel& display, const std::string& measuring, std::size_t done,
                       std::size_t total) {
  display.ResultLabel.Visible = false;
  display.SecondaryLabel.Visible = false;
  display.InfoLabel.Visible = true;
  display.InfoLabel.Caption = "sweep " + measuring + " ...";
  // The bar stands over the lower line.
  display.ExtraLabel.Visible = false;
  display.ProgressBar.Visible = true;
  // Rounded down: 59 of 60 points show 98, and an empty plan shows 0 instead of dividing by zero.
  display.ProgressBar.Position = total > 0 ? static_cast<int>(done * 100 / total) : 0;
}

void ShowSweepProgress(TDisplayModel& display, const TSweepRun& run) {
  ShowSweepProgress(display,
                    SweepFrequencyText(run.Current()) + " Hz, point " +
                        std::to_string(run.CurrentIndex() + 1) + " of " +
                        std::to_string(run.Frequencies().size()),
                    run.Points().size(), run.Frequencies().size());
}

void ShowSweepEnd(TDisplayModel& display, bool interrupted, std::size_t measured,
                  std::size_t planned) {
  display.ProgressBar.Visible = false;
  display.ResultLabel.Visible = false;
  display.SecondaryLabel.Visible = false;
  display.InfoLabel.Visible = true;
  display.InfoLabel.Caption = interrupted ? "sweep interrupted !" : "sweep done";
  display.ExtraLabel.Visible = true;
  display.ExtraLabel.Caption =
      std::to_string(measured) + " of " + std::to_string(planned) + " points measured";
}

void ShowSweepEnd(TDisplayModel& display, const TSweepRun& run) {
  ShowSweepEnd(display, run.Interrupted(), run.Points().size(), run.Frequencies().size());
}
