#pragma once
// A sweep as it runs, buffer by buffer: the tone moves to each frequency of the
// plan, the buffers that settle the line and any level search pass as they do
// while measuring, then readings are averaged until the point is good enough or
// has had its share of buffers. Stopping keeps what was measured.

#include <complex>
#include <cstddef>
#include <vector>

#include "engine/MeterState.h"
#include "engine/Sweep.h"
#include "engine/ToneChange.h"

// A point is done when the uncertainty of its mean is below this, or after
// SweepMaxReadings readings.
inline constexpr double SweepTargetUncertainty = 0.005;
inline constexpr int SweepMaxReadings = 4;

class TSweepRun {
 public:
  explicit TSweepRun(std::vector<int> plan) : Plan(std::move(plan)) {}

  const std::vector<int>& Frequencies() const { return Plan; }
  const std::vector<TSweepPoint>& Points() const { return Measured; }
  bool Finished() const { return Next >= Plan.size() || Stopped; }
  bool Interrupted() const { return Stopped && Measured.size() < Plan.size(); }
  // The frequency being measured; 0 once finished.
  int Current() const { return Finished() ? 0 : Plan[Next]; }
  std::size_t CurrentIndex() const { return Next; }

  // The tone for the first point, with the buffers that let it settle.
  TToneChange Start(TMeterState& state);
  // One analysed buffer's impedance at the current frequency and its relative
  // uncertainty. True when it completed a point (the last of Points()).
  bool TakeReading(std::complex<double> z, double uncertainty);
  // After a completed point: the tone for the next one, or nothing when done.
  TToneChange Advance(TMeterState& state);
  void Stop() { Stopped = true; }

 private:
  std::vector<int> Plan;
  std::vector<TSweepPoint> Measured;
  std::size_t Next = 0;
  bool Stopped = false;
  std::complex<double> Sum;
  double SumSquaredUncertainty = 0.0;
  int Readings = 0;
};
