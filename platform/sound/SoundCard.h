#pragma once
// A card made of parts: a wave input, one output device whose volume word the
// card keeps, and mixer 0. The calls are answered the same way on every such
// card: the wave-input and mixer calls go to the card's parts, the output's
// calls are answered here. What plays the sound, and what a change of volume
// or of the mixer does, is the card's own.

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/sound/MixerModel.h"
#include "platform/sound/SoundSystem.h"
#include "platform/sound/WaveInQueue.h"

class TSoundCard : public SoundSystem {
 public:
  UINT WaveInGetNumDevs() override { return HasWaveIn() ? 1 : 0; }
  MMRESULT WaveInOpen(HWAVEIN* handle, UINT deviceId, const WAVEFORMATEX* format,
                      DWORD_PTR callback, DWORD_PTR instance, DWORD flags) override;
  MMRESULT WaveInPrepareHeader(HWAVEIN handle, WAVEHDR* header, UINT size) override;
  MMRESULT WaveInUnprepareHeader(HWAVEIN handle, WAVEHDR* header, UINT size) override;
  MMRESULT WaveInAddBuffer(HWAVEIN handle, WAVEHDR* header, UINT size) override;
  MMRESULT WaveInStart(HWAVEIN handle) override;
  MMRESULT WaveInReset(HWAVEIN handle) override;
  MMRESULT WaveInClose(HWAVEIN handle) override;

  UINT WaveOutGetNumDevs() override { return HasWaveOut() ? 1 : 0; }
  MMRESULT WaveOutGetDevCaps(UINT_PTR deviceId, WAVEOUTCAPSA* caps, UINT size) override;
  MMRESULT WaveOutGetVolume(HWAVEOUT device, DWORD* volume) override;
  MMRESULT WaveOutSetVolume(HWAVEOUT device, DWORD volume) override;

  UINT MixerGetNumDevs() override { return MixerDevice().Present() ? 1 : 0; }
  MMRESULT MixerGetLineInfo(HMIXEROBJ mixer, MIXERLINEA* line, DWORD flags) override;
  MMRESULT MixerGetLineControls(HMIXEROBJ mixer, MIXERLINECONTROLSA* controls,
                                DWORD flags) override;
  MMRESULT MixerGetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details,
                                  DWORD flags) override;
  MMRESULT MixerSetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details,
                                  DWORD flags) override;

 protected:
  // outputName and driverVersion are what the output's capabilities give.
  TSoundCard(std::string outputName, DWORD driverVersion);

  virtual TWaveInQueue& WaveInDevice() = 0;
  virtual TMixerModel& MixerDevice() = 0;
  virtual bool HasWaveIn() const { return true; }
  virtual bool HasWaveOut() const { return true; }
  // After a successful change of the output volume or of a mixer setting.
  virtual void OutputVolumeChanged() {}
  virtual void MixerChanged() {}

  // Low 16 bits left, high 16 bits right. Atomic, as a card's player thread
  // may read it while it plays.
  std::atomic<std::uint32_t> OutputVolume{0xFFFFFFFFu};

 private:
  bool IsOutputDevice(UINT_PTR device) const;

  const std::string OutputName;
  const DWORD DriverVersion;
};
