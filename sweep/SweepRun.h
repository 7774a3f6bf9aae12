#pragma once
// A sweep as it runs, buffer by buffer: the tone moves to each frequency of the
// plan (the engine's ToneCommand), the buffers that settle the line and any
// level search pass as they do while measuring, then readings are averaged
// until the point is good enough or has had its share of buffers. Stopping
// keeps what was measured.

#include <complex>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "engine/DisplayModel.h"
#include "engine/MeterState.h"
#include "engine/Reading.h"
#include "sweep/Sweep.h"

// A point is done when the uncertainty of its mean is below this, or after
// SweepMaxReadings readings.
inline constexpr double SweepTargetUncertainty = 0.005;
inline constexpr int SweepMaxReadings = 4;

class TSweepRun {
 public:
  explicit TSweepRun(std::vector<double> plan) : Plan(std::move(plan)) {}

  const std::vector<double>& Frequencies() const { return Plan; }
  const std::vector<TSweepPoint>& Points() const { return Measured; }
  bool Finished() const { return Next >= Plan.size() || Stopped; }
  bool Interrupted() const { return Stopped && Measured.size() < Plan.size(); }
  // The frequency being measured, where the tone belongs; 0 once finished.
  double Current() const { return Finished() ? 0.0 : Plan[Next]; }
  std::size_t CurrentIndex() const { return Next; }

  // One analysed buffer's impedance at the current frequency and its relative
  // uncertainty: the noise's share, which the point's mean divides, and the
  // rest (calibration, channels, reference), which no mean divides. True when
  // it completed a point (the last of Points()); the next point is then Current().
  bool TakeReading(std::complex<double> z, double noise, double fixed = 0.0);
  void Stop() { Stopped = true; }

 private:
  std::vector<double> Plan;
  std::vector<TSweepPoint> Measured;
  std::size_t Next = 0;
  bool Stopped = false;
  std::complex<double> Sum;
  double SumSquaredUncertainty = 0.0;
  double SumSquaredFixed = 0.0;
  int Readings = 0;
};

// The lowest whole-sample frequency the evaluation reads at the tone's own bin.
// Below it the nominal bin is raised to the evaluation's floor, and the peak
// search may settle on a bin that is not the tone's.
int LowestSweepFrequency(const TMeterState& state);

// The range as the meter can sweep it now: From raised to LowestSweepFrequency,
// the number of points kept. Nothing when the whole range lies below it.
std::optional<TSweepRange> MeasurableSweepRange(const TSweepRange& range, const TMeterState& state);

// A divider's ratio (left over difference) at `hertz`, with its relative
// noise, read as the meter reads a buffer of its own: the channels, the
// compensation and the whole uncertainty budget.
TReading RatioReading(const TMeterState& state, double hertz, std::complex<double> ratio,
                      double noise);

// While a sweep runs: what it measures now on the upper line ("20 Hz,
// point 1 of 60"), the share of its plan done on the progress bar. The value
// is hidden: the sweep's points are what counts now.
void ShowSweepProgress(TDisplayModel& display, const std::string& measuring, std::size_t done,
                       std::size_t total);
// The point being measured.
void ShowSweepProgress(TDisplayModel& display, const TSweepRun& run);

// The sweep has ended: the bar goes and the lines say how, until the next
// reading shows the value again (the tone goes back with ModeToneCommand).
void ShowSweepEnd(TDisplayModel& display, bool interrupted, std::size_t measured,
                  std::size_t planned);
void ShowSweepEnd(TDisplayModel& display, const TSweepRun& run);
