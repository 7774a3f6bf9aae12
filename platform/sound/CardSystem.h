#pragma once
// The one facade between the sound-card calls (MMSystem.h), in the terms the
// recorder, the mixer unit and the tone generator are written in, and a card
// in its own terms (SoundCard.h). A card has one wave input, one output and
// mixer 0; the output answers to its number and to the mapper.
//
// It also lends the card's test-circuit controls (TestCircuit.h), or, for a
// card without any, controls that step nothing, never finish and have no
// circuit.

#include <memory>
#include <string>
#include <string_view>

#include "platform/sound/MixerCalls.h"
#include "platform/sound/SoundCard.h"
#include "platform/sound/SoundSystem.h"
#include "platform/sound/TestCircuit.h"
#include "platform/sound/WaveInCalls.h"

class TCardSystem final : public SoundSystem, public TTestCircuitControls {
 public:
  // Null stands for no card (TNoCard).
  explicit TCardSystem(std::unique_ptr<TSoundCard> card);
  ~TCardSystem() override;

  TSoundCard& Card() { return *Owned; }

  UINT WaveInGetNumDevs() override { return Owned->HasCapture() ? 1 : 0; }
  MMRESULT WaveInOpen(HWAVEIN* handle, UINT deviceId, const WAVEFORMATEX* format,
                      DWORD_PTR callback, DWORD_PTR instance, DWORD flags) override;
  MMRESULT WaveInPrepareHeader(HWAVEIN handle, WAVEHDR* header, UINT size) override;
  MMRESULT WaveInUnprepareHeader(HWAVEIN handle, WAVEHDR* header, UINT size) override;
  MMRESULT WaveInAddBuffer(HWAVEIN handle, WAVEHDR* header, UINT size) override;
  MMRESULT WaveInStart(HWAVEIN handle) override;
  MMRESULT WaveInReset(HWAVEIN handle) override;
  MMRESULT WaveInClose(HWAVEIN handle) override;

  UINT WaveOutGetNumDevs() override { return Owned->HasPlayback() ? 1 : 0; }
  MMRESULT WaveOutGetDevCaps(UINT_PTR deviceId, WAVEOUTCAPSA* caps, UINT size) override;
  MMRESULT WaveOutGetVolume(HWAVEOUT device, DWORD* volume) override;
  MMRESULT WaveOutSetVolume(HWAVEOUT device, DWORD volume) override;
  BOOL PlaySound(const char* image, HMODULE module, DWORD flags) override;

  UINT MixerGetNumDevs() override { return Owned->Mixer().Present() ? 1 : 0; }
  MMRESULT MixerGetLineInfo(HMIXEROBJ mixer, MIXERLINEA* line, DWORD flags) override;
  MMRESULT MixerGetLineControls(HMIXEROBJ mixer, MIXERLINECONTROLSA* controls,
                                DWORD flags) override;
  MMRESULT MixerGetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details,
                                  DWORD flags) override;
  MMRESULT MixerSetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details,
                                  DWORD flags) override;

  double ElapsedSeconds() const override { return Owned->ElapsedSeconds(); }
  std::string PlaybackFault() const override { return Owned->PlaybackFault(); }

  bool RunIdle() override;
  bool Finished() const override;
  bool SetTestComponent(std::string_view text, std::string& error) override;

 private:
  bool IsOutputDevice(UINT_PTR device) const;

  const std::unique_ptr<TSoundCard> Owned;
  TTestCircuitControls* const Controls;  // the card's own, or null
  TWaveInCalls WaveIn;
  TMixerCalls MixerCalls;
};

// The active sound system; the facade over no card until another is chosen.
SoundSystem& ActiveSoundSystem();
// Makes system the active one and returns the previous one; null stands for
// no card. The system's test-circuit controls, when it has any, are the
// active ones while it is.
std::unique_ptr<SoundSystem> SetActiveSoundSystem(std::unique_ptr<SoundSystem> system);
// Makes the card the active one, behind the facade.
std::unique_ptr<SoundSystem> SetActiveCard(std::unique_ptr<TSoundCard> card);
