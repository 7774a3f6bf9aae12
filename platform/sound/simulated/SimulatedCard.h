#pragma once
// The simulated card: a sound card wired as the meter expects, with a
// component of the user's choice between the terminals, so the whole program
// runs, calibrates and measures without hardware.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sound/SoundSystem.h"
#include "platform/sound/simulated/CaptureDevice.h"
#include "platform/sound/simulated/CardClock.h"
#include "platform/sound/simulated/ComponentText.h"
#include "platform/sound/simulated/InputSignal.h"
#include "platform/sound/simulated/Mixer.h"
#include "platform/sound/simulated/SimOptions.h"
#include "platform/sound/simulated/SteadyState.h"

// The card for --simulate TEXT with the --sim-option values, in virtual time
// for --fast. Null with a one-line error when the text or an option is wrong.
std::unique_ptr<SoundSystem> MakeSimulatedCard(std::string_view component,
                                               const std::vector<std::string>& simOptions,
                                               bool virtualTime, std::string& error);

class TSimulatedCard final : public SoundSystem {
 public:
  TSimulatedCard(const TSimOptions& options, TTestPart component, bool virtualTime);
  ~TSimulatedCard() override;

  UINT WaveInGetNumDevs() override;
  MMRESULT WaveInOpen(HWAVEIN* handle, UINT deviceId, const WAVEFORMATEX* format,
                      DWORD_PTR callback, DWORD_PTR instance, DWORD flags) override;
  MMRESULT WaveInPrepareHeader(HWAVEIN handle, WAVEHDR* header, UINT size) override;
  MMRESULT WaveInUnprepareHeader(HWAVEIN handle, WAVEHDR* header, UINT size) override;
  MMRESULT WaveInAddBuffer(HWAVEIN handle, WAVEHDR* header, UINT size) override;
  MMRESULT WaveInStart(HWAVEIN handle) override;
  MMRESULT WaveInReset(HWAVEIN handle) override;
  MMRESULT WaveInClose(HWAVEIN handle) override;

  UINT WaveOutGetNumDevs() override;
  MMRESULT WaveOutGetDevCaps(UINT_PTR deviceId, WAVEOUTCAPSA* caps, UINT size) override;
  MMRESULT WaveOutGetVolume(HWAVEOUT device, DWORD* volume) override;
  MMRESULT WaveOutSetVolume(HWAVEOUT device, DWORD volume) override;
  BOOL PlaySound(const char* image, HMODULE module, DWORD flags) override;

  UINT MixerGetNumDevs() override;
  MMRESULT MixerGetLineInfo(HMIXEROBJ mixer, MIXERLINEA* line, DWORD flags) override;
  MMRESULT MixerGetLineControls(HMIXEROBJ mixer, MIXERLINECONTROLSA* controls,
                                DWORD flags) override;
  MMRESULT MixerGetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details,
                                  DWORD flags) override;
  MMRESULT MixerSetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details,
                                  DWORD flags) override;

  bool RunIdle() override;
  double ElapsedSeconds() const override;
  bool SetTestComponent(std::string_view text, std::string& error) override;

  // The inputs before noise and rounding, for checking the exact response.
  void RenderClean(std::int64_t first, double* left, double* right, std::size_t count) {
    Signal.RenderClean(first, left, right, count);
  }

 private:
  bool HasCapture() const { return Options.Card && Options.Capture; }
  bool IsOutputDevice(UINT_PTR device) const;
  // The inputs follow the current output and volumes from now on (plus the
  // card's latency for what the output does).
  void Reschedule(bool restart, bool throughOutput);

  TSimOptions Options;
  TTestPart Component;
  TCardClock Clock;
  TInputSignal Signal;
  TSimMixer Mixer;
  TCaptureDevice Capture;
  std::shared_ptr<const TImageSpectrum> Playing;
  std::shared_ptr<const TResponseTable> Response;
  DWORD OutputVolume = 0xFFFFFFFFu;
};
