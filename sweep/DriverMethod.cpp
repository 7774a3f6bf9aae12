/*
 * Takes a loudspeaker's free-air sweep from CSV text to a fitted curve, then joins that curve with
 * a second fit to get the mechanics. ReadFreeAir must succeed before MechanicsOf is called,
 * because the curve it stores in the method is the one MechanicsOf compares against. Failures come
 * back as an empty result or false, with the reason in the error string.
 */
#include "sweep/DriverMethod.h"

#include <charconv>
#include <cmath>
#include <complex>
#include <fstream>
#include <numbers>
#include <sstream>

#include "platform/ui/EscapedText.h"
#include "sweep/SweepCsv.h"

namespace {

std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells;
  std::stringstream row(line);
  for (std::string cell; std::getline(row, cell, ',');) cells.push_back(cell);
  // getline yields nothing after a final comma, so without this "1,2," would give two cells
  // instead of three.
  if (!line.empty() && line.back() == ',') cells.emplace_back();
  return cells;
}

// A number as the CSV writes it, with a point whatever the locale.
std::optional<double> NumberIn(const std::string& cell) {
  double v = 0.0;
  const auto [end, ec] = std::from_chars(cell.data(), cell.data() + cell.size(), v);
  // The whole cell must be one finite number: an empty cell, "12x", "inf" and "nan" are all
  // refused.
  if (ec != std::errc{} || end != cell.data() + cell.size() || !std::isfinite(v)) return {};
  return v;
}

}  // namespace

std::optional<std::vector<TSweepPoint>> ReadSweepCsvPoints(std::istream& in, std::string& error) {
  std::string line;
  while (std::getline(in, line) && line.starts_with("#")) {
  }
  // The loop stops on the first line that does not start with #, and that line is the header.
  const std::vector<std::string> header = Cells(line);
  const auto column = [&](std::string_view name) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < header.size(); ++i)
      if (header[i] == name) return i;
    return {};
  };
  // Columns are found by name, so their order and extra columns do not matter.
  const auto f = column("frequency_Hz"), z = column("abs_Z_ohm"), phase = column("phase_deg"),
             u = column("uncertainty_percent");
  if (!f || !z || !phase || !u) {
    error =
        "not a sweep's CSV (its header has no frequency_Hz, abs_Z_ohm, phase_deg and "
        "uncertainty_percent)";
    return {};
  }
  std::vector<TSweepPoint> points;
  int number = 0;
  while (std::getline(in, line)) {
    // Rows are counted from 1 after the header, left-out points included.
    ++number;
    const std::vector<std::string> cells = Cells(line);
    const auto cell = [&](std::size_t i) {
      return i < cells.size() ? NumberIn(cells[i]) : std::nullopt;
    };
    const auto fv = cell(*f), zv = cell(*z), pv = cell(*phase), uv = cell(*u);
    // A point the sweep could not measure has no |Z|; it is left out as the fit leaves it.
    if (fv && !zv) continue;
    if (!fv || !pv || !uv || *fv < 1.0 || *fv > 1e6) {
      error = "row " + std::to_string(number) + " is not a sweep's point";
      return {};
    }
    // Degrees become radians and percent a fraction: 8 ohm at 90 deg with 0.5 % is stored as 0+8j
    // with 0.005.
    points.push_back({*fv, std::polar(*zv, *pv * std::numbers::pi / 180.0), *uv / 100.0, 0});
  }
  if (points.empty()) {
    error = "the file holds no point";
    return {};
  }
  return points;
}

bool ReadFreeAir(TDriverMethod& method, std::string& error) {
  // This form is for messages only; the file is opened under its own name.
  const std::string name = EchoedText(method.FreeAirFile, PathEchoLimit);
  std::ifstream in(method.FreeAirFile);
  if (!in) {
    error = "cannot read " + name;
    return false;
  }
  const auto points = ReadSweepCsvPoints(in, error);
  if (!points) {
    error = name + ": " + error;
    return false;
  }
  std::string why;
  const std::optional<TModelFit> fit = FitModel(method.Model, FitPointsOf(*points), why);
  // A fit that stopped without converging is refused like no fit at all.
  if (!fit || !fit->Converged) {
    error =
        name + ": the loudspeaker model does not fit its curve" + (why.empty() ? "" : ": " + why);
    return false;
  }
  method.FreeAir = DriverCurveOf(*fit);
  return method.FreeAir.has_value();
}

std::optional<TDriverMechanics> MechanicsOf(const TDriverMethod& method, const TModelFit& second,
                                            std::string& error) {
  const std::optional<TDriverCurve> curve = DriverCurveOf(second);
  if (!method.FreeAir || !curve) {
    error = "both sweeps must be fitted to a loudspeaker model";
    return {};
  }
  // Both enter as exact, so the uncertainty of the results comes from the two curves alone.
  const TUncertain added{method.Added, 0.0}, area{method.ConeArea, 0.0};
  return method.Kind == TDriverMethod::dmAddedMass
             ? AddedMassMethod(*method.FreeAir, *curve, added, area, method.Air, error)
             : KnownVolumeMethod(*method.FreeAir, *curve, added, area, method.Air, error);
}
