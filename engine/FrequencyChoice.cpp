#include "engine/FrequencyChoice.h"

#include <array>
#include <charconv>
#include <cmath>

#include "engine/TestFrequencies.h"
#include "units/Quantity.h"

namespace {

constexpr std::array<int, 9> Candidates = {20, 42, 100, 210, 490, 980, 2205, 4410, 11025};

// How far |Z| / reference is from 1, on a log scale; a part the scaling cannot
// place (no impedance, or none measured) is infinitely far everywhere.
double Distance(double absZ, double reference) {
  if (!(absZ > 0.0) || !std::isfinite(absZ) || !(reference > 0.0)) return HUGE_VAL;
  return std::fabs(std::log(absZ / reference));
}

}  // namespace

std::span<const int> AutoFrequencies() { return Candidates; }

double ScaledImpedance(char mode, std::complex<double> z, double measuredHertz, double hertz) {
  const double up = hertz / measuredHertz;
  bool rises = z.imag() > 0.0;
  if (mode == 'C') rises = false;
  if (mode == 'L') rises = true;
  // The resistance stays: a capacitor's ESR or a coil's winding does not
  // change with the frequency, to the precision a choice of range needs.
  return std::abs(std::complex<double>{z.real(), z.imag() * (rises ? up : 1.0 / up)});
}

int PreferredFrequency(char mode, std::complex<double> z, double measuredHertz, double reference) {
  int best = Candidates.front();
  double bestDistance = HUGE_VAL;
  for (int hertz : Candidates) {
    const double d = Distance(ScaledImpedance(mode, z, measuredHertz, hertz), reference);
    if (d < bestDistance) {
      bestDistance = d;
      best = hertz;
    }
  }
  return best;
}

std::optional<int> AutoFrequencyStep(TFrequencyChoice& choice, char mode, std::complex<double> z,
                                     double measuredHertz, double reference) {
  if (choice.Kind != TFrequencyChoice::fcAuto) return std::nullopt;
  // A tone auto did not choose (a sweep's point, a fixed-level check) is
  // someone else's to move.
  if (!(measuredHertz > 0.0) || static_cast<int>(measuredHertz) != choice.Hertz) {
    choice.Candidate = 0;
    choice.Votes = 0;
    return std::nullopt;
  }
  const int best = PreferredFrequency(mode, z, measuredHertz, reference);
  const double now = Distance(ScaledImpedance(mode, z, measuredHertz, measuredHertz), reference);
  const double then = Distance(ScaledImpedance(mode, z, measuredHertz, best), reference);
  // Within the factor the one in use is as good: stay, and forget any vote.
  if (best == static_cast<int>(measuredHertz) || !(now - then > std::log(AutoSwitchFactor))) {
    choice.Candidate = 0;
    choice.Votes = 0;
    return std::nullopt;
  }
  if (choice.Candidate == best) {
    ++choice.Votes;
  } else {
    choice.Candidate = best;
    choice.Votes = 1;
  }
  if (choice.Votes < AutoSwitchVotes) return std::nullopt;
  choice.Hertz = best;
  choice.Candidate = 0;
  choice.Votes = 0;
  return best;
}

namespace {

// Whole hertz as the one reader of quantities reads them ("1k", "1kHz",
// "980"); nothing for a fraction, a sign or anything else.
std::optional<int> WholeHertz(std::string_view text) {
  if (text.size() > 2 && (text.ends_with("hz") || text.ends_with("Hz") || text.ends_with("HZ")))
    text.remove_suffix(2);
  if (text.empty() || text.front() == '-' || text.front() == '+') return std::nullopt;
  const std::optional<double> value = ParseQuantity(text);
  if (!value || !(*value >= 0) || *value > 1e9 || *value != std::floor(*value)) return std::nullopt;
  return static_cast<int>(*value);
}

}  // namespace

std::optional<TFrequencyChoice> ReadFrequencyChoice(std::string_view text) {
  if (text == "auto") return TFrequencyChoice{TFrequencyChoice::fcAuto, AutoStartFrequency};
  if (text == "default") return TFrequencyChoice{};
  const std::optional<int> hertz = WholeHertz(text);
  if (!hertz) return std::nullopt;
  if (*hertz < LowestTestFrequency || *hertz > HighestTestFrequency ||
      !IsWholeSampleFrequency(*hertz))
    return std::nullopt;
  return TFrequencyChoice{TFrequencyChoice::fcFixed, *hertz};
}

std::string FrequencyChoiceRefusal(std::string_view text) {
  double near = 1000.0;
  if (const std::optional<int> hertz = WholeHertz(text); hertz && *hertz > 0) near = *hertz;
  return "a frequency from " + std::to_string(LowestTestFrequency) + " to " +
         std::to_string(HighestTestFrequency) + " Hz that divides " +
         std::to_string(WholeSampleRate) + ", such as " + NearbyWholeSampleFrequencies(near) +
         ", or auto, or default";
}

std::string FrequencyChoiceText(const TFrequencyChoice& choice) {
  switch (choice.Kind) {
    case TFrequencyChoice::fcFixed:
      return std::to_string(choice.Hertz) + " Hz";
    case TFrequencyChoice::fcAuto:
      return "auto (" + std::to_string(choice.Hertz) + " Hz now)";
    case TFrequencyChoice::fcDefault:
      break;
  }
  return "default (" + std::to_string(StartLowFrequency) + " Hz for R and C, " +
         std::to_string(StartHighFrequency) + " Hz for L)";
}
