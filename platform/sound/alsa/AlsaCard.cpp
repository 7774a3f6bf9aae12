#include "platform/sound/alsa/AlsaCard.h"

#include <algorithm>
#include <cstring>

#include "platform/sound/alsa/AlsaMixerElements.h"
#include "platform/sound/alsa/DeviceName.h"

namespace {

// The mixer of the card behind the device; a device that names no card
// (a sound server's, say) may still have a control device of the same name.
std::unique_ptr<TMixerElements> OpenCardMixer(const std::string& device,
                                              const TDeviceProbe& probe) {
  if (probe.Card >= 0) return OpenAlsaMixer("hw:" + std::to_string(probe.Card));
  if (!probe.Playback && !probe.Capture) return nullptr;
  return OpenAlsaMixer(device);
}

}  // namespace

std::unique_ptr<SoundSystem> MakeAlsaCard(std::string_view device, std::string& error) {
  if (!CheckAlsaDeviceName(device, error)) return nullptr;
  return std::make_unique<TAlsaCard>(std::string(device));
}

TDeviceProbe ProbeAlsaDevice(const std::string& device) {
  TDeviceProbe probe;
  for (const TPcmStream stream : {TPcmStream::Playback, TPcmStream::Capture}) {
    TAlsaPcm pcm;
    if (pcm.Open(device, stream) < 0) continue;
    (stream == TPcmStream::Playback ? probe.Playback : probe.Capture) = true;
    if (probe.Card < 0) probe.Card = pcm.Card();
  }
  return probe;
}

TAlsaCard::TAlsaCard(std::string device)
    : Device(std::move(device)),
      Probe(ProbeAlsaDevice(Device)),
      Mixer(OpenCardMixer(Device, Probe)),
      Capture(Device),
      Player(Device, OutputVolume) {}

TAlsaCard::~TAlsaCard() = default;

MMRESULT TAlsaCard::WaveInOpen(HWAVEIN* handle, UINT deviceId, const WAVEFORMATEX* format,
                               DWORD_PTR callback, DWORD_PTR, DWORD flags) {
  if (!Probe.Capture) {
    if (handle != nullptr) *handle = 0;
    return MMSYSERR_BADDEVICEID;
  }
  return Capture.Open(handle, deviceId, format, callback, flags);
}
MMRESULT TAlsaCard::WaveInPrepareHeader(HWAVEIN handle, WAVEHDR* header, UINT size) {
  return Capture.Prepare(handle, header, size);
}
MMRESULT TAlsaCard::WaveInUnprepareHeader(HWAVEIN handle, WAVEHDR* header, UINT size) {
  return Capture.Unprepare(handle, header, size);
}
MMRESULT TAlsaCard::WaveInAddBuffer(HWAVEIN handle, WAVEHDR* header, UINT size) {
  return Capture.AddBuffer(handle, header, size);
}
MMRESULT TAlsaCard::WaveInStart(HWAVEIN handle) { return Capture.Start(handle); }
MMRESULT TAlsaCard::WaveInReset(HWAVEIN handle) { return Capture.Reset(handle); }
MMRESULT TAlsaCard::WaveInClose(HWAVEIN handle) { return Capture.Close(handle); }

bool TAlsaCard::IsOutputDevice(UINT_PTR device) const {
  return Probe.Playback && (device == 0 || device == WAVE_MAPPER);
}

MMRESULT TAlsaCard::WaveOutGetDevCaps(UINT_PTR deviceId, WAVEOUTCAPSA* caps, UINT size) {
  if (!IsOutputDevice(deviceId)) return MMSYSERR_BADDEVICEID;
  if (caps == nullptr || size < sizeof(WAVEOUTCAPSA)) return MMSYSERR_INVALPARAM;
  *caps = WAVEOUTCAPSA{};
  caps->vDriverVersion = 0x0100;
  const std::string name = "ALSA " + Device;
  std::memcpy(caps->szPname, name.data(), std::min(name.size(), sizeof caps->szPname - 1));
  caps->wChannels = 2;
  caps->dwSupport = WAVECAPS_VOLUME | WAVECAPS_LRVOLUME;
  return MMSYSERR_NOERROR;
}

MMRESULT TAlsaCard::WaveOutGetVolume(HWAVEOUT device, DWORD* volume) {
  if (!IsOutputDevice(device)) return MMSYSERR_BADDEVICEID;
  if (volume == nullptr) return MMSYSERR_INVALPARAM;
  *volume = OutputVolume.load();
  return MMSYSERR_NOERROR;
}

MMRESULT TAlsaCard::WaveOutSetVolume(HWAVEOUT device, DWORD volume) {
  if (!IsOutputDevice(device)) return MMSYSERR_BADDEVICEID;
  OutputVolume = volume;
  return MMSYSERR_NOERROR;
}

BOOL TAlsaCard::PlaySound(const char* image, HMODULE, DWORD flags) {
  Player.Stop();
  if (image == nullptr) return 1;
  if ((flags & SND_MEMORY) == 0) return 0;  // only images in memory are played
  std::string error;
  // Only the address is known: the image's own chunk sizes say where it ends.
  auto decoded = DecodePlayImage(reinterpret_cast<const unsigned char*>(image), SIZE_MAX, error);
  if (!decoded) return 0;
  return Player.Play(std::move(*decoded), (flags & SND_ASYNC) != 0, (flags & SND_LOOP) != 0) ? 1
                                                                                             : 0;
}

MMRESULT TAlsaCard::MixerGetLineInfo(HMIXEROBJ mixer, MIXERLINEA* line, DWORD flags) {
  return Mixer.GetLineInfo(mixer, line, flags);
}
MMRESULT TAlsaCard::MixerGetLineControls(HMIXEROBJ mixer, MIXERLINECONTROLSA* controls,
                                         DWORD flags) {
  return Mixer.GetLineControls(mixer, controls, flags);
}
MMRESULT TAlsaCard::MixerGetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details,
                                           DWORD flags) {
  return Mixer.GetControlDetails(mixer, details, flags);
}
MMRESULT TAlsaCard::MixerSetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details,
                                           DWORD flags) {
  return Mixer.SetControlDetails(mixer, details, flags);
}
