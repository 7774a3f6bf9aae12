#include "program/SoundCardChoice.h"

#include "platform/sound/alsa/AlsaCard.h"
#include "platform/sound/replay/ReplayCard.h"
#include "platform/sound/simulated/SimulatedCard.h"

// The simulated divider is built with the resistor the meter reads against,
// unless the user set the card's own on purpose: then the two differ, as a
// mislabelled resistor would.
std::unique_ptr<TSoundCard> MakeSoundCard(const TCommandLine& options, std::string& error) {
  if (options.Simulate)
    return MakeSimulatedCard(*options.Simulate, options.SimOptions, options.Fast, error,
                             options.Reference);
  if (options.Replay) return MakeReplayCard(*options.Replay, options.Fast, error);
  return MakeAlsaCard(options.Device.value_or("default"), options.Mixer.value_or(""), error);
}

std::string SimulatedCardOptionsHelp() { return SimOptionsHelpText(); }
