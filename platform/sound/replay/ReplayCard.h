#pragma once
// The replay card: the line input comes from a recording, once through; what
// the program plays goes nowhere. It offers the mixer of an ordinary card so
// the program starts as on the card the recording was made with.

#include <memory>
#include <string>

#include "platform/sound/SoundSystem.h"
#include "platform/sound/replay/RecordingFile.h"
#include "platform/sound/simulated/CaptureDevice.h"
#include "platform/sound/simulated/CardClock.h"
#include "platform/sound/simulated/Mixer.h"

// The card for --replay FILE, in virtual time for --fast. Null with a one-line
// error when the file cannot be read or is not 44100 Hz stereo 16-bit PCM.
std::unique_ptr<SoundSystem> MakeReplayCard(const std::string& path, bool virtualTime,
                                            std::string& error);

class TReplayCard final : public SoundSystem {
 public:
  TReplayCard(std::unique_ptr<TRecordingFile> recording, bool virtualTime);
  ~TReplayCard() override;

  UINT WaveInGetNumDevs() override { return 1; }
  MMRESULT WaveInOpen(HWAVEIN* handle, UINT deviceId, const WAVEFORMATEX* format,
                      DWORD_PTR callback, DWORD_PTR instance, DWORD flags) override;
  MMRESULT WaveInPrepareHeader(HWAVEIN handle, WAVEHDR* header, UINT size) override;
  MMRESULT WaveInUnprepareHeader(HWAVEIN handle, WAVEHDR* header, UINT size) override;
  MMRESULT WaveInAddBuffer(HWAVEIN handle, WAVEHDR* header, UINT size) override;
  MMRESULT WaveInStart(HWAVEIN handle) override;
  MMRESULT WaveInReset(HWAVEIN handle) override;
  MMRESULT WaveInClose(HWAVEIN handle) override;

  UINT WaveOutGetNumDevs() override { return 1; }
  MMRESULT WaveOutGetDevCaps(UINT_PTR deviceId, WAVEOUTCAPSA* caps, UINT size) override;
  MMRESULT WaveOutGetVolume(HWAVEOUT device, DWORD* volume) override;
  MMRESULT WaveOutSetVolume(HWAVEOUT device, DWORD volume) override;
  BOOL PlaySound(const char* image, HMODULE module, DWORD flags) override;

  UINT MixerGetNumDevs() override { return 1; }
  MMRESULT MixerGetLineInfo(HMIXEROBJ mixer, MIXERLINEA* line, DWORD flags) override;
  MMRESULT MixerGetLineControls(HMIXEROBJ mixer, MIXERLINECONTROLSA* controls,
                                DWORD flags) override;
  MMRESULT MixerGetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details,
                                  DWORD flags) override;
  MMRESULT MixerSetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details,
                                  DWORD flags) override;

  bool RunIdle() override;
  double ElapsedSeconds() const override { return Clock.Seconds(); }
  bool Finished() const override;

 private:
  std::unique_ptr<TRecordingFile> Recording;
  TCardClock Clock;
  TSimMixer Mixer;
  TCaptureDevice Capture;
  DWORD OutputVolume = 0xFFFFFFFFu;
};
