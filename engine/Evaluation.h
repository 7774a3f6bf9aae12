#pragma once
// From the three recorded channels to the part's impedance at the tone's
// frequency. The part sits in a divider with the reference resistor:
// Z = reference x left / (right - left), the ratio of the complex amplitudes at the
// peak bin, so the reactance keeps its true sign.

#include <complex>

#include "engine/MeterState.h"
#include "engine/ToneFit.h"

// What a zero denominator gives: large enough to read as "no value" everywhere.
inline constexpr double ZeroDenominatorValue = 3e38;
// The periodic Blackman window spreads a constant offset over bins 0 to 2 and
// puts exactly nothing into any whole bin beyond: from bin 3 up, whatever the
// inputs' DC, a bin holds the tone and the noise alone. At 20 Hz, the lowest
// test frequency, the tone stands at bin 7.4.
inline constexpr int LowestNominalBin = 3;
inline constexpr int PeakSearchReach = 20;
// The bins that hold only noise: outside the Blackman window's main lobe and
// within the peak search's reach, and never one of DC's.
inline constexpr int NoiseNearestBin = 6;
inline constexpr int NoiseFarthestBin = 20;

// The divider's impedance before any compensation, with what the calibration
// takes from it and the noise it carries.
struct TEvaluation {
  double Rp = 0.0;  // ohm, parallel equivalent (the open step's value)
  double C = 0.0;   // farad, parallel equivalent of a capacitive part, else 0
  double L = 0.0;   // henry, parallel equivalent of an inductive part, else 0
  double Rs = 0.0;  // ohm, series resistance (the short step's value)
  double Ls = 0.0;  // henry, series inductance; negative for a capacitive part
  std::complex<double> Zm;
  double Frequency = 0.0;  // Hz
  // The relative standard deviation of the ratio left / difference, in its
  // real and in its imaginary part alike: the buffer's own noise, taken from
  // the bins beside the tone, where whatever the drive put into both channels
  // (the tone's own sidebands) is taken out by the ratio itself, and mains hum
  // by a fit of its lines (engine/HumRejection.h).
  double Noise = 0.0;
  // The relative standard uncertainty of the ratio's magnitude that rounding
  // to whole counts leaves when no noise dithers it: the same in every buffer,
  // so averaging does not divide it.
  double Rounding = 0.0;
};

// The share of a channel's amplitude, relative and as a standard uncertainty,
// that rounding to whole counts may take from it or add to it: without dither
// a sine of a few counts reads a few percent off, the same in every buffer, by
// an amount that swings with the amplitude; noise of variance `dither` (counts
// squared) beside the rounding takes it away.
double RoundingShare(double amplitude, double dither);

// That share carried to a fitted tone's ratio left / difference, where the
// difference is right - left: both inputs are rounded, and left is in both.
double FitRounding(const TToneFit& fit);

double Magnitude(double Re, double Im);
// The angle of (Re, Im), except that it is off by pi in the second and fifth rows
// of the table below. The evaluation does not use it: a difference of two such
// angles can turn a capacitor with almost no loss into an inductor, where the
// ratio of the bins as complex numbers keeps the reactance's true sign.
//   Re > 0, Im >= 0: arctan(Im/Re)         Re > 0, Im < 0: arctan(Im/Re) + pi
//   Re = 0, Im >= 0: pi/2                  Re = 0, Im < 0: 3 pi / 2
//   Re < 0, Im >= 0: arctan(Im/Re)         Re < 0, Im < 0: arctan(Im/Re) - pi
double Phase(double Re, double Im);
double ParallelResistance(double R, double X);
double ParallelReactance(double R, double X);

// The bin nearest below the frequency, raised to the lowest bin clear of DC,
// and kept where the peak search stays inside the spectrum arrays.
int NominalBin(const TMeterState& state, int frequency);

// The bin of largest right-channel magnitude within 20 bins of b0, but none of
// DC's. On a tie the earlier winner stays, and b0 counts as found first.
int FindPeakBin(const TMeterState& state, int b0);

// The spectra already in the state's arrays, at the tone's frequency.
TEvaluation EvaluateSpectra(const TMeterState& state, int frequency);

// The divider's impedance as measured, in every form the meter shows.
TEvaluation EvaluateImpedance(const TMeterState& state, double frequency, std::complex<double> zm,
                              double noise);

// Whether a buffer at `frequency` is read by the least-squares fit: always or
// never when the user chose, else in sweeps and everywhere but each mode's
// own frequency, where the windowed transform's readings stay as they always
// were.
bool UsesFit(const TMeterState& state, double frequency);

// The buffer's samples fitted at the tone's frequency (engine/ToneFit.h).
TEvaluation EvaluateFit(const TMeterState& state, double frequency);

// The buffer read by the estimator UsesFit names: the fit, or the three
// spectra of the buffer's samples and EvaluateSpectra.
TEvaluation EvaluateBuffer(TMeterState& state, double frequency);
