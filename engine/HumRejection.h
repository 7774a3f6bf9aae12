#pragma once
// Mains hum beside the tone is not noise. A line at 50 or 60 Hz or one of
// their harmonics stands far above the noise in the bins the noise is taken
// from, and the window's sidelobes spread it over many bins around it: a hum
// of -35 dBFS still lies above a quiet card's noise twenty bins away. Each
// line's shape in the windowed spectrum is known exactly, so its amplitude is
// fitted from the bins around it and its whole spread taken out, and the bins
// of its main lobe are left out of the noise.

#include <array>
#include <complex>

// The windowed transform (Blackman, positive exponent) of e^(-j 2 pi q n / N)
// at bin q + offset, for a block of `frames` samples: a line's spread over
// the bins around it.
std::complex<double> BlackmanLineShape(double offset, int frames);

// The spectrum the noise is read from: the residual left - ratio x difference
// of one buffer, at bins 0 .. Bins - 1.
struct THumSpectrum {
  const double* LeftRe = nullptr;
  const double* LeftIm = nullptr;
  const double* DiffRe = nullptr;
  const double* DiffIm = nullptr;
  int Bins = 0;           // usable bins: up to half the block
  int Frames = 0;         // the block's length
  double BinWidth = 0.0;  // hertz
  int LowestBin = 0;      // bins below hold the inputs' offsets
  std::complex<double> Ratio;

  std::complex<double> Residual(int bin) const {
    return std::complex<double>{LeftRe[bin], LeftIm[bin]} -
           Ratio * std::complex<double>{DiffRe[bin], DiffIm[bin]};
  }
};

// Where the noise is looked for: bins from Nearest to Farthest away from the
// peak, on both sides.
struct TNoiseBins {
  int Peak = 0;
  int Nearest = 0;
  int Farthest = 0;
};

// The hum lines near the tone at `hertz` that stand out of the noise, with
// their fitted amplitudes in the residual.
struct THumLine {
  double Bin = 0.0;
  std::complex<double> Amplitude;
};
// Fixed room: the analysis of a buffer takes no memory.
inline constexpr int MostHumLines = 40;
struct THumLines {
  std::array<THumLine, MostHumLines> Line{};
  int Count = 0;
};
THumLines StrongHumLines(const THumSpectrum& spectrum, const TNoiseBins& where, double hertz);

// The mean power of the residual per bin without those lines; `plain` (the
// mean over the noise bins as they are) when no line stands out, so a buffer
// without hum is read as it always was.
double HumFreeNoisePower(const THumSpectrum& spectrum, const TNoiseBins& where, double hertz,
                         double plain);
