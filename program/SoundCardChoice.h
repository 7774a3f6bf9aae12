#pragma once
// The one sound card of a run, as the command line names it.

#include <memory>
#include <string>

#include "commands/CommandLine.h"
#include "platform/sound/SoundCard.h"

// The simulated card for --simulate, the replay card for --replay, otherwise
// the real card on the default device or the one --device names. Null with a
// one-line error when the card refuses what it was given: a component text, a
// sim option, a recording, a device name.
std::unique_ptr<TSoundCard> MakeSoundCard(const TCommandLine& options, std::string& error);

// The simulated card's --sim-option values, one a line, for the help texts.
std::string SimulatedCardOptionsHelp();
