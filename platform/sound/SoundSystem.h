#pragma once
// What stands behind the sound-card calls of MMSystem.h, one to one. In the
// program it is always the facade over a card (CardSystem.h), so each card
// gives the meter the same result codes and the same MM_WIM_DATA messages, and
// a fault of the card reaches the user in the meter's own words; tests of the
// recorder, the mixer unit and the tone generator put cards of their own here
// to script what those units meet.

#include <chrono>
#include <string>

#include "platform/sound/MMTypes.h"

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
