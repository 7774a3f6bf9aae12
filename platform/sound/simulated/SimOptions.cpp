/*
 * Turns --sim-option strings into a TSimOptions and lists the same options for errors and help.
 * Two tables of names and member pointers drive the parsing, the list of names and the help text,
 * so a new row appears in all three; ideal and seed stand outside the tables and are handled by
 * hand. ParseSimOptions chooses the starting values, then sends each string through ApplyOne,
 * which passes key=value pairs on to ApplyNumber or ApplySeed. Values gather in a local copy, so a
 * failed parse leaves the caller's options as they were.
 */
#include "platform/sound/simulated/SimOptions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

#include "platform/sound/simulated/Quantity.h"
#include "platform/ui/Words.h"
#include "units/SiText.h"

namespace {

// The limits ApplyNumber checks once a value is read. rgAny sets none by itself: levels and the
// gain mismatch have checks of their own there.
enum TRange { rgNonNegative, rgPositive, rgNonNegativeOrInfinite, rgAny };

struct TNumberKey {
  const char* Name;
  // Also identifies the row: IsLevel, ReadValue and ApplyNumber compare this pointer to find the
  // keys with special rules, so those rules do not depend on Name.
  double TSimOptions::*Field;
  // Empty for a pure ratio; the help then shows VALUE in its place.
  const char* Unit;  // may follow the number
  TRange Range;
  const char* Meaning = "";
};

// The order of the rows is the order in the help and in the error about an unknown option.
constexpr TNumberKey NumberKeys[] = {
    {"output_peak", &TSimOptions::OutputPeak, "V", rgNonNegative,
     "volts at the output at full scale"},
    {"output_impedance", &TSimOptions::OutputImpedance, "Ohm", rgNonNegative,
     "the output's own resistance"},
    {"reference_resistance", &TSimOptions::ReferenceResistance, "Ohm", rgPositive,
     "the resistor between drive and terminals"},
    {"input_resistance", &TSimOptions::InputResistance, "Ohm", rgNonNegativeOrInfinite,
     "load of each line input (inf: none)"},
    {"input_capacitance", &TSimOptions::InputCapacitance, "F", rgNonNegative,
     "capacitance of each line input"},
    {"lead_resistance", &TSimOptions::LeadResistance, "Ohm", rgNonNegative,
     "test leads, in series with the part"},
    {"lead_inductance", &TSimOptions::LeadInductance, "H", rgNonNegative,
     "test leads, in series with the part"},
    {"stray_capacitance", &TSimOptions::StrayCapacitance, "F", rgNonNegative,
     "across the terminals"},
    {"input_full_scale", &TSimOptions::InputFullScale, "V", rgPositive,
     "volts at the largest sample value"},
    {"gain_mismatch", &TSimOptions::GainMismatch, "", rgAny,
     "relative gain error of the left input (0.01 or 1%)"},
    {"skew", &TSimOptions::Skew, "s", rgAny, "time by which the left input lags the right"},
    {"left_corner", &TSimOptions::LeftCorner, "Hz", rgNonNegative,
     "high-pass corner of the left input alone (0: none)"},
    {"noise", &TSimOptions::NoiseDbfs, "dBFS", rgAny, "RMS noise per input (off: none)"},
    {"hum", &TSimOptions::HumDbfs, "dBFS", rgAny,
     "RMS mains hum on both inputs, its third harmonic 6 dB under it"},
    {"hum_frequency", &TSimOptions::HumFrequency, "Hz", rgPositive, "the mains' frequency"},
    {"latency", &TSimOptions::LatencyMs, "ms", rgNonNegative,
     "from an output change to the inputs"},
    {"playback_fails_at", &TSimOptions::PlaybackFailsAt, "s", rgNonNegative,
     "from this second on the output stops playing"},
    {"capture_fails_at", &TSimOptions::CaptureFailsAt, "s", rgNonNegative,
     "from this second on the input refuses every buffer"},
};

// A word given without "=" clears its bool. No option sets one back to true, so the order of these
// words does not matter.
struct TPieceWord {
  const char* Name;
  bool TSimOptions::*Field;
  const char* Meaning = "";
};

constexpr TPieceWord PieceWords[] = {
    {"no-card", &TSimOptions::Card, "no sound card at all"},
    {"no-capture", &TSimOptions::Capture, "no wave input device"},
    {"no-speakers", &TSimOptions::Speakers, "no speaker mixer lines"},
    {"no-line-in", &TSimOptions::LineIn, "no line input"},
    {"mono-line-in", &TSimOptions::StereoLineIn, "a mono line input"},
    {"no-microphone", &TSimOptions::Microphone, "no microphone input"},
    {"no-wave-out", &TSimOptions::WaveOutLine, "no wave output mixer line"},
};

// Levels in dBFS: off for none, plain numbers, dB alike.
bool IsLevel(const TNumberKey& key) {
  return key.Field == &TSimOptions::NoiseDbfs || key.Field == &TSimOptions::HumDbfs;
}

// A latency longer than this is a typing error, not a sound card.
constexpr double MaxLatencyMs = 10000;

// Returns nothing when the text cannot be read; outOfRange then tells a number too large or small
// from one that is malformed. Limits such as the sign are left to ApplyNumber.
std::optional<double> ReadValue(const TNumberKey& key, std::string_view text, bool& outOfRange) {
  if (IsWord(text, "inf") && key.Range == rgNonNegativeOrInfinite) {
    return std::numeric_limits<double>::infinity();
  }
  if ((IsWord(text, "off") || IsWord(text, "none")) && IsLevel(key)) {
    // Minus infinity in dB is an amplitude of zero, and it passes the later check for 0 dBFS or
    // below.
    return -std::numeric_limits<double>::infinity();
  }
  // A gain mismatch may be given in percent: "1%" is 0.01.
  if (key.Field == &TSimOptions::GainMismatch && text.ends_with('%')) {
    text.remove_suffix(1);
    // A second percent sign must stop here, or the call below would divide again and read "1%%" as
    // 0.0001.
    if (text.ends_with('%')) return std::nullopt;
    const auto fraction = ReadValue(key, text, outOfRange);
    if (!fraction) return std::nullopt;
    return *fraction / 100.0;
  }
  // latency and noise are counted in their own units, without SI prefixes
  const bool plain = key.Field == &TSimOptions::LatencyMs || IsLevel(key);
  std::string_view number = text;
  std::string_view unit = key.Unit;
  // Units in any case, as prefixes are read; noise also as plain dB, which
  // here can only be relative to full scale.
  const auto takeUnit = [&number](std::string_view u) {
    // The size check comes before substr, whose start would otherwise wrap around for a text
    // shorter than the unit.
    if (u.empty() || number.size() < u.size() ||
        Lower(number.substr(number.size() - u.size())) != Lower(u))
      return false;
    number.remove_suffix(u.size());
    return true;
  };
  // The full unit is tried first, and dB only for levels, so "-90dBFS" and "-90dB" both leave
  // "-90".
  if (!takeUnit(unit) && IsLevel(key)) takeUnit("dB");
  // The two bytes are the Greek capital omega in UTF-8, accepted in place of the spelled unit.
  if (unit == "Ohm" && number.ends_with("\xCE\xA9")) number.remove_suffix(2);
  bool negative = false;
  // The sign is taken off here so that both readers below see only the magnitude; it is put back
  // at the return.
  if (number.starts_with('-')) {
    negative = true;
    number.remove_prefix(1);
    // One sign only: the number reader below would take a second one as its own.
    if (number.starts_with('-')) return std::nullopt;
  }
  std::size_t pos = 0;
  std::optional<double> value;
  if (plain) {
    double parsed = 0;
    const auto [end, failure] = std::from_chars(number.data(), number.data() + number.size(),
                                                parsed, std::chars_format::fixed);
    // from_chars also accepts the words inf and nan, which the finite check turns away.
    if (failure == std::errc() && std::isfinite(parsed)) value = parsed;
    pos = static_cast<std::size_t>(end - number.data());
  } else {
    // Prefixes are understood here, so "4k7" gives 4700; pos moves to where the reading stopped.
    value = ReadQuantityAt(number, pos, &outOfRange);
  }
  // The whole text must be used up: "30x" for the latency stops at 2 of 3 characters and is
  // refused.
  if (!value || pos != number.size() || number.empty()) return std::nullopt;
  return negative ? -*value : *value;
}

// Reads one value, checks it against its key's limits and stores it only when all of them hold. On
// failure, error names the option as the user typed it.
bool ApplyNumber(const TNumberKey& key, std::string_view option, std::string_view text,
                 TSimOptions& result, std::string& error) {
  bool outOfRange = false;
  const auto value = ReadValue(key, text, outOfRange);
  // Asked before the general case below, since a number out of range also comes back without a
  // value.
  if (!value && outOfRange) {
    error = "--sim-option: the value of \"" + Printable(option) +
            "\" is out of range (numbers go from about 1e-308 to 1e308, or 0)";
    return false;
  }
  if (!value) {
    error = "--sim-option: cannot read the value of \"" + Printable(option) + "\"";
    error += *key.Unit ? ": give a number, and " + std::string(key.Unit) + " after it if you like"
                       : ": give a number";
    if (IsLevel(key)) error += " (dB alike), or off";
    if (key.Range == rgNonNegativeOrInfinite) error += ", or inf";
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
  if (IsLevel(key) && *value > 0) {
    error = "--sim-option: \"" + Printable(option) + "\" must be 0 dBFS or below";
    return false;
  }
  if (key.Field == &TSimOptions::LatencyMs && *value > MaxLatencyMs) {
    error = "--sim-option: \"" + Printable(option) + "\" must be 10000 ms or less";
    return false;
  }
  // The left input is scaled by 1 + mismatch, so -1 (or -100%) would silence it and anything lower
  // would turn its sign.
  if (key.Field == &TSimOptions::GainMismatch && *value <= -1) {
    error = "--sim-option: \"" + Printable(option) + "\" must be above -1";
    return false;
  }
  result.*key.Field = *value;
  return true;
}

// Reading as unsigned refuses a minus sign, and a number beyond 64 bits fails too. Trailing
// characters, as in "7x", are caught by comparing end with the end of the text.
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

// The first "=" decides where to look: without one only ideal and the piece words match, with one
// only seed and the number keys. So "noise" alone or "ideal=1" ends as an unknown option.
bool ApplyOne(std::string_view option, TSimOptions& result, std::string& error) {
  const auto equals = option.find('=');
  if (equals == std::string_view::npos) {
    // Nothing to do: ParseSimOptions has already started from the ideal values, and applying them
    // here would undo the options before this one.
    if (IsWord(option, "ideal")) return true;
    for (const auto& word : PieceWords) {
      if (IsWord(option, word.Name)) {
        result.*word.Field = false;
        return true;
      }
    }
  } else {
    const std::string_view key = option.substr(0, equals);
    const std::string_view value = option.substr(equals + 1);
    if (IsWord(key, "seed")) return ApplySeed(option, value, result, error);
    for (const auto& number : NumberKeys) {
      if (IsWord(key, number.Name)) return ApplyNumber(number, option, value, result, error);
    }
  }
  error =
      "--sim-option: unknown option \"" + Printable(option) + "\"; valid are " + SimOptionNames();
  return false;
}

}  // namespace

// A trailing "=" marks the names that need a value.
std::string SimOptionNames() {
  std::string names = "ideal";
  for (const auto& word : PieceWords) names += std::string(", ") + word.Name;
  for (const auto& number : NumberKeys) names += std::string(", ") + number.Name + "=";
  return names + ", seed=";
}

// Defaults are read from a fresh TSimOptions, so the text follows its initialisers without a
// second list to keep in step.
std::string SimOptionsHelpText() {
  const TSimOptions defaults;
  std::string text =
      "--sim-option values, applied in order over the defaults of an ordinary card:\n"
      "  ideal                      every flaw at zero, wherever it stands\n";
  auto line = [&text](std::string name, const std::string& meaning) {
    // Pads to 27 columns, but leaves at least one space after a longer name:
    // "reference_resistance=Ohm" has 24 characters and gets three.
    name.resize(std::max<std::size_t>(name.size() + 1, 27), ' ');
    text += "  " + name + meaning + "\n";
  };
  for (const auto& number : NumberKeys) {
    const double fallback = defaults.*number.Field;
    // A level without noise or hum shows as off, the word ReadValue accepts for it.
    const std::string value = std::isinf(fallback) && fallback < 0 && IsLevel(number)
                                  ? std::string("off")
                                  : SignificantText(fallback, 6);
    line(std::string(number.Name) + "=" + (*number.Unit ? number.Unit : "VALUE"),
         std::string(number.Meaning) + " (default " + value + ")");
  }
  line("seed=N", "the noise generator's seed (default " + std::to_string(defaults.Seed) + ")");
  for (const auto& word : PieceWords) line(word.Name, word.Meaning);
  return text;
}

// Fields not set here keep their defaults, among them the peak and full-scale volts, the reference
// resistance, the seed and the pieces of the card.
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
  ideal.HumDbfs = -std::numeric_limits<double>::infinity();
  ideal.LatencyMs = 0;
  return ideal;
}

