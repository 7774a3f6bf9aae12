/*
 * Answers the sound calls with fixed results and keeps no state of its own. Device counts are 0,
 * calls on a capture handle give MMSYSERR_INVALHANDLE, and the output and mixer calls that return
 * an MMRESULT give MMSYSERR_BADDEVICEID.
 */
#pragma once
// A machine without a sound card: no device of any kind, every request refused
// the way a missing device refuses it.

#include "platform/sound/SoundSystem.h"

class NoSoundSystem final : public SoundSystem {
 public:
  UINT WaveInGetNumDevs() override { return 0; }
  MMRESULT WaveInOpen(HWAVEIN* handle, UINT, const WAVEFORMATEX*, DWORD_PTR, DWORD_PTR,
                      DWORD) override;
  MMRESULT WaveInPrepareHeader(HWAVEIN, WAVEHDR*, UINT) override { return MMSYSERR_INVALHANDLE; }
  MMRESULT WaveInUnprepareHeader(HWAVEIN, WAVEHDR*, UINT) override { return MMSYSERR_INVALHANDLE; }
  MMRESULT WaveInAddBuffer(HWAVEIN, WAVEHDR*, UINT) override { return MMSYSERR_INVALHANDLE; }
  MMRESULT WaveInStart(HWAVEIN) override { return MMSYSERR_INVALHANDLE; }
  MMRESULT WaveInReset(HWAVEIN) override { return MMSYSERR_INVALHANDLE; }
  MMRESULT WaveInClose(HWAVEIN) override { return MMSYSERR_INVALHANDLE; }

  UINT WaveOutGetNumDevs() override { return 0; }
  MMRESULT WaveOutGetDevCaps(UINT_PTR, WAVEOUTCAPSA*, UINT) override {
    // The caller's struct is left unwritten, so its contents mean nothing after this result.
    return MMSYSERR_BADDEVICEID;
  }
  MMRESULT WaveOutGetVolume(HWAVEOUT, DWORD*) override { return MMSYSERR_BADDEVICEID; }
  MMRESULT WaveOutSetVolume(HWAVEOUT, DWORD) override { return MMSYSERR_BADDEVICEID; }
  // 0 is FALSE, and it is also the answer to a null image, which asks for a stop.
  BOOL PlaySound(const char*, HMODULE, DWORD) override { return 0; }

  UINT MixerGetNumDevs() override { return 0; }
  // The same code TMixerCalls gives when the model's mixer is not present, so callers see one
  // result for both.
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
};
