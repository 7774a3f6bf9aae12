#pragma once
// The least-squares estimate of one tone in the two channels the divider is
// read from: each channel is fitted with a cosine and a sine at the known
// frequency, a constant, and the mains' hum (50 and 60 Hz, their second
// harmonics and their third, which transformers and rectifiers make
// strongest), so that neither an offset nor hum leaks into the tone's value.
// It is the best linear estimate for white noise, where a windowed transform
// pays the window's noise bandwidth.

#include <complex>
#include <cstdint>

// Rounding to whole counts: white noise of this variance, in counts squared,
// once anything dithers it.
inline constexpr double RoundingVariance = 1.0 / 12.0;

// Columns: the tone's pair, the constant, and a pair for each hum line.
inline constexpr int FitHumLines = 6;
inline constexpr int FitMostColumns = 3 + 2 * FitHumLines;
// A hum line closer to the tone than this many bins of the block (rate / N)
// cannot be told from it: the fit leaves it out.
inline constexpr double FitHumSeparationBins = 3.0;

struct TToneFit {
  // The complex amplitudes, V = a - j b for x[n] = a cos(w n) + b sin(w n).
  std::complex<double> Left, Diff;
  // The relative standard deviation of Left / Diff, in its real and in its
  // imaginary part alike, from the residual and the fit's covariance.
  double Noise = 0.0;
  // What the model leaves of each channel, per sample, in counts squared.
  double LeftVariance = 0.0, DiffVariance = 0.0;
  int Columns = 0;  // the model's size, for those who check what it held
  bool Solved = false;
};

// Both channels of `frames` samples at `hertz` and `rate`. With `humTerms`
// false the model is the tone alone (for comparison). Takes no memory.
TToneFit FitTone(const std::int16_t* left, const std::int16_t* diff, int frames, double hertz,
                 int rate, bool humTerms = true, bool constant = true);
