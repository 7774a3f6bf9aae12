#pragma once
// A sweep measured many frequencies at a time: one signal holds a tone on its
// own bin of a block of one second (every whole hertz is a bin), so that a
// rectangular transform of each whole block separates the tones without
// leakage. Pure: the plan, the signal, the reading of one block and the
// averaging of blocks; the card and the compensation are elsewhere.
//
//   TMultitonePlan plan = PlanMultitone(SweepFrequencies(range), rate);
//   std::vector<double> wave = MultitoneSignal(plan);   // peak 1, scale to the level
//   TMultitoneRun run(plan, target, maxBlocks);
//   ... run.TakeBuffer(left, diff, frames) for each buffer the card records ...

#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sweep/Sweep.h"

enum class TSweepMethod { smStepped, smMultitone };

// "stepped" or "multitone"; false, with `error` set to one line for the user
// (without the text, which the caller echoes as it echoes every value), for
// anything else.
bool ParseSweepMethod(std::string_view text, TSweepMethod& method, std::string& error);

struct TMultitonePlan {
  int BlockFrames = 0;              // one second of the rate: bin m is m hertz
  std::vector<int> Bins;            // ascending, distinct, one per tone
  std::vector<std::size_t> Points;  // each tone's index in the sweep's plan
  std::vector<double> Phases;       // radians, each tone's cosine at frame 0
  // The points whose whole hertz another point took (log places closer than
  // a bin at the low end), left for a stepped pass.
  std::vector<std::size_t> Stepped;
};

// Each frequency on the bin nearest it; a point whose bin is taken, or that
// lies outside (0, rate / 2), is left for the stepped pass. The phases keep the
// peak of the sum low: each tone's delay grows with its place, as in a chirp
// (for tones a bin apart, a phase quadratic in the tone's place), then
// clipped and re-solved.
TMultitonePlan PlanMultitone(const std::vector<double>& frequencies, int rate);

// One block of the signal, equal tones, scaled so that its peak is 1: the
// level search sets it as it sets one sine.
std::vector<double> MultitoneSignal(const TMultitonePlan& plan);

// The peak of a signal over its root mean square (a sine's is sqrt 2).
double CrestFactor(const std::vector<double>& signal);

// One whole block of both channels read at each tone's bin.
struct TMultitoneBlock {
  // Left / Diff at each tone: the divider's ratio, Zm = Rref * ratio.
  std::vector<std::complex<double>> Ratio;
  // The relative standard deviation of each ratio, in its real and imaginary
  // part alike, from the empty bins beside the tone.
  std::vector<double> Noise;
};
TMultitoneBlock ReadMultitoneBlock(const std::int16_t* left, const std::int16_t* diff,
                                   const TMultitonePlan& plan);

// Blocks averaged tone by tone until each tone's mean is within `target` or
// `maxBlocks` blocks have been taken. A block whose tone reads no finite ratio
// adds nothing to that tone.
class TMultitoneSpectra;

class TMultitoneRun {
 public:
  TMultitoneRun(TMultitonePlan plan, double target, int maxBlocks);
  ~TMultitoneRun();
  TMultitoneRun(const TMultitoneRun&) = delete;
  TMultitoneRun& operator=(const TMultitoneRun&) = delete;

  const TMultitonePlan& Plan() const { return P; }
  void TakeBlock(const TMultitoneBlock& block);
  // The card's buffers as they come, of any length: the first whole block
  // after the signal starts is let pass (the circuit's transient and the
  // card's latency), each later one is read and taken.
  void TakeBuffer(const std::int16_t* left, const std::int16_t* diff, int frames);
  // The signal starts anew (a command played another tone in between): the
  // block being filled is dropped and the next whole one let pass again.
  void Restart();
  // Blocks taken, the one let pass not counted.
  int BlocksTaken() const { return Blocks; }
  bool Finished() const { return Blocks >= MaxBlocks || Done == P.Bins.size(); }
  // The share of tones whose mean is good enough, for the progress bar.
  double Progress() const;
  // Each tone's mean so far, in the plan's order; tones without a reading
  // have no blocks.
  struct TToneMean {
    std::size_t Point = 0;       // the tone's index in the sweep's plan
    double Frequency = 0.0;      // hertz, the tone's bin
    std::complex<double> Ratio;  // left over difference
    double Noise = 0.0;          // relative, 1 sigma, of the mean
    int Blocks = 0;
    bool Good = false;  // within the target
  };
  std::vector<TToneMean> Means() const;
  // Each tone as a point at the frequency measured, its Z the mean ratio
  // times `reference`; tones without a reading are left out.
  std::vector<TSweepPoint> Points(double reference) const;

 private:
  double MeanUncertainty(std::size_t k) const;

  TMultitonePlan P;
  double Target;
  int MaxBlocks;
  int Blocks = 0;
  std::size_t Done = 0;
  std::vector<std::complex<double>> Sum;
  std::vector<double> SumSquaredNoise;
  std::vector<int> Count;
  std::vector<bool> Good;
  std::vector<std::int16_t> Left, Diff;  // the block being filled
  bool Settled = false;
  std::vector<std::vector<int>> EmptyBins;  // each tone's, where its noise is read
  std::unique_ptr<TMultitoneSpectra> Spectra;
};
