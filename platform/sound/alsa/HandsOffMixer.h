#pragma once
// The mixer of a user who sets the levels by hand or leaves them to a sound
// server: the elements a meter looks for, stereo, with values that live only
// here. Start-up finds every line it needs, and nothing it sets or puts back
// reaches a card.

#include <memory>

#include "platform/sound/alsa/MixerElements.h"

std::unique_ptr<TMixerElements> HandsOffMixer();
