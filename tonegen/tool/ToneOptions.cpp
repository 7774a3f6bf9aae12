/*
 * Turns option texts into checked values. A text is split at its separator, each number must use
 * up its whole part and lie within its limits, and the result is stored only once everything has
 * passed. On an error the caller's variable keeps its old value and the returned line names the
 * text refused.
 */
#include "ToneOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "platform/ui/Words.h"

namespace {

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  // getline drops an empty last part. Putting it back makes "1,2," three parts, so a trailing
  // separator fails the count or the number check.
  if (!text.empty() && text.back() == separator) parts.emplace_back();
  return parts;
}

bool ParseLong(const std::string& text, long& value) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  value = std::strtol(text.c_str(), &end, 10);
  // errno catches overflow, and the end pointer catches trailing characters such as in "12x".
  return errno == 0 && end == text.c_str() + text.size();
}

bool ParseFloat(const std::string& text, float& value) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  value = std::strtof(text.c_str(), &end);
  // strtof also accepts "inf" and "nan", which are refused here.
  return errno == 0 && end == text.c_str() + text.size() && std::isfinite(value);
}

}  // namespace

std::optional<std::string> ReadWhole(const std::string& what, const std::string& text, long low,
                                     long high, long& value) {
  long read = 0;
  if (!ParseLong(text, read)) return what + " is not a whole number: " + text;
  if (read < low || read > high) {
    return what + " must be between " + std::to_string(low) + " and " + std::to_string(high) +
           ": " + text;
  }
  value = read;
  return std::nullopt;
}

std::optional<std::string> ReadList(const std::string& what, const std::string& text,
                                    std::size_t count, long low, long high,
                                    std::vector<long>& values) {
  const std::vector<std::string> parts = Split(text, ',');
  if (parts.size() != count) {
    return what + " needs " + std::to_string(count) + " numbers separated by commas: " + text;
  }
  std::vector<long> read;
  for (const std::string& part : parts) {
    long value = 0;
    if (auto error = ReadWhole(what, part, low, high, value)) return error;
    read.push_back(value);
  }
  values = read;
  return std::nullopt;
}

std::optional<TTGWave> WaveformNamed(const std::string& name) {
  static const std::array<const char*, 5> names = {"sine", "square", "triangle", "sawtooth",
                                                   "noise"};
  // The index becomes the ordinal, so the names must stay in the order of TTGWave.
  for (std::size_t i = 0; i < names.size(); ++i)
    if (IsWord(name, names[i])) return static_cast<TTGWave>(i);
  return std::nullopt;
}

std::optional<std::string> ReadPartial(const std::string& text, TPartialOption& partial) {
  const std::vector<std::string> parts = Split(text, ':');
  if (parts.size() < 3 || parts.size() > 4) {
    return "partial must be LEVEL:AMPLITUDE:FREQUENCY[:WAVEFORM]: " + text;
  }
  TPartialOption read;
  long level = 0, amplitude = 0;
  if (auto error = ReadWhole("partial level", parts[0], 1, AMLevelCount, level)) return error;
  if (auto error = ReadWhole("partial amplitude", parts[1], 0, 100, amplitude)) return error;
  // Levels count from 1 on the command line and from 0 in the tables: "3:25:1.5" fills row 2.
  read.Level = static_cast<TTGAMLevel>(level - 1);
  read.Amplitude = static_cast<std::int16_t>(amplitude);
  float frequency = 0;
  // Text that is not a finite number is kept as a note name; whether such a note exists is found
  // out when SetAMNote gets it.
  if (ParseFloat(parts[2], frequency)) {
    read.Frequency = frequency;
  } else if (!parts[2].empty()) {
    read.Note = parts[2];
  } else {
    return "partial frequency is missing: " + text;
  }
  if (parts.size() == 4) {
    read.Waveform = WaveformNamed(parts[3]);
    if (!read.Waveform) return "no such waveform: " + parts[3];
  }
  partial = read;
  return std::nullopt;
}