// Sets result only when every option was good, and stops at the first bad one.
bool ParseSimOptions(const std::vector<std::string>& options, TSimOptions& result,
                     std::string& error, std::optional<double> reference) {
  TSimOptions parsed;
  // The whole list is searched before any option is applied, so "noise=-80" with ideal gives an
  // ideal card with -80 dBFS of noise in either order.
  if (std::ranges::any_of(options, [](const std::string& o) { return IsWord(o, "ideal"); })) {
    parsed = IdealSimOptions();
  }
  if (reference) {
    // This value does not pass through ApplyNumber, so its limit is checked here.
    if (!std::isfinite(*reference) || *reference <= 0) {
      error = "--sim-option: the reference resistance must be finite and above 0";
      return false;
    }
    parsed.ReferenceResistance = *reference;
  }
  for (const auto& option : options) {
    if (!ApplyOne(option, parsed, error)) return false;
  }
  result = parsed;
  return true;
}

// Capture has no part in this: no-capture removes the wave input device but changes none of these
// lines.
TCardMixerLines MixerLines(const TSimOptions& options) {
  return {.Present = options.Card,
          .Speakers = options.Speakers,
          .WaveOut = options.WaveOutLine,
          .LineIn = options.LineIn,
          .StereoLineIn = options.StereoLineIn,
          .Microphone = options.Microphone};
}
