#pragma once
// From the three recorded channels to the part's parallel resistance,
// capacitance and inductance at the tone's frequency. The part sits in a divider
// with the reference resistor: Z = 10000 x left / (right - left), as complex
// amplitudes at the peak bin.

#include "engine/MeterState.h"

inline constexpr double ReferenceResistance = 10000.0;
// What a zero denominator gives: large enough to read as "no value" everywhere.
inline constexpr double ZeroDenominatorValue = 3e38;
inline constexpr int LowestNominalBin = 30;
inline constexpr int PeakSearchReach = 20;

struct TEvaluation {
  double Rp = 0.0;  // ohm
  double C = 0.0;   // farad
  double L = 0.0;   // henry
};

double Magnitude(double Re, double Im);
// The angle of (Re, Im), except that it is off by pi in the second and fifth rows
// of the table below; only differences of two phases are used, and the sign
// normalisation of R makes up for it.
//   Re > 0, Im >= 0: arctan(Im/Re)         Re > 0, Im < 0: arctan(Im/Re) + pi
//   Re = 0, Im >= 0: pi/2                  Re = 0, Im < 0: 3 pi / 2
//   Re < 0, Im >= 0: arctan(Im/Re)         Re < 0, Im < 0: arctan(Im/Re) - pi
double Phase(double Re, double Im);
double ParallelResistance(double R, double X);
double ParallelReactance(double R, double X);

// The bin nearest below the frequency, raised to 30, and kept where the peak
// search stays inside the spectrum arrays.
int NominalBin(const TMeterState& state, int frequency);

// The bin of largest right-channel magnitude within 20 bins of b0. On a tie the
// earlier winner stays, and b0 counts as found first.
int FindPeakBin(const TMeterState& state, int b0);

// The spectra already in the state's arrays, at the tone's frequency.
TEvaluation EvaluateSpectra(const TMeterState& state, int frequency);

// The three spectra of the buffer's samples, then EvaluateSpectra.
TEvaluation EvaluateBuffer(TMeterState& state, int frequency);
