#pragma once
// What stands behind the sound-card calls of MMSystem.h: what every card does.
// One implementation per kind of card; exactly one is active, chosen at program
// start. The calls of MMSystem.h forward to it one to one, so each card gives
// the meter the same result codes and the same MM_WIM_DATA messages, and a
// fault of the card reaches the user in the meter's own words.

#include <chrono>
#include <memory>
#include <string>

#include "platform/sound/MMSystem.h"

class SoundSystem {
 public:
  virtual ~SoundSystem() = default;

  virtual UINT WaveInGetNumDevs() = 0;
  virtual MMRESULT WaveInOpen(HWAVEIN* handle, UINT deviceId, const WAVEFORMATEX* format,
                              DWORD_PTR callback, DWORD_PTR instance, DWORD flags) = 0;
  virtual MMRESULT WaveInPrepareHeader(HWAVEIN handle, WAVEHDR* header, UINT size) = 0;
  virtual MMRESULT WaveInUnprepareHeader(HWAVEIN handle, WAVEHDR* header, UINT size) = 0;
  virtual MMRESULT WaveInAddBuffer(HWAVEIN handle, WAVEHDR* header, UINT size) = 0;
  virtual MMRESULT WaveInStart(HWAVEIN handle) = 0;
  virtual MMRESULT WaveInReset(HWAVEIN handle) = 0;
  virtual MMRESULT WaveInClose(HWAVEIN handle) = 0;

  virtual UINT WaveOutGetNumDevs() = 0;
  virtual MMRESULT WaveOutGetDevCaps(UINT_PTR deviceId, WAVEOUTCAPSA* caps, UINT size) = 0;
  virtual MMRESULT WaveOutGetVolume(HWAVEOUT device, DWORD* volume) = 0;
  virtual MMRESULT WaveOutSetVolume(HWAVEOUT device, DWORD volume) = 0;
  // image is a whole RIFF/WAVE image in memory (SND_MEMORY), or null to stop.
  virtual BOOL PlaySound(const char* image, HMODULE module, DWORD flags) = 0;

  virtual UINT MixerGetNumDevs() = 0;
  virtual MMRESULT MixerGetLineInfo(HMIXEROBJ mixer, MIXERLINEA* line, DWORD flags) = 0;
  virtual MMRESULT MixerGetLineControls(HMIXEROBJ mixer, MIXERLINECONTROLSA* controls,
                                        DWORD flags) = 0;
  virtual MMRESULT MixerGetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details,
                                          DWORD flags) = 0;
  virtual MMRESULT MixerSetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details,
                                          DWORD flags) = 0;

  // Beyond the calls, what the program's front ends need of every card: the
  // card's own clock, in seconds since it was made active. Real time for a
  // real card, virtual time for a card that keeps it.
  virtual double ElapsedSeconds() const;

  // Why the sound the program last asked for does not play: the card refused
  // it (a device that cannot be opened, an image it cannot read) or it stopped
  // by itself (a device error while it played). Empty while it plays as asked,
  // after a stop the program asked for, and before any sound. A card's player
  // may find the fault on a thread of its own; this is asked on the window's.
  virtual std::string PlaybackFault() const { return {}; }

 protected:
  SoundSystem();

 private:
  std::chrono::steady_clock::time_point Started;
};

// The active card; the `none` card until another is chosen.
SoundSystem& ActiveSoundSystem();
// Makes card the active one and returns the previous one. A card that has
// test-circuit controls (TestCircuit.h) is asked for them here, and they are
// the active ones while it is.
std::unique_ptr<SoundSystem> SetActiveSoundSystem(std::unique_ptr<SoundSystem> card);
