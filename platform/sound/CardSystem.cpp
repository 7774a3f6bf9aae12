/*
 * Passes the sound calls on to one card and keeps the system that is active for the whole program.
 * Wave input and mixer calls go through the WaveIn and MixerCalls adapters, while output calls are
 * translated here into the card's own terms. TActive holds the active system beside a pointer to
 * its test-circuit controls; SetActiveSoundSystem replaces the two together, so that they belong
 * to the same system.
 */
#include "platform/sound/CardSystem.h"

#include <algorithm>
#include <cstring>

#include "platform/sound/NoCard.h"

// Owned is declared first and so initialised first; the other members are taken from the card it
// holds, not from the parameter, which is null or already moved from by then. Controls stays null
// when the card does not implement the test-circuit interface.
TCardSystem::TCardSystem(std::unique_ptr<TSoundCard> card)
    : Owned(card ? std::move(card) : std::make_unique<TNoCard>()),
      Controls(dynamic_cast<TTestCircuitControls*>(Owned.get())),
      WaveIn(Owned->Capture()),
      MixerCalls(Owned->Mixer()) {}

// The card goes after the calls its blocks come back through: its thread
// stops first, and what it still holds is lost with it, as with a card
// unplugged.
TCardSystem::~TCardSystem() { Owned->Capture().Detach(); }

MMRESULT TCardSystem::WaveInOpen(HWAVEIN* handle, UINT deviceId, const WAVEFORMATEX* format,
                                 DWORD_PTR callback, DWORD_PTR, DWORD flags) {
  if (!Owned->HasCapture()) {
    // Zero is never a valid handle, so a caller that overlooks the result is not left with a stale
    // one.
    if (handle != nullptr) *handle = 0;
    return MMSYSERR_BADDEVICEID;
  }
  return WaveIn.Open(handle, deviceId, format, callback, flags);
}
MMRESULT TCardSystem::WaveInPrepareHeader(HWAVEIN handle, WAVEHDR* header, UINT size) {
  return WaveIn.Prepare(handle, header, size);
}
MMRESULT TCardSystem::WaveInUnprepareHeader(HWAVEIN handle, WAVEHDR* header, UINT size) {
  return WaveIn.Unprepare(handle, header, size);
}
MMRESULT TCardSystem::WaveInAddBuffer(HWAVEIN handle, WAVEHDR* header, UINT size) {
  return WaveIn.AddBuffer(handle, header, size);
}
MMRESULT TCardSystem::WaveInStart(HWAVEIN handle) { return WaveIn.Start(handle); }
MMRESULT TCardSystem::WaveInReset(HWAVEIN handle) { return WaveIn.Reset(handle); }
MMRESULT TCardSystem::WaveInClose(HWAVEIN handle) { return WaveIn.Close(handle); }

bool TCardSystem::IsOutputDevice(UINT_PTR device) const {
  return Owned->HasPlayback() && (device == 0 || device == WAVE_MAPPER);
}

MMRESULT TCardSystem::WaveOutGetDevCaps(UINT_PTR deviceId, WAVEOUTCAPSA* caps, UINT size) {
  if (!IsOutputDevice(deviceId)) return MMSYSERR_BADDEVICEID;
  if (caps == nullptr || size < sizeof(WAVEOUTCAPSA)) return MMSYSERR_INVALPARAM;
  *caps = WAVEOUTCAPSA{};
  caps->vDriverVersion = Owned->DriverVersion();
  const std::string& name = Owned->OutputName();
  // Copies at most 31 bytes; the structure was zeroed above, so the last byte ends the string. A
  // name of 40 characters is cut to its first 31.
  std::memcpy(caps->szPname, name.data(), std::min(name.size(), sizeof caps->szPname - 1));
  caps->wChannels = 2;
  caps->dwSupport = WAVECAPS_VOLUME | WAVECAPS_LRVOLUME;
  return MMSYSERR_NOERROR;
}

MMRESULT TCardSystem::WaveOutGetVolume(HWAVEOUT device, DWORD* volume) {
  if (!IsOutputDevice(device)) return MMSYSERR_BADDEVICEID;
  if (volume == nullptr) return MMSYSERR_INVALPARAM;
  // Packed with left in the low 16 bits and right in the high 16: left 0x8000 and right 0xFFFF
  // give 0xFFFF8000. A left level above 65535 would spill into the right half.
  const TLevel level = Owned->Level();
  *volume = level.Left | level.Right << 16;
  return MMSYSERR_NOERROR;
}

