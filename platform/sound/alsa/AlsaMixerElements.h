#pragma once
// The simple mixer elements of a card through alsa-lib's mixer.

#include <memory>
#include <string>

#include "platform/sound/alsa/MixerElements.h"

// The mixer of the control device ctl ("hw:0", "default"); null when it
// cannot be opened or has no elements.
std::unique_ptr<TMixerElements> OpenAlsaMixer(const std::string& ctl);
