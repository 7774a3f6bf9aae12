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
    if (!(p.Hertz > below) || !std::isfinite(p.Hertz)) return false;
    if (!std::isfinite(p.Ratio.real()) || !std::isfinite(p.Ratio.imag()) || p.Ratio == 0.0)
      return false;
    if (!(p.Error >= 0.0) || !std::isfinite(p.Error)) return false;
    below = p.Hertz;
  }
  return true;
}

std::optional<TChannelPoint> ChannelTableAt(const TChannelTable& table, double hertz) {
  if (table.empty() || !(hertz >= table.front().Hertz) || !(hertz <= table.back().Hertz))
    return std::nullopt;
  const auto above = std::ranges::lower_bound(table, hertz, {}, &TChannelPoint::Hertz);
  if (above->Hertz == hertz) return *above;
  const TChannelPoint& a = *(above - 1);
  const TChannelPoint& b = *above;
  const double at = std::log(hertz / a.Hertz) / std::log(b.Hertz / a.Hertz);
  // Neighbours lie close: the phase between them turns the short way round.
  double turn = std::arg(b.Ratio / a.Ratio);
  if (!std::isfinite(turn)) turn = 0.0;
  const double logGain = std::log(std::abs(a.Ratio)) +
                         at * (std::log(std::abs(b.Ratio)) - std::log(std::abs(a.Ratio)));
  return TChannelPoint{hertz, std::polar(std::exp(logGain), std::arg(a.Ratio) + at * turn),
                       std::max(a.Error, b.Error)};
}
