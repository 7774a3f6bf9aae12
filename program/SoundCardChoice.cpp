#include "program/SoundCardChoice.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "platform/sound/alsa/AlsaCard.h"
#include "platform/sound/replay/ReplayCard.h"
#include "platform/sound/simulated/SimulatedCard.h"

namespace {

// The simulated divider is built with the resistor the meter reads against,
// unless the user set the card's own on purpose: then the two differ, as a
// mislabelled resistor would.
std::vector<std::string> SimOptionsWithReference(const TCommandLine& options) {
  const bool ownReference = std::ranges::any_of(options.SimOptions, [](const std::string& o) {
    return o.starts_with("reference_resistance=");
  });
  if (ownReference) return options.SimOptions;
  std::array<char, 400> text{};
  const auto written = std::to_chars(text.data(), text.data() + text.size(), options.Reference,
                                     std::chars_format::fixed);
  std::vector<std::string> result{"reference_resistance=" + std::string(text.data(), written.ptr)};
  result.insert(result.end(), options.SimOptions.begin(), options.SimOptions.end());
  return result;
}

}  // namespace

std::unique_ptr<SoundSystem> MakeSoundCard(const TCommandLine& options, std::string& error) {
  if (options.Simulate)
    return MakeSimulatedCard(*options.Simulate, SimOptionsWithReference(options), options.Fast,
                             error);
  if (options.Replay) return MakeReplayCard(*options.Replay, options.Fast, error);
  return MakeAlsaCard(options.Device.value_or("default"), options.Mixer.value_or(""), error);
}

std::string SimulatedCardOptionsHelp() { return SimOptionsHelpText(); }
