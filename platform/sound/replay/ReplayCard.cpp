#include "platform/sound/replay/ReplayCard.h"

#include <cstring>

std::unique_ptr<SoundSystem> MakeReplayCard(const std::string& path, bool virtualTime,
                                            std::string& error) {
  auto recording = TRecordingFile::Open(path, error);
  if (!recording) return nullptr;
  return std::make_unique<TReplayCard>(std::move(recording), virtualTime);
}

TReplayCard::TReplayCard(std::unique_ptr<TRecordingFile> recording, bool virtualTime)
    : Recording(std::move(recording)),
      Clock(virtualTime),
      Mixer(TSimOptions{}),
      Capture(*Recording, Clock) {}

// The capture device ends first, and with it its thread, before the recording.
TReplayCard::~TReplayCard() = default;

MMRESULT TReplayCard::WaveInOpen(HWAVEIN* handle, UINT deviceId, const WAVEFORMATEX* format,
                                 DWORD_PTR callback, DWORD_PTR, DWORD flags) {
  return Capture.Open(handle, deviceId, format, callback, flags);
}
MMRESULT TReplayCard::WaveInPrepareHeader(HWAVEIN handle, WAVEHDR* header, UINT size) {
  return Capture.Prepare(handle, header, size);
}
MMRESULT TReplayCard::WaveInUnprepareHeader(HWAVEIN handle, WAVEHDR* header, UINT size) {
  return Capture.Unprepare(handle, header, size);
}
MMRESULT TReplayCard::WaveInAddBuffer(HWAVEIN handle, WAVEHDR* header, UINT size) {
  return Capture.AddBuffer(handle, header, size);
}
MMRESULT TReplayCard::WaveInStart(HWAVEIN handle) { return Capture.Start(handle); }
MMRESULT TReplayCard::WaveInReset(HWAVEIN handle) { return Capture.Reset(handle); }
MMRESULT TReplayCard::WaveInClose(HWAVEIN handle) { return Capture.Close(handle); }

MMRESULT TReplayCard::WaveOutGetDevCaps(UINT_PTR deviceId, WAVEOUTCAPSA* caps, UINT size) {
  if (deviceId != 0 && deviceId != WAVE_MAPPER) return MMSYSERR_BADDEVICEID;
  if (caps == nullptr || size < sizeof(WAVEOUTCAPSA)) return MMSYSERR_INVALPARAM;
  *caps = WAVEOUTCAPSA{};
  std::strncpy(caps->szPname, "Recording replay", sizeof caps->szPname - 1);
  caps->wChannels = 2;
  caps->dwSupport = WAVECAPS_VOLUME | WAVECAPS_LRVOLUME;
  return MMSYSERR_NOERROR;
}

MMRESULT TReplayCard::WaveOutGetVolume(HWAVEOUT device, DWORD* volume) {
  if (device != 0 && device != WAVE_MAPPER) return MMSYSERR_BADDEVICEID;
  if (volume == nullptr) return MMSYSERR_INVALPARAM;
  *volume = OutputVolume;
  return MMSYSERR_NOERROR;
}

MMRESULT TReplayCard::WaveOutSetVolume(HWAVEOUT device, DWORD volume) {
  if (device != 0 && device != WAVE_MAPPER) return MMSYSERR_BADDEVICEID;
  OutputVolume = volume;
  return MMSYSERR_NOERROR;
}

BOOL TReplayCard::PlaySound(const char* image, HMODULE, DWORD flags) {
  return image == nullptr || (flags & SND_MEMORY) != 0 ? 1 : 0;
}

MMRESULT TReplayCard::MixerGetLineInfo(HMIXEROBJ mixer, MIXERLINEA* line, DWORD flags) {
  return Mixer.GetLineInfo(mixer, line, flags);
}
MMRESULT TReplayCard::MixerGetLineControls(HMIXEROBJ mixer, MIXERLINECONTROLSA* controls,
                                           DWORD flags) {
  return Mixer.GetLineControls(mixer, controls, flags);
}
MMRESULT TReplayCard::MixerGetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details,
                                             DWORD flags) {
  return Mixer.GetControlDetails(mixer, details, flags);
}
MMRESULT TReplayCard::MixerSetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details,
                                             DWORD flags) {
  return Mixer.SetControlDetails(mixer, details, flags);
}

bool TReplayCard::RunIdle() { return Clock.IsVirtual() && Capture.DeliverNext(); }

bool TReplayCard::Finished() const { return Capture.Ended() || Recording->FramesLeft() == 0; }
