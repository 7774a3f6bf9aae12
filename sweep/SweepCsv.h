#pragma once
// A sweep as a table a spreadsheet opens as it is: comment lines that say what
// was measured (and what a loudspeaker's curve gives), a header with SI units,
// one row per point, numbers with a full stop in every locale.

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "sweep/Loudspeaker.h"
#include "sweep/ModelFit.h"
#include "sweep/Sweep.h"

struct TSweepReport {
  TSweepRange Range;
  double Reference = 10000.0;  // ohm
  std::vector<double> Plan;
  std::vector<TSweepPoint> Points;  // measured, in the order of the plan
  bool Interrupted = false;
  std::vector<TResonance> Resonances;
  std::optional<TLoudspeaker> Loudspeaker;
  std::optional<TModelFit> Fit;  // when one was asked for and could be made
};

// The report's findings from its points.
void AnalyseSweep(TSweepReport& report);

// The points as a fit takes them, each weighted by its own uncertainty; a point
// nothing could be measured at (no finite uncertainty) is left out.
std::vector<TFitPoint> FitPointsOf(const std::vector<TSweepPoint>& points);

// The report's points fitted as `choice` asks; false, with `error` set to one
// line for the user, when they cannot be.
bool FitSweep(TSweepReport& report, const TFitChoice& choice, std::string& error);

inline constexpr const char* SweepCsvHeader =
    "frequency_Hz,abs_Z_ohm,phase_deg,Rs_ohm,Xs_ohm,Rp_ohm,Cp_F,Lp_H,uncertainty_percent,"
    "buffers";

void WriteSweepCsv(std::ostream& out, const TSweepReport& report);

// The curve as loudspeaker and crossover design programs read it: one point a
// line, frequency in Hz, |Z| in ohm and phase in degrees, separated by a space,
// with a full stop in every locale and nothing else in the file.
void WriteSweepZma(std::ostream& out, const TSweepReport& report);

// v with `digits` significant digits and a full stop in every locale, for the
// lines a person reads and the plot's labels.
std::string Rounded(double v, int digits);

// Lines for a person: what the curve shows (resonances, loudspeaker values), each
// without a line end. The CSV carries the same as comments.
std::vector<std::string> SweepSummary(const TSweepReport& report);
