#include "engine/FrequencyChoice.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/TestFrequencies.h"
#include "units/Quantity.h"

namespace {

// Those above 20 kHz only where the rate reaches them.
constexpr std::array<int, 15> Candidates = {20,   42,   100,   120,   210,   490,   980,  1000,
                                            2205, 4410, 10000, 11025, 20000, 40000, 80000};
// The frequencies parts are specified at: auto takes one of them when it is
// within a factor of 2 of the best.
constexpr std::array<int, 4> Standard = {100, 120, 1000, 10000};

// How far |Z| / reference is from 1, on a log scale; a part the scaling cannot
// place (no impedance, or none measured) is infinitely far everywhere.
double Distance(double absZ, double reference) {
  if (!(absZ > 0.0) || !std::isfinite(absZ) || !(reference > 0.0)) return HUGE_VAL;
  return std::fabs(std::log(absZ / reference));
}

}  // namespace

std::span<const int> AutoFrequencies() {
  return {Candidates.begin(),
          std::upper_bound(Candidates.begin(), Candidates.end(), HighestTestFrequency)};
}

double ScaledImpedance(char mode, std::complex<double> z, double measuredHertz, double hertz) {
  const double up = hertz / measuredHertz;
  bool rises = z.imag() > 0.0;
  if (mode == 'C') rises = false;
  if (mode == 'L') rises = true;
  // The resistance stays: a capacitor's ESR or a coil's winding does not
  // change with the frequency, to the precision a choice of range needs.
  return std::abs(std::complex<double>{z.real(), z.imag() * (rises ? up : 1.0 / up)});
}

bool IsStandardFrequency(int hertz) {
  return std::find(Standard.begin(), Standard.end(), hertz) != Standard.end();
}

int PreferredFrequency(char mode, std::complex<double> z, double measuredHertz, double reference) {
  int best = Candidates.front();
  double bestDistance = HUGE_VAL;
  int standard = 0;
  double standardDistance = HUGE_VAL;
  for (int hertz : AutoFrequencies()) {
    const double d = Distance(ScaledImpedance(mode, z, measuredHertz, hertz), reference);
    if (d < bestDistance) {
      bestDistance = d;
      best = hertz;
    }
    if (IsStandardFrequency(hertz) && d < standardDistance) {
      standardDistance = d;
      standard = hertz;
    }
  }
  if (standard > 0 && standardDistance <= bestDistance + std::log(2.0)) return standard;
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

std::optional<int> ReadTestFrequency(std::string_view text) {
  const std::optional<int> hertz = WholeHertz(text);
  if (!hertz || *hertz < LowestTestFrequency || *hertz > HighestTestFrequency) return std::nullopt;
  return hertz;
}

std::optional<TFrequencyChoice> ReadFrequencyChoice(std::string_view text) {
  if (text == "auto") return TFrequencyChoice{TFrequencyChoice::fcAuto, AutoStartFrequency};
  if (text == "default") return TFrequencyChoice{};
  const std::optional<int> hertz = ReadTestFrequency(text);
  if (!hertz) return std::nullopt;
  return TFrequencyChoice{TFrequencyChoice::fcFixed, *hertz};
}

std::string FrequencyChoiceRefusal(std::string_view /*text*/) {
  // The top in kilohertz to the hertz: 20 kHz, 43.2 kHz at 96000.
  std::string top = std::to_string(HighestTestFrequency / 1000);
  if (const int rest = HighestTestFrequency % 1000; rest != 0) {
    std::string fraction = std::to_string(1000 + rest).substr(1);
    while (fraction.back() == '0') fraction.pop_back();
    top += "." + fraction;
  }
  return "a whole number of hertz from " + std::to_string(LowestTestFrequency) + " Hz to " + top +
         " kHz, such as 120, 1k or 2.5k, or auto, " + "or default";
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
