#pragma once
// A sweep as a table a spreadsheet opens as it is: comment lines that say what
// was measured (and what a loudspeaker's curve gives), a header with SI units,
// one row per point, numbers with a full stop in every locale.

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "sweep/DriverParameters.h"
#include "sweep/Loudspeaker.h"
#include "sweep/ModelFit.h"
#include "sweep/Sweep.h"

struct TSweepReport {
  TSweepRange Range;
  double Reference = 10000.0;  // ohm
  // False when the meter had no calibration for the reference: the leads'
  // strays and the inputs' mismatch are then in every point.
  bool Calibrated = true;
  std::vector<double> Plan;
  std::vector<TSweepPoint> Points;  // measured, in the order of the plan
  bool Interrupted = false;
  // Where the points measured many at once were still short of their
  // target uncertainty when their time was up, in hertz.
  std::vector<double> ShortOfTarget;
  std::vector<TResonance> Resonances;
  std::optional<TLoudspeaker> Loudspeaker;
  std::optional<TModelFit> Fit;  // when one was asked for and could be made
  // The loudspeaker's values are the fit's, which held, not the three points'.
  bool LoudspeakerFitted = false;
  // From this sweep and a free-air one, and how ("added mass 10 g").
  std::optional<TDriverMechanics> Mechanics;
  std::string MechanicsMethod;
  std::string Name;  // of the part, as the user gave it; may be empty
  std::string Date;  // when the sweep ended, as a person reads it; may be empty
};

// The report's findings from its points.
void AnalyseSweep(TSweepReport& report);

// The points as a fit takes them, each weighted by its own uncertainty; a point
// nothing could be measured at (no finite uncertainty) is left out.
std::vector<TFitPoint> FitPointsOf(const std::vector<TSweepPoint>& points);

// The report's points fitted as `choice` asks; false, with `error` set to one
// line for the user, when they cannot be. A loudspeaker model that holds gives
// the loudspeaker's values in place of the three points of the curve: it reads
// the whole curve, and noise at three points moves it less.
bool FitSweep(TSweepReport& report, const TFitChoice& choice, std::string& error);

inline constexpr const char* SweepCsvHeader =
    "frequency_Hz,abs_Z_ohm,phase_deg,Rs_ohm,Xs_ohm,Rp_ohm,Cp_F,Lp_H,uncertainty_percent,"
    "buffers";

// After the header's columns when the report has a fit: the fitted model's
// |Z| and phase at each point's frequency.
inline constexpr const char* SweepCsvFitColumns = ",model_abs_Z_ohm,model_phase_deg";

void WriteSweepCsv(std::ostream& out, const TSweepReport& report);

// The curve as loudspeaker and crossover design programs read it: one point a
// line, frequency in Hz, |Z| in ohm and phase in degrees, separated by a space,
// with a full stop in every locale and nothing else in the file.
void WriteSweepZma(std::ostream& out, const TSweepReport& report);

// v with `digits` significant digits and a full stop in every locale, for the
// lines a person reads and the plot's labels.
std::string Rounded(double v, int digits);

// v as a person writes it, with the prefix that keeps the number from 1 to
// 1000 and a point in every locale: "10.75 kHz", "200 uF", "-45 deg".
std::string PeopleText(double v, std::string_view unit, int digits = 4);

// "L 100.2 mH \u00b10.15 %": a fitted value with its relative uncertainty.
std::string FitValueText(const TFitValue& v);

// Lines for a person: what the curve shows (resonances, loudspeaker values), each
// without a line end. The CSV carries the same as comments.
std::vector<std::string> SweepSummary(const TSweepReport& report);
