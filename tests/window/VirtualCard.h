#pragma once
// The simulated card in virtual time for the window's tests. Made in a unit of
// its own: the card's headers and the window's cannot meet in one file.

#include <memory>
#include <string>

#include "platform/sound/SoundSystem.h"

// Null with error set when the component text is wrong.
std::unique_ptr<SoundSystem> MakeVirtualCard(const std::string& component, std::string& error);
