#pragma once
// A sound card for the tone generator's tests: the output volume it holds,
// every volume word and every PlaySoundA call in order. Made active for the
// life of the object; the previous card comes back afterwards.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/sound/CardSystem.h"

struct TPlayCall {
  const char* Sound = nullptr;
  DWORD Flags = 0;
};

class TFakeSoundSystem final : public SoundSystem {
 public:
  // What the card says about itself.
  DWORD Volume = 0x12345678;
  bool VolumeReadable = true;
  bool SeparateLeftRight = true;

  std::vector<DWORD> VolumeWords;  // every waveOutSetVolume
  std::vector<TPlayCall> Plays;    // every PlaySoundA
  int VolumeReads = 0;

  UINT WaveInGetNumDevs() override { return 0; }
  MMRESULT WaveInOpen(HWAVEIN*, UINT, const WAVEFORMATEX*, DWORD_PTR, DWORD_PTR, DWORD) override {
    return MMSYSERR_BADDEVICEID;
  }
  MMRESULT WaveInPrepareHeader(HWAVEIN, WAVEHDR*, UINT) override { return MMSYSERR_INVALHANDLE; }
  MMRESULT WaveInUnprepareHeader(HWAVEIN, WAVEHDR*, UINT) override { return MMSYSERR_INVALHANDLE; }
  MMRESULT WaveInAddBuffer(HWAVEIN, WAVEHDR*, UINT) override { return MMSYSERR_INVALHANDLE; }
  MMRESULT WaveInStart(HWAVEIN) override { return MMSYSERR_INVALHANDLE; }
  MMRESULT WaveInReset(HWAVEIN) override { return MMSYSERR_INVALHANDLE; }
  MMRESULT WaveInClose(HWAVEIN) override { return MMSYSERR_INVALHANDLE; }

  UINT WaveOutGetNumDevs() override { return 1; }
  MMRESULT WaveOutGetDevCaps(UINT_PTR, WAVEOUTCAPSA* caps, UINT) override {
    caps->dwSupport = WAVECAPS_VOLUME | (SeparateLeftRight ? WAVECAPS_LRVOLUME : 0);
    return MMSYSERR_NOERROR;
  }
  MMRESULT WaveOutGetVolume(HWAVEOUT, DWORD* volume) override {
    ++VolumeReads;
    if (!VolumeReadable) return MMSYSERR_NOTSUPPORTED;
    *volume = Volume;
    return MMSYSERR_NOERROR;
  }
  MMRESULT WaveOutSetVolume(HWAVEOUT, DWORD volume) override {
    VolumeWords.push_back(volume);
    Volume = volume;
    return MMSYSERR_NOERROR;
  }
  BOOL PlaySound(const char* sound, HMODULE, DWORD flags) override {
    Plays.push_back({sound, flags});
    return 1;
  }

  UINT MixerGetNumDevs() override { return 0; }
  MMRESULT MixerGetLineInfo(HMIXEROBJ, MIXERLINEA*, DWORD) override { return MMSYSERR_BADDEVICEID; }
  MMRESULT MixerGetLineControls(HMIXEROBJ, MIXERLINECONTROLSA*, DWORD) override {
    return MMSYSERR_BADDEVICEID;
  }
  MMRESULT MixerGetControlDetails(HMIXEROBJ, MIXERCONTROLDETAILS*, DWORD) override {
    return MMSYSERR_BADDEVICEID;
  }
  MMRESULT MixerSetControlDetails(HMIXEROBJ, MIXERCONTROLDETAILS*, DWORD) override {
    return MMSYSERR_BADDEVICEID;
  }

  // The sounds started, leaving out the stops.
  std::vector<TPlayCall> Started() const {
    std::vector<TPlayCall> started;
    for (const TPlayCall& call : Plays)
      if (call.Sound != nullptr) started.push_back(call);
    return started;
  }
};

// Puts a fresh fake card in place for one test.
class TFakeCard {
 public:
  TFakeCard() {
    auto card = std::make_unique<TFakeSoundSystem>();
    Card = card.get();
    Previous = SetActiveSoundSystem(std::move(card));
  }
  ~TFakeCard() { SetActiveSoundSystem(std::move(Previous)); }
  TFakeCard(const TFakeCard&) = delete;
  TFakeCard& operator=(const TFakeCard&) = delete;

  TFakeSoundSystem* operator->() const { return Card; }
  TFakeSoundSystem& operator*() const { return *Card; }

 private:
  TFakeSoundSystem* Card = nullptr;
  std::unique_ptr<SoundSystem> Previous;
};
