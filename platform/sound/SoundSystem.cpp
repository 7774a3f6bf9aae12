/*
 * Counts seconds from construction on steady_clock, which changes to the system time do not move.
 */
#include "platform/sound/SoundSystem.h"

SoundSystem::SoundSystem() : Started(std::chrono::steady_clock::now()) {}

double SoundSystem::ElapsedSeconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Started).count();
}
