#pragma once
// The real sound card: capture and playback through an alsa-lib PCM device,
// the output volume as an exact software gain on each channel of what the
// sound player plays, and the mixer lines on the simple mixer elements of the
// card behind the device.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/sound/SoundSystem.h"
#include "platform/sound/alsa/AlsaCapture.h"
#include "platform/sound/alsa/AlsaPlayer.h"
#include "platform/sound/alsa/MixerLines.h"

// The card on the PCM device named (default unless --device names another).
// Made also when the device cannot be opened now: the counts of devices are
// then 0 and the program says so in its own words. Null with a one-line error
// only when the name is malformed.
std::unique_ptr<SoundSystem> MakeAlsaCard(std::string_view device, std::string& error);

// What opening the device once for each direction found out.
struct TDeviceProbe {
  bool Playback = false;
  bool Capture = false;
  int Card = -1;  // the card behind the device, -1 when alsa-lib does not say
};
TDeviceProbe ProbeAlsaDevice(const std::string& device);

class TAlsaCard final : public SoundSystem {
 public:
  explicit TAlsaCard(std::string device);
  ~TAlsaCard() override;

  UINT WaveInGetNumDevs() override { return Probe.Capture ? 1 : 0; }
  MMRESULT WaveInOpen(HWAVEIN* handle, UINT deviceId, const WAVEFORMATEX* format,
                      DWORD_PTR callback, DWORD_PTR instance, DWORD flags) override;
  MMRESULT WaveInPrepareHeader(HWAVEIN handle, WAVEHDR* header, UINT size) override;
  MMRESULT WaveInUnprepareHeader(HWAVEIN handle, WAVEHDR* header, UINT size) override;
  MMRESULT WaveInAddBuffer(HWAVEIN handle, WAVEHDR* header, UINT size) override;
  MMRESULT WaveInStart(HWAVEIN handle) override;
  MMRESULT WaveInReset(HWAVEIN handle) override;
  MMRESULT WaveInClose(HWAVEIN handle) override;

  UINT WaveOutGetNumDevs() override { return Probe.Playback ? 1 : 0; }
  MMRESULT WaveOutGetDevCaps(UINT_PTR deviceId, WAVEOUTCAPSA* caps, UINT size) override;
  MMRESULT WaveOutGetVolume(HWAVEOUT device, DWORD* volume) override;
  MMRESULT WaveOutSetVolume(HWAVEOUT device, DWORD volume) override;
  BOOL PlaySound(const char* image, HMODULE module, DWORD flags) override;

  UINT MixerGetNumDevs() override { return Mixer.Present() ? 1 : 0; }
  MMRESULT MixerGetLineInfo(HMIXEROBJ mixer, MIXERLINEA* line, DWORD flags) override;
  MMRESULT MixerGetLineControls(HMIXEROBJ mixer, MIXERLINECONTROLSA* controls,
                                DWORD flags) override;
  MMRESULT MixerGetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details,
                                  DWORD flags) override;
  MMRESULT MixerSetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details,
                                  DWORD flags) override;

 private:
  bool IsOutputDevice(UINT_PTR device) const;

  const std::string Device;
  const TDeviceProbe Probe;
  TLineMixer Mixer;
  TAlsaCapture Capture;
  std::atomic<std::uint32_t> OutputVolume{0xFFFFFFFFu};
  TAlsaPlayer Player;  // after the volume it reads, so it stops first
};
