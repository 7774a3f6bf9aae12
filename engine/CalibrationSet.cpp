#include "engine/CalibrationSet.h"

#include <algorithm>
#include <cmath>
#include <numbers>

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
    // Closer than this two frequencies are one, and the file could not keep them apart.
    constexpr double SameFrequency = 1e-9;
    if (!(p.Hertz > below * (1.0 + SameFrequency)) || !std::isfinite(p.Hertz)) return false;
    if (!std::isfinite(p.Ratio.real()) || !std::isfinite(p.Ratio.imag()) || p.Ratio == 0.0)
      return false;
    if (!(p.Error >= 0.0) || !std::isfinite(p.Error)) return false;
    below = p.Hertz;
  }
  return true;
}

namespace {

// The delay between the inputs, seconds, from the table's two highest points,
// where it turns the phase most: a delay's phase grows with the frequency,
// not its logarithm, so it is taken out before the points are joined.
double TableDelay(const TChannelTable& table) {
  if (table.size() < 2) return 0.0;
  const TChannelPoint &a = table[table.size() - 2], &b = table.back();
  const double delay =
      -std::arg(b.Ratio / a.Ratio) / (2.0 * std::numbers::pi * (b.Hertz - a.Hertz));
  return std::isfinite(delay) ? delay : 0.0;
}

// ln of point i's ratio, the delay taken out.
std::complex<double> Flat(const TChannelTable& table, std::size_t i, double delay) {
  return std::log(table[i].Ratio) +
         std::complex<double>{0.0, 2.0 * std::numbers::pi * table[i].Hertz * delay};
}

// The phase between neighbours turns the short way round.
std::complex<double> Step(const TChannelTable& table, std::size_t i, double delay) {
  const std::complex<double> d = Flat(table, i + 1, delay) - Flat(table, i, delay);
  return {d.real(), std::remainder(d.imag(), 2.0 * std::numbers::pi)};
}

// How the channels bend around point i of the table, in ln r (the delay
// out) against ln f: the second divided difference of the point and its
// neighbours, half the second derivative. Nothing at the table's ends.
std::optional<std::complex<double>> Bend(const TChannelTable& table, std::size_t i, double delay) {
  if (i == 0 || i + 1 >= table.size()) return std::nullopt;
  const double ab = std::log(table[i].Hertz / table[i - 1].Hertz);
  const double bc = std::log(table[i + 1].Hertz / table[i].Hertz);
  return (Step(table, i, delay) / bc - Step(table, i - 1, delay) / ab) / (ab + bc);
}

}  // namespace

std::optional<TChannelPoint> ChannelTableAt(const TChannelTable& table, double hertz) {
  if (table.empty() || !(hertz >= table.front().Hertz) || !(hertz <= table.back().Hertz))
    return std::nullopt;
  const auto above = std::ranges::lower_bound(table, hertz, {}, &TChannelPoint::Hertz);
  if (above->Hertz == hertz) return *above;
  const std::size_t i = static_cast<std::size_t>(above - table.begin());
  const double delay = TableDelay(table);
  const double from = std::log(hertz / table[i - 1].Hertz), to = std::log(table[i].Hertz / hertz);
  // A straight line between two points lies off the curve by the distances to
  // both times the bend: the mean of the bends at the two points takes most
  // of that out, and what they differ by, half as much again, is what it may
  // leave. At a table's ends the bend next to it stands in, and what it
  // changes by over the next point, twice, is what it may leave.
  // Two points alone say nothing of the curve between them.
  const auto before = Bend(table, i - 1, delay), after = Bend(table, i, delay);
  if (!before && !after) return std::nullopt;
  std::complex<double> bend{};
  double doubt = 0.0;
  if (before && after) {
    bend = (*before + *after) / 2.0;
    doubt = std::abs(*before - *after);
  } else {
    bend = before ? *before : *after;
    const auto further = before ? Bend(table, i - 2, delay) : Bend(table, i + 1, delay);
    doubt = further ? 2.0 * std::abs(bend - *further) : std::abs(bend);
  }
  constexpr double Margin = 1.5;
  const std::complex<double> flat = Flat(table, i - 1, delay) +
                                    Step(table, i - 1, delay) * (from / (from + to)) -
                                    from * to * bend;
  const std::complex<double> ratio =
      std::exp(flat - std::complex<double>{0.0, 2.0 * std::numbers::pi * hertz * delay});
  return TChannelPoint{hertz, ratio,
                       std::max(table[i - 1].Error, table[i].Error) + Margin * from * to * doubt};
}

TChannelTable SpreadChannelTable(const TChannelTable& table) {
  if (table.size() <= MaxChannelPoints) return table;
  TChannelTable spread;
  const double step = static_cast<double>(table.size() - 1) / (MaxChannelPoints - 1);
  for (std::size_t i = 0; i < MaxChannelPoints; ++i)
    spread.push_back(table[static_cast<std::size_t>(std::lround(i * step))]);
  return spread;
}
