#include "engine/CalibrationSet.h"

#include <algorithm>
#include <cmath>

#include "units/SiText.h"

bool SameReference(double a, double b) { return std::fabs(a - b) <= 1e-9 * std::fabs(b); }

namespace {

bool MadeWith(const TLeadCalibration& c, double reference) {
  return c.Reference == 0.0 || SameReference(c.Reference, reference);
}

}  // namespace

const TLeadCalibration* CalibrationFor(const TCalibrationSet& set, double reference,
                                       std::int32_t rate) {
  for (const TLeadCalibration& c : set)
    if (MadeWith(c, reference) && c.Rate == rate) return &c;
  return nullptr;
}

bool HasCalibrationFor(const TCalibrationSet& set, double reference) {
  for (const TLeadCalibration& c : set)
    if (MadeWith(c, reference)) return true;
  return false;
}

TCalibrationSet NamedReferences(TCalibrationSet set, double reference) {
  for (TLeadCalibration& c : set)
    if (c.Reference == 0.0) c.Reference = reference;
  return set;
}

TShortText CalibrateForText(double reference) {
  // The words the display gives the reference resistor.
  static constexpr TSiRange Ranges[] = {{1e6, SiAbove, 1, 1e6, 6, "M"}, {1e3, 1e6, 1, 1e3, 6, "k"}};
  TShortText text("calibrate for ");
  text.Append(SiText(reference, {.Ranges = Ranges, .Gap = " ", .Unit = "Ohm"}).View());
  return text;
}

TShortText CalibrateAtText(std::int32_t rate) {
  static constexpr TSiRange Ranges[] = {{1e3, SiAbove, 1, 1e3, 6, "k"}};
  TShortText text("calibrate at ");
  text.Append(SiText(rate, {.Ranges = Ranges, .Gap = " ", .Unit = "Hz"}).View());
  return text;
}

bool ValidChannelTable(const TChannelTable& table) {
  double below = 0.0;
  for (const TChannelPoint& p : table) {
    if (!(p.Hertz > below) || !std::isfinite(p.Hertz)) return false;
    if (!std::isfinite(p.Ratio.real()) || !std::isfinite(p.Ratio.imag()) || p.Ratio == 0.0)
      return false;
    if (!(p.Error >= 0.0) || !std::isfinite(p.Error)) return false;
    below = p.Hertz;
  }
  return true;
}

namespace {

// How far the channels bend around point i of the table, in ln r against
// ln f: the second divided difference of the point and its neighbours.
double Bend(const TChannelTable& table, std::size_t i) {
  if (i == 0 || i + 1 >= table.size()) return 0.0;
  const TChannelPoint &a = table[i - 1], &b = table[i], &c = table[i + 1];
  const double ab = std::log(b.Hertz / a.Hertz), bc = std::log(c.Hertz / b.Hertz);
  const std::complex<double> bend =
      (std::log(c.Ratio / b.Ratio) / bc - std::log(b.Ratio / a.Ratio) / ab) / (ab + bc);
  return std::abs(bend);
}

}  // namespace

std::optional<TChannelPoint> ChannelTableAt(const TChannelTable& table, double hertz) {
  if (table.empty() || !(hertz >= table.front().Hertz) || !(hertz <= table.back().Hertz))
    return std::nullopt;
  const auto above = std::ranges::lower_bound(table, hertz, {}, &TChannelPoint::Hertz);
  if (above->Hertz == hertz) return *above;
  const std::size_t i = static_cast<std::size_t>(above - table.begin());
  const TChannelPoint& a = table[i - 1];
  const TChannelPoint& b = table[i];
  const double from = std::log(hertz / a.Hertz), to = std::log(b.Hertz / hertz);
  // Neighbours lie close: the phase between them turns the short way round.
  const std::complex<double> step = std::log(b.Ratio / a.Ratio);
  const std::complex<double> ratio = a.Ratio * std::exp(step * (from / (from + to)));
  // A straight line between two points misses the curve by about the
  // distances to both times the bend; half as much again, for a bend that
  // grows beyond the points it was taken from (at the table's ends).
  constexpr double Margin = 1.5;
  const double missed = Margin * from * to * std::max(Bend(table, i - 1), Bend(table, i));
  return TChannelPoint{hertz, ratio, std::max(a.Error, b.Error) + missed};
}

TChannelTable SpreadChannelTable(const TChannelTable& table) {
  if (table.size() <= MaxChannelPoints) return table;
  TChannelTable spread;
  const double step = static_cast<double>(table.size() - 1) / (MaxChannelPoints - 1);
  for (std::size_t i = 0; i < MaxChannelPoints; ++i)
    spread.push_back(table[static_cast<std::size_t>(std::lround(i * step))]);
  return spread;
}
