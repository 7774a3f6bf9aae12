#include "platform/sound/SoundSystem.h"

#include "platform/sound/NoSoundSystem.h"
#include "platform/sound/TestCircuit.h"

SoundSystem::SoundSystem() : Started(std::chrono::steady_clock::now()) {}

double SoundSystem::ElapsedSeconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Started).count();
}

bool TTestCircuitControls::SetTestComponent(std::string_view, std::string& error) {
  error = "this sound card has no simulated test circuit";
  return false;
}

MMRESULT NoSoundSystem::WaveInOpen(HWAVEIN* handle, UINT, const WAVEFORMATEX*, DWORD_PTR, DWORD_PTR,
                                   DWORD) {
  if (handle != nullptr) *handle = 0;
  return MMSYSERR_BADDEVICEID;
}

namespace {

// The controls of a card that has none.
class TNoTestCircuit final : public TTestCircuitControls {
 public:
  bool RunIdle() override { return false; }
};

struct TActiveCard {
  std::unique_ptr<SoundSystem> Card = std::make_unique<NoSoundSystem>();
  TTestCircuitControls* Controls = nullptr;  // part of Card, or null
};

TActiveCard& Active() {
  static TActiveCard active;
  return active;
}

}  // namespace

SoundSystem& ActiveSoundSystem() { return *Active().Card; }

TTestCircuitControls& ActiveTestCircuit() {
  static TNoTestCircuit none;
  TTestCircuitControls* controls = Active().Controls;
  return controls != nullptr ? *controls : none;
}

std::unique_ptr<SoundSystem> SetActiveSoundSystem(std::unique_ptr<SoundSystem> card) {
  if (!card) card = std::make_unique<NoSoundSystem>();
  TActiveCard& active = Active();
  auto previous = std::move(active.Card);
  active.Controls = dynamic_cast<TTestCircuitControls*>(card.get());
  active.Card = std::move(card);
  return previous;
}
