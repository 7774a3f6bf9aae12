#pragma once
// What stands behind the sound-card calls of MMSystem.h. One implementation per
// kind of card; exactly one is active, chosen at program start. The calls of
// MMSystem.h forward to it one to one, so an implementation answers them with
// the results and messages the program was written against.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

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

  // Beyond the calls: what the program's loop and front ends need of any card.

  // Called by the program's loop when it has nothing else to do. A card that
  // keeps virtual time delivers its next buffer here and returns true; a card
  // that runs in real time returns false.
  virtual bool RunIdle() { return false; }

  // The card's own clock: seconds since it was made active. Real time for a
  // real card, virtual time for a card that keeps it.
  virtual double ElapsedSeconds() const;

  // Changes what is wired between the card's terminals. Only a card with a test
  // circuit of its own can; the others say why not in error.
  virtual bool SetTestComponent(std::string_view text, std::string& error);

  // True when the card has nothing more to deliver (a replayed recording that
  // has ended); the program then closes normally.
  virtual bool Finished() const { return false; }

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
// Makes card the active one and returns the previous one.
std::unique_ptr<SoundSystem> SetActiveSoundSystem(std::unique_ptr<SoundSystem> card);
