#pragma once
// One reading: everything the meter knows about the part from one buffer. The
// engine fills it once per evaluated buffer; the display turns it into the
// result and the secondary line, the log writes it at full precision. Nothing
// else recomputes any of it.

#include <complex>
#include <string_view>

// Coverage of the stated uncertainty: 2 standard deviations (about 95 %).
inline constexpr double CoverageFactor = 2.0;
// A reading less certain than this shows no value.
inline constexpr double UncertaintyLimit = 0.05;

// The equivalent circuit the primary value is given in.
inline constexpr char ParallelModel = 'P';
inline constexpr char SeriesModel = 'S';
// Not a model of its own: series below the reference resistance, parallel above.
inline constexpr char AutoModel = 'A';

struct TReading {
  bool Valid = false;          // the primary value is shown
  char Mode = 0;               // 'R', 'C' or 'L'
  double Frequency = 0.0;      // Hz
  std::complex<double> Zm;     // ohm, the divider's impedance before the compensation
  std::complex<double> Z;      // ohm, the part's impedance after the open/short compensation
  char Model = ParallelModel;  // 'P' or 'S': the model of Value
  double Value = 0.0;          // the primary value in SI units: ohm, farad or henry

  // Equivalents of Z. A negative resistance is noise or over-compensation and
  // counts as 0 in them, so a lossless part has an infinite Rp, D = 0 and Q = inf.
  double Rs = 0.0, Xs = 0.0;  // series: Z = Rs + j Xs (Rs is Re Z as measured)
  double Rp = 0.0;            // parallel resistance
  double Cs = 0.0, Cp = 0.0;  // farad; negative for an inductive part
  double Ls = 0.0, Lp = 0.0;  // henry; negative for a capacitive part
  double D = 0.0, Q = 0.0;    // loss factor Rs/|Xs| and its inverse
  double PhaseDegrees = 0.0;  // arg Z
  double AbsZ = 0.0;          // |Z|, ohm

  // Of Value, relative, at CoverageFactor standard deviations: the whole
  // budget (noise, calibration, reference), and the noise's share of it, the
  // part that averaging divides.
  double Uncertainty = 0.0;
  double NoiseUncertainty = 0.0;
  int Averaged = 0;  // readings in the mean while averaging; 0 for a buffer alone
  // Of |Z|, relative, at CoverageFactor standard deviations; a sweep judges
  // its points by its noise's share, since Value's depends on the mode.
  double ZUncertainty = 0.0;
  double ZNoiseUncertainty = 0.0;  // its noise's share, which a sweep averages away
  // Of the equivalents, absolute, at CoverageFactor standard deviations.
  double PhaseUncertainty = 0.0;  // degrees
  double RsUncertainty = 0.0;     // ohm
  double DUncertainty = 0.0;
  double QUncertainty = 0.0;
  std::string_view Reason;  // why there is no value; empty while Valid
  // The recorded drive at the display pass that showed the reading: at or
  // below the low limit, or at or above the overflow limit.
  bool LevelLow = false;
  bool LevelOverflow = false;
  bool operator==(const TReading&) const = default;
};
