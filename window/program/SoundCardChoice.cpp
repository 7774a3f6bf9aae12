/*
 * Picks one sound system from the options: simulation wins over replay, and without either the
 * ALSA card is used, on device "default" unless one is named.
 */
#include "SoundCardChoice.h"

#include "platform/sound/alsa/AlsaCard.h"
#include "platform/sound/replay/ReplayCard.h"
#include "platform/sound/simulated/SimulatedCard.h"

std::unique_ptr<SoundSystem> MakeSoundCard(const TCommandLine& options, std::string& error) {
  if (options.Simulate)
    return MakeSimulatedCard(*options.Simulate, options.SimOptions, options.Fast, error);
  if (options.Replay) return MakeReplayCard(*options.Replay, options.Fast, error);
  return MakeAlsaCard(options.Device.value_or("default"), options.Mixer.value_or(""), error);
}
