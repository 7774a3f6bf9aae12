#include "platform/sound/simulated/SimOptions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

#include "platform/sound/simulated/Quantity.h"

namespace {

enum TRange { rgNonNegative, rgPositive, rgNonNegativeOrInfinite, rgAny };

struct TNumberKey {
  const char* Name;
  double TSimOptions::*Field;
  const char* Unit;  // may follow the number
  TRange Range;
};

constexpr TNumberKey NumberKeys[] = {
    {"output_peak", &TSimOptions::OutputPeak, "V", rgNonNegative},
    {"output_impedance", &TSimOptions::OutputImpedance, "Ohm", rgNonNegative},
    {"reference_resistance", &TSimOptions::ReferenceResistance, "Ohm", rgPositive},
    {"input_resistance", &TSimOptions::InputResistance, "Ohm", rgNonNegativeOrInfinite},
    {"input_capacitance", &TSimOptions::InputCapacitance, "F", rgNonNegative},
    {"lead_resistance", &TSimOptions::LeadResistance, "Ohm", rgNonNegative},
    {"lead_inductance", &TSimOptions::LeadInductance, "H", rgNonNegative},
    {"stray_capacitance", &TSimOptions::StrayCapacitance, "F", rgNonNegative},
    {"input_full_scale", &TSimOptions::InputFullScale, "V", rgPositive},
    {"gain_mismatch", &TSimOptions::GainMismatch, "", rgAny},
    {"skew", &TSimOptions::Skew, "s", rgAny},
    {"noise", &TSimOptions::NoiseDbfs, "dBFS", rgAny},
    {"latency", &TSimOptions::LatencyMs, "ms", rgNonNegative},
    {"playback_fails_at", &TSimOptions::PlaybackFailsAt, "s", rgNonNegative},
    {"capture_fails_at", &TSimOptions::CaptureFailsAt, "s", rgNonNegative},
};

struct TPieceWord {
  const char* Name;
  bool TSimOptions::*Field;
};

constexpr TPieceWord PieceWords[] = {
    {"no-card", &TSimOptions::Card},
    {"no-capture", &TSimOptions::Capture},
    {"no-speakers", &TSimOptions::Speakers},
    {"no-line-in", &TSimOptions::LineIn},
    {"mono-line-in", &TSimOptions::StereoLineIn},
    {"no-microphone", &TSimOptions::Microphone},
    {"no-wave-out", &TSimOptions::WaveOutLine},
};

// A latency longer than this is a typing error, not a sound card.
constexpr double MaxLatencyMs = 10000;

std::optional<double> ReadValue(const TNumberKey& key, std::string_view text) {
  if (text == "inf" && key.Range == rgNonNegativeOrInfinite) {
    return std::numeric_limits<double>::infinity();
  }
  if ((text == "off" || text == "none") && key.Field == &TSimOptions::NoiseDbfs) {
    return -std::numeric_limits<double>::infinity();
  }
  // latency and noise are counted in their own units, without SI prefixes
  const bool plain = key.Field == &TSimOptions::LatencyMs || key.Field == &TSimOptions::NoiseDbfs;
  std::string_view number = text;
  std::string_view unit = key.Unit;
  if (!unit.empty() && number.ends_with(unit)) number.remove_suffix(unit.size());
  if (unit == "Ohm" && number.ends_with("\xCE\xA9")) number.remove_suffix(2);
  bool negative = false;
  if (number.starts_with('-')) {
    negative = true;
    number.remove_prefix(1);
  }
  std::size_t pos = 0;
  std::optional<double> value;
  if (plain) {
    double parsed = 0;
    const auto [end, failure] = std::from_chars(number.data(), number.data() + number.size(),
                                                parsed, std::chars_format::fixed);
    if (failure == std::errc() && std::isfinite(parsed)) value = parsed;
    pos = static_cast<std::size_t>(end - number.data());
  } else {
    value = ReadQuantity(number, pos);
  }
  if (!value || pos != number.size() || number.empty()) return std::nullopt;
  return negative ? -*value : *value;
}

bool ApplyNumber(const TNumberKey& key, std::string_view option, std::string_view text,
                 TSimOptions& result, std::string& error) {
  const auto value = ReadValue(key, text);
  if (!value) {
    error = "--sim-option: cannot read the value of \"" + Printable(option) + "\"";
    return false;
  }
  if ((key.Range == rgNonNegative || key.Range == rgNonNegativeOrInfinite) && *value < 0) {
    error = "--sim-option: \"" + Printable(option) + "\" must not be negative";
    return false;
  }
  if (key.Range == rgPositive && *value <= 0) {
    error = "--sim-option: \"" + Printable(option) + "\" must be above 0";
    return false;
  }
  if (key.Field == &TSimOptions::NoiseDbfs && *value > 0) {
    error = "--sim-option: \"" + Printable(option) + "\" must be 0 dBFS or below";
    return false;
  }
  if (key.Field == &TSimOptions::LatencyMs && *value > MaxLatencyMs) {
    error = "--sim-option: \"" + Printable(option) + "\" must be 10000 ms or less";
    return false;
  }
  if (key.Field == &TSimOptions::GainMismatch && *value <= -1) {
    error = "--sim-option: \"" + Printable(option) + "\" must be above -1";
    return false;
  }
  result.*key.Field = *value;
  return true;
}

bool ApplySeed(std::string_view option, std::string_view text, TSimOptions& result,
               std::string& error) {
  std::uint64_t seed = 0;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), seed);
  if (failure != std::errc() || end != text.data() + text.size() || text.empty()) {
    error = "--sim-option: \"" + Printable(option) + "\" needs a whole number from 0";
    return false;
  }
  result.Seed = seed;
  return true;
}

bool ApplyOne(std::string_view option, TSimOptions& result, std::string& error) {
  const auto equals = option.find('=');
  if (equals == std::string_view::npos) {
    if (option == "ideal") return true;
    for (const auto& word : PieceWords) {
      if (option == word.Name) {
        result.*word.Field = false;
        return true;
      }
    }
  } else {
    const std::string_view key = option.substr(0, equals);
    const std::string_view value = option.substr(equals + 1);
    if (key == "seed") return ApplySeed(option, value, result, error);
    for (const auto& number : NumberKeys) {
      if (key == number.Name) return ApplyNumber(number, option, value, result, error);
    }
  }
  error = "--sim-option: unknown option \"" + Printable(option) + "\"";
  return false;
}

}  // namespace

TSimOptions IdealSimOptions() {
  TSimOptions ideal;
  ideal.OutputImpedance = 0;
  ideal.InputResistance = std::numeric_limits<double>::infinity();
  ideal.InputCapacitance = 0;
  ideal.LeadResistance = 0;
  ideal.LeadInductance = 0;
  ideal.StrayCapacitance = 0;
  ideal.GainMismatch = 0;
  ideal.Skew = 0;
  ideal.NoiseDbfs = -std::numeric_limits<double>::infinity();
  ideal.LatencyMs = 0;
  return ideal;
}

bool ParseSimOptions(const std::vector<std::string>& options, TSimOptions& result,
                     std::string& error) {
  TSimOptions parsed;
  if (std::find(options.begin(), options.end(), "ideal") != options.end()) {
    parsed = IdealSimOptions();
  }
  for (const auto& option : options) {
    if (!ApplyOne(option, parsed, error)) return false;
  }
  result = parsed;
  return true;
}
