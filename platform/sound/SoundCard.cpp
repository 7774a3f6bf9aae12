/*
 * Keeps both output levels in one atomic word, so a reader on another thread never sees a new left
 * beside an old right.
 */
#include "platform/sound/SoundCard.h"

#include <algorithm>
#include <utility>

TSoundCard::TSoundCard(std::string outputName, unsigned driverVersion)
    : Name(std::move(outputName)), Version(driverVersion), Made(std::chrono::steady_clock::now()) {}

TLevel TSoundCard::Level() const {
  const std::uint32_t packed = PackedLevel.load();
  return {packed & 0xFFFFu, packed >> 16};
}

void TSoundCard::SetLevel(TLevel level) {
  const std::uint32_t left = std::min(level.Left, 65535u);
  const std::uint32_t right = std::min(level.Right, 65535u);
  // Clamped first, so left cannot spill into right's bits: left 1 and right 2 pack to 0x00020001.
  PackedLevel = left | right << 16;
  LevelChanged();
}

double TSoundCard::ElapsedSeconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Made).count();
}
