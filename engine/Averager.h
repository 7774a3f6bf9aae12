#pragma once
// The running mean of the readings of one part, as a handheld meter's
// averaging takes it: of the divider's complex impedance, not of the numbers
// shown, so that every value, equivalent and warning comes from the mean by the
// same rules as from one buffer. It starts again whenever its readings could
// no longer be of one part in one setting.

#include <array>
#include <complex>

// The averaging setting: each buffer on its own, a fixed count, or auto.
inline constexpr int AverageOff = 1;
inline constexpr int AverageAuto = 0;
inline constexpr int LargestAverage = 100;
// Auto averages until the value's uncertainty is below this, or this many
// readings are in the mean, whichever comes first.
inline constexpr double AutoAverageTarget = 0.001;
inline constexpr int AutoAverageLimit = 16;

// What readings must share to be averaged: the quantity, the frequency, the
// model, and the resistor and leads the value is worked out against.
struct TAverageKey {
  char Mode = 0;
  double Frequency = 0.0;
  char Model = 0;
  double Reference = 0.0;
  double OpenRp = 0.0, ShortRs = 0.0, StrayCapacitance = 0.0, StrayInductance = 0.0;
  bool operator==(const TAverageKey&) const = default;
};

// One buffer as the mean takes it: the divider's impedance and its relative
// standard deviation in the real and in the imaginary part alike.
struct TAverageSample {
  std::complex<double> Zm;
  double Noise = 0.0;
};

// The running mean. Fixed storage: a buffer's reading never needs memory.
class TAverager {
 public:
  void Restart() { Size = 0; }

  // Takes `sample` into the mean of at most `window` readings (1 to
  // LargestAverage). A sample of another key, or one farther from the mean
  // than the running spread by more than its own uncertainty, starts a new
  // mean with itself. True when the mean started again.
  bool Add(const TAverageKey& key, const TAverageSample& sample, int window);

  int Count() const { return Size; }
  // The mean impedance; 0 while empty.
  std::complex<double> Mean() const;
  // The relative standard deviation of the mean, in each part: what the
  // readings' own noise allows, or what their scatter shows where that is
  // more, over the square root of their count. Never less than the data
  // supports.
  double MeanNoise() const;
  // The largest distance of a reading in the mean from the mean, relative.
  double Spread() const;
  // Whether `sample` could be of the part in the mean: within the running
  // spread (or its own noise's reach, while the readings are few) and its own
  // uncertainty of the mean.
  bool Follows(const TAverageSample& sample) const;

 private:
  const TAverageSample& At(int i) const { return Samples[(First + i) % LargestAverage]; }

  std::array<TAverageSample, LargestAverage> Samples{};
  int First = 0;
  int Size = 0;
  TAverageKey Key;
};
