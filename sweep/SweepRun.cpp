#include "sweep/SweepRun.h"

#include <cmath>
#include <string>

#include "engine/Evaluation.h"
#include "engine/TestFrequencies.h"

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

void ShowSweepProgress(TDisplayModel& display, const TSweepRun& run) {
  const std::size_t total = run.Frequencies().size();
  const std::size_t done = run.Points().size();
  display.ResultLabel.Visible = false;
  display.SecondaryLabel.Visible = false;
  display.InfoLabel.Visible = true;
  display.InfoLabel.Caption = "sweep " + SweepFrequencyText(run.Current()) + " Hz, point " +
                              std::to_string(run.CurrentIndex() + 1) + " of " +
                              std::to_string(total) + " ...";
  // The bar stands over the lower line.
  display.ExtraLabel.Visible = false;
  display.ProgressBar.Visible = true;
  display.ProgressBar.Position = total > 0 ? static_cast<int>(done * 100 / total) : 0;
}

void ShowSweepEnd(TDisplayModel& display, const TSweepRun& run) {
  display.ProgressBar.Visible = false;
  display.ResultLabel.Visible = false;
  display.SecondaryLabel.Visible = false;
  display.InfoLabel.Visible = true;
  display.InfoLabel.Caption = run.Interrupted() ? "sweep interrupted !" : "sweep done";
  display.ExtraLabel.Visible = true;
  display.ExtraLabel.Caption = std::to_string(run.Points().size()) + " of " +
                               std::to_string(run.Frequencies().size()) + " points measured";
}
