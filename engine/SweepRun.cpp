#include "engine/SweepRun.h"

#include <cmath>

namespace {

TToneChange MoveTo(TMeterState& state, int frequency) {
  // The new tone starts from silence and the line input needs time to forget
  // the old one, as after any change of frequency.
  state.SkipBuffers = StartSkipBuffers;
  return TToneChange::Frequency(frequency);
}

}  // namespace

TToneChange TSweepRun::Start(TMeterState& state) {
  if (Finished()) return {};
  return MoveTo(state, Plan[Next]);
}

bool TSweepRun::TakeReading(std::complex<double> z, double uncertainty) {
  if (Finished() || !std::isfinite(z.real()) || !std::isfinite(z.imag())) return false;
  Sum += z;
  SumSquaredUncertainty += uncertainty * uncertainty;
  ++Readings;
  // Independent readings: the mean's uncertainty falls as 1 / sqrt(N).
  const double meanUncertainty = std::sqrt(SumSquaredUncertainty) / Readings;
  if (meanUncertainty >= SweepTargetUncertainty && Readings < SweepMaxReadings) return false;
  Measured.push_back({Plan[Next], Sum / static_cast<double>(Readings), meanUncertainty, Readings});
  Sum = {};
  SumSquaredUncertainty = 0.0;
  Readings = 0;
  ++Next;
  return true;
}

TToneChange TSweepRun::Advance(TMeterState& state) {
  if (Finished()) return {};
  return MoveTo(state, Plan[Next]);
}