MMRESULT TCardSystem::WaveOutSetVolume(HWAVEOUT device, DWORD volume) {
  if (!IsOutputDevice(device)) return MMSYSERR_BADDEVICEID;
  // The reverse of the packing in WaveOutGetVolume: 0xFFFF8000 splits into left 0x8000 and right
  // 0xFFFF.
  Owned->SetLevel({volume & 0xFFFFu, volume >> 16});
  return MMSYSERR_NOERROR;
}

BOOL TCardSystem::PlaySound(const char* image, HMODULE, DWORD flags) {
  // SND_SYNC is 0 and cannot be tested for, so waiting is the absence of SND_ASYNC. Flags of
  // 0x000D (async, memory, loop) give an image in memory that loops without holding up the caller.
  const TSoundRequest sound{.Image = reinterpret_cast<const unsigned char*>(image),
                            .InMemory = (flags & SND_MEMORY) != 0,
                            .Wait = (flags & SND_ASYNC) == 0,
                            .Loop = (flags & SND_LOOP) != 0};
  return Owned->Play(sound) ? 1 : 0;
}

MMRESULT TCardSystem::MixerGetLineInfo(HMIXEROBJ mixer, MIXERLINEA* line, DWORD flags) {
  return MixerCalls.GetLineInfo(mixer, line, flags);
}
MMRESULT TCardSystem::MixerGetLineControls(HMIXEROBJ mixer, MIXERLINECONTROLSA* controls,
                                           DWORD flags) {
  return MixerCalls.GetLineControls(mixer, controls, flags);
}
MMRESULT TCardSystem::MixerGetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details,
                                             DWORD flags) {
  return MixerCalls.GetControlDetails(mixer, details, flags);
}
MMRESULT TCardSystem::MixerSetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details,
                                             DWORD flags) {
  const MMRESULT result = MixerCalls.SetControlDetails(mixer, details, flags);
  // The card hears of a change only once it has been accepted; a refused call leaves it
  // undisturbed.
  if (result == MMSYSERR_NOERROR) Owned->MixerChanged();
  return result;
}

bool TCardSystem::RunIdle() { return Controls != nullptr && Controls->RunIdle(); }
bool TCardSystem::Finished() const { return Controls != nullptr && Controls->Finished(); }
bool TCardSystem::SetTestComponent(std::string_view text, std::string& error) {
  if (Controls != nullptr) return Controls->SetTestComponent(text, error);
  // Named with its class so that the base's own version runs; an unqualified call would dispatch
  // back to this method without end.
  return TTestCircuitControls::SetTestComponent(text, error);
}

namespace {

struct TActive {
  std::unique_ptr<SoundSystem> System = std::make_unique<TCardSystem>(nullptr);
  TTestCircuitControls* Controls = nullptr;  // part of System, or null
};

// Built on the first call, so it is ready even for code that runs during static initialisation.
TActive& Active() {
  static TActive active;
  return active;
}

// The controls of a card that has none.
class TNoTestCircuit final : public TTestCircuitControls {
 public:
  bool RunIdle() override { return false; }
};

}  // namespace

SoundSystem& ActiveSoundSystem() { return *Active().System; }

TTestCircuitControls& ActiveTestCircuit() {
  static TNoTestCircuit none;
  TTestCircuitControls* controls = Active().Controls;
  return controls != nullptr ? *controls : none;
}

std::unique_ptr<SoundSystem> SetActiveSoundSystem(std::unique_ptr<SoundSystem> system) {
  if (!system) system = std::make_unique<TCardSystem>(nullptr);
  TActive& active = Active();
  auto previous = std::move(active.System);
  // Read before the move below leaves system null. The previous system goes back to the caller, so
  // if the caller drops it, its destructor runs after the new one is in place.
  active.Controls = dynamic_cast<TTestCircuitControls*>(system.get());
  active.System = std::move(system);
  return previous;
}

// A null card still gives a working system, as the TCardSystem constructor puts a TNoCard in its
// place.
std::unique_ptr<SoundSystem> SetActiveCard(std::unique_ptr<TSoundCard> card) {
  return SetActiveSoundSystem(std::make_unique<TCardSystem>(std::move(card)));
}
