#include "platform/sound/SoundSystem.h"

#include "platform/sound/NoSoundSystem.h"

SoundSystem::SoundSystem() : Started(std::chrono::steady_clock::now()) {}

double SoundSystem::ElapsedSeconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Started).count();
}

bool SoundSystem::SetTestComponent(std::string_view, std::string& error) {
  error = "this sound card has no simulated test circuit";
  return false;
}

MMRESULT NoSoundSystem::WaveInOpen(HWAVEIN* handle, UINT, const WAVEFORMATEX*, DWORD_PTR, DWORD_PTR,
                                   DWORD) {
  if (handle != nullptr) *handle = 0;
  return MMSYSERR_BADDEVICEID;
}

namespace {
std::unique_ptr<SoundSystem>& ActiveSlot() {
  static std::unique_ptr<SoundSystem> active = std::make_unique<NoSoundSystem>();
  return active;
}
}  // namespace

SoundSystem& ActiveSoundSystem() { return *ActiveSlot(); }

std::unique_ptr<SoundSystem> SetActiveSoundSystem(std::unique_ptr<SoundSystem> card) {
  if (!card) card = std::make_unique<NoSoundSystem>();
  auto previous = std::move(ActiveSlot());
  ActiveSlot() = std::move(card);
  return previous;
}
