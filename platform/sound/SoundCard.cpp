#include "platform/sound/SoundCard.h"

#include <algorithm>
#include <cstring>

TSoundCard::TSoundCard(std::string outputName, DWORD driverVersion)
    : OutputName(std::move(outputName)), DriverVersion(driverVersion) {}

MMRESULT TSoundCard::WaveInOpen(HWAVEIN* handle, UINT deviceId, const WAVEFORMATEX* format,
                                DWORD_PTR callback, DWORD_PTR, DWORD flags) {
  if (!HasWaveIn()) {
    if (handle != nullptr) *handle = 0;
    return MMSYSERR_BADDEVICEID;
  }
  return WaveInDevice().Open(handle, deviceId, format, callback, flags);
}
MMRESULT TSoundCard::WaveInPrepareHeader(HWAVEIN handle, WAVEHDR* header, UINT size) {
  return WaveInDevice().Prepare(handle, header, size);
}
MMRESULT TSoundCard::WaveInUnprepareHeader(HWAVEIN handle, WAVEHDR* header, UINT size) {
  return WaveInDevice().Unprepare(handle, header, size);
}
MMRESULT TSoundCard::WaveInAddBuffer(HWAVEIN handle, WAVEHDR* header, UINT size) {
  return WaveInDevice().AddBuffer(handle, header, size);
}
MMRESULT TSoundCard::WaveInStart(HWAVEIN handle) { return WaveInDevice().Start(handle); }
MMRESULT TSoundCard::WaveInReset(HWAVEIN handle) { return WaveInDevice().Reset(handle); }
MMRESULT TSoundCard::WaveInClose(HWAVEIN handle) { return WaveInDevice().Close(handle); }

// The one output answers to its number and to the mapper.
bool TSoundCard::IsOutputDevice(UINT_PTR device) const {
  return HasWaveOut() && (device == 0 || device == WAVE_MAPPER);
}

MMRESULT TSoundCard::WaveOutGetDevCaps(UINT_PTR deviceId, WAVEOUTCAPSA* caps, UINT size) {
  if (!IsOutputDevice(deviceId)) return MMSYSERR_BADDEVICEID;
  if (caps == nullptr || size < sizeof(WAVEOUTCAPSA)) return MMSYSERR_INVALPARAM;
  *caps = WAVEOUTCAPSA{};
  caps->vDriverVersion = DriverVersion;
  std::memcpy(caps->szPname, OutputName.data(),
              std::min(OutputName.size(), sizeof caps->szPname - 1));
  caps->wChannels = 2;
  caps->dwSupport = WAVECAPS_VOLUME | WAVECAPS_LRVOLUME;
  return MMSYSERR_NOERROR;
}

MMRESULT TSoundCard::WaveOutGetVolume(HWAVEOUT device, DWORD* volume) {
  if (!IsOutputDevice(device)) return MMSYSERR_BADDEVICEID;
  if (volume == nullptr) return MMSYSERR_INVALPARAM;
  *volume = OutputVolume.load();
  return MMSYSERR_NOERROR;
}

MMRESULT TSoundCard::WaveOutSetVolume(HWAVEOUT device, DWORD volume) {
  if (!IsOutputDevice(device)) return MMSYSERR_BADDEVICEID;
  OutputVolume = volume;
  OutputVolumeChanged();
  return MMSYSERR_NOERROR;
}

MMRESULT TSoundCard::MixerGetLineInfo(HMIXEROBJ mixer, MIXERLINEA* line, DWORD flags) {
  return MixerDevice().GetLineInfo(mixer, line, flags);
}
MMRESULT TSoundCard::MixerGetLineControls(HMIXEROBJ mixer, MIXERLINECONTROLSA* controls,
                                          DWORD flags) {
  return MixerDevice().GetLineControls(mixer, controls, flags);
}
MMRESULT TSoundCard::MixerGetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details,
                                            DWORD flags) {
  return MixerDevice().GetControlDetails(mixer, details, flags);
}
MMRESULT TSoundCard::MixerSetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details,
                                            DWORD flags) {
  const MMRESULT result = MixerDevice().SetControlDetails(mixer, details, flags);
  if (result == MMSYSERR_NOERROR) MixerChanged();
  return result;
}
