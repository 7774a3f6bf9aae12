#pragma once
// A sweep: the part's impedance at a plan of test frequencies, log-spaced across
// the band, and what can be read from the curve (its resonances). Pure: the
// measuring itself happens buffer by buffer elsewhere; this is the plan and the
// result.

#include <complex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TSweepRange {
  double From = 20.0;  // hertz
  double To = 20000.0;
  int Points = 60;
};

inline constexpr int MaxSweepPoints = 1000;

// "FROM:TO[:POINTS]" in hertz, e.g. "20:20000:60" or "100:10k" (a k multiplies
// by 1000). Nothing, with `error` set to one line for the user, when the text is
// not a range the card can sweep.
std::optional<TSweepRange> ParseSweepRange(std::string_view text, std::string& error);

// `Points` frequencies evenly spaced on a log scale from From to To,
// ascending, each within SweepPlaceTolerance of its place: the nearest whole
// hertz where that is near enough, else its place to a hundredth of a hertz.
inline constexpr double SweepPlaceTolerance = 0.001;
std::vector<double> SweepFrequencies(const TSweepRange& range);

// A sweep's frequency as the files and lines show it: "1000", "21.45".
std::string SweepFrequencyText(double hertz);

// One measured point of a sweep.
struct TSweepPoint {
  double Frequency = 0.0;    // hertz
  std::complex<double> Z;    // ohm, compensated
  double Uncertainty = 0.0;  // relative, of |Z| (and of the phase in radians)
  int Buffers = 0;           // readings averaged into it
};

// The values a table row of the point shows, from its impedance.
struct TSweepRow {
  double AbsZ, PhaseDegrees;  // ohm, degrees
  double Rs, Xs;              // series model, ohm
  double Rp;                  // parallel model, ohm; infinite for a lossless part
  double Cp, Lp;              // farad, henry; the one that does not apply is 0
};
TSweepRow SweepRowOf(const TSweepPoint& point);

struct TResonance {
  double Frequency = 0.0;  // hertz, interpolated between the points
  double AbsZ = 0.0;       // ohm, at that frequency
  bool Maximum = false;    // |Z| peaks (parallel resonance) or dips (series)
};

// Where the phase crosses 0 between neighbouring points: a crossing from + to -
// is a maximum of |Z| (the susceptance passes 0), from - to + a minimum (the
// reactance passes 0). The frequency comes from the two points as an ideal LC
// would pass 0 (a f - b / f), which holds however far apart the points are; a
// resonance beside a point too uncertain to sign is not reported.
std::vector<TResonance> FindResonances(const std::vector<TSweepPoint>& points);
