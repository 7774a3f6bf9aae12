#include "platform/sound/simulated/SimulatedCard.h"

#include <cmath>
#include <cstring>
#include <thread>

#include "platform/sound/simulated/WaveImage.h"

std::unique_ptr<SoundSystem> MakeSimulatedCard(std::string_view component,
                                               const std::vector<std::string>& simOptions,
                                               bool virtualTime, std::string& error) {
  std::string reason;
  auto part = TTestPart::Parse(component, reason);
  if (!part) {
    error = "--simulate: " + reason;
    return nullptr;
  }
  TSimOptions options;
  if (!ParseSimOptions(simOptions, options, error)) return nullptr;
  return std::make_unique<TSimulatedCard>(options, std::move(*part), virtualTime);
}

TSimulatedCard::TSimulatedCard(const TSimOptions& options, TTestPart component, bool virtualTime)
    : Options(options),
      Component(std::move(component)),
      Clock(virtualTime),
      Signal(options),
      Mixer(options),
      Capture(Signal, Clock) {}

// The capture device goes first (members end in reverse order): its thread
// stops before the signal it reads.
TSimulatedCard::~TSimulatedCard() = default;

void TSimulatedCard::Reschedule(bool restart, bool throughOutput) {
  const double left = (OutputVolume & 0xFFFFu) / 65535.0;
  const double output = left * Mixer.Gain(MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, 0) *
                        Mixer.Gain(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, 0);
  const double lineLeft = Mixer.Gain(MIXERLINE_COMPONENTTYPE_SRC_LINE, 0);
  const double lineRight = Mixer.Gain(MIXERLINE_COMPONENTTYPE_SRC_LINE, 1);
  const auto latency = throughOutput
                           ? static_cast<std::int64_t>(std::llround(Options.LatencyMs * InputRate / 1000))
                           : 0;
  Signal.Change(Clock.Now() + latency, Response, restart, output * lineLeft, output * lineRight);
}

UINT TSimulatedCard::WaveInGetNumDevs() { return HasCapture() ? 1 : 0; }

MMRESULT TSimulatedCard::WaveInOpen(HWAVEIN* handle, UINT deviceId, const WAVEFORMATEX* format,
                                    DWORD_PTR callback, DWORD_PTR, DWORD flags) {
  if (!HasCapture()) {
    if (handle != nullptr) *handle = 0;
    return MMSYSERR_BADDEVICEID;
  }
  return Capture.Open(handle, deviceId, format, callback, flags);
}
MMRESULT TSimulatedCard::WaveInPrepareHeader(HWAVEIN handle, WAVEHDR* header, UINT size) {
  return Capture.Prepare(handle, header, size);
}
MMRESULT TSimulatedCard::WaveInUnprepareHeader(HWAVEIN handle, WAVEHDR* header, UINT size) {
  return Capture.Unprepare(handle, header, size);
}
MMRESULT TSimulatedCard::WaveInAddBuffer(HWAVEIN handle, WAVEHDR* header, UINT size) {
  return Capture.AddBuffer(handle, header, size);
}
MMRESULT TSimulatedCard::WaveInStart(HWAVEIN handle) { return Capture.Start(handle); }
MMRESULT TSimulatedCard::WaveInReset(HWAVEIN handle) { return Capture.Reset(handle); }
MMRESULT TSimulatedCard::WaveInClose(HWAVEIN handle) { return Capture.Close(handle); }

UINT TSimulatedCard::WaveOutGetNumDevs() { return Options.Card ? 1 : 0; }

bool TSimulatedCard::IsOutputDevice(UINT_PTR device) const {
  return Options.Card && (device == 0 || device == WAVE_MAPPER);
}

MMRESULT TSimulatedCard::WaveOutGetDevCaps(UINT_PTR deviceId, WAVEOUTCAPSA* caps, UINT size) {
  if (!IsOutputDevice(deviceId)) return MMSYSERR_BADDEVICEID;
  if (caps == nullptr || size < sizeof(WAVEOUTCAPSA)) return MMSYSERR_INVALPARAM;
  *caps = WAVEOUTCAPSA{};
  caps->vDriverVersion = 0x0100;
  std::strncpy(caps->szPname, "Simulated sound card", sizeof caps->szPname - 1);
  caps->wChannels = 2;
  caps->dwSupport = WAVECAPS_VOLUME | WAVECAPS_LRVOLUME;
  return MMSYSERR_NOERROR;
}

MMRESULT TSimulatedCard::WaveOutGetVolume(HWAVEOUT device, DWORD* volume) {
  if (!IsOutputDevice(device)) return MMSYSERR_BADDEVICEID;
  if (volume == nullptr) return MMSYSERR_INVALPARAM;
  *volume = OutputVolume;
  return MMSYSERR_NOERROR;
}

MMRESULT TSimulatedCard::WaveOutSetVolume(HWAVEOUT device, DWORD volume) {
  if (!IsOutputDevice(device)) return MMSYSERR_BADDEVICEID;
  OutputVolume = volume;
  Reschedule(false, true);
  return MMSYSERR_NOERROR;
}

BOOL TSimulatedCard::PlaySound(const char* image, HMODULE, DWORD flags) {
  if (!Options.Card) return 0;
  if (image != nullptr && (flags & SND_MEMORY) == 0) return 0;  // only images in memory
  Playing.reset();
  Response.reset();
  BOOL played = 1;
  if (image != nullptr) {
    std::string error;
    const auto samples =
        DecodeWaveImage(reinterpret_cast<const unsigned char*>(image), SIZE_MAX, error);
    if (samples) {
      Playing = AnalyseImage(*samples, (flags & SND_LOOP) != 0);
      Response = RespondTo(*Playing, Options, Component);
    } else {
      played = 0;
    }
  }
  Reschedule(true, true);
  if (played && Response && (flags & (SND_ASYNC | SND_LOOP)) == 0 && !Clock.IsVirtual()) {
    // Played synchronously, the call lasts as long as the sound.
    const double seconds = static_cast<double>(Playing->PeriodFrames) / Playing->Rate +
                           Options.LatencyMs / 1000;
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  }
  return played;
}

UINT TSimulatedCard::MixerGetNumDevs() { return Options.Card ? 1 : 0; }

MMRESULT TSimulatedCard::MixerGetLineInfo(HMIXEROBJ mixer, MIXERLINEA* line, DWORD flags) {
  return Mixer.GetLineInfo(mixer, line, flags);
}
MMRESULT TSimulatedCard::MixerGetLineControls(HMIXEROBJ mixer, MIXERLINECONTROLSA* controls,
                                              DWORD flags) {
  return Mixer.GetLineControls(mixer, controls, flags);
}
MMRESULT TSimulatedCard::MixerGetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details,
                                                DWORD flags) {
  return Mixer.GetControlDetails(mixer, details, flags);
}
MMRESULT TSimulatedCard::MixerSetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details,
                                                DWORD flags) {
  const MMRESULT result = Mixer.SetControlDetails(mixer, details, flags);
  if (result == MMSYSERR_NOERROR) Reschedule(false, true);
  return result;
}

bool TSimulatedCard::RunIdle() { return Clock.IsVirtual() && Capture.DeliverNext(); }

double TSimulatedCard::ElapsedSeconds() const { return Clock.Seconds(); }

bool TSimulatedCard::SetTestComponent(std::string_view text, std::string& error) {
  auto component = TTestPart::Parse(text, error);
  if (!component) return false;
  Component = std::move(*component);
  if (Playing) Response = RespondTo(*Playing, Options, Component);
  Reschedule(false, false);
  return true;
}
