#include "platform/sound/alsa/AlsaCard.h"

#include "platform/sound/alsa/AlsaMixerElements.h"
#include "platform/sound/alsa/DeviceName.h"
#include "platform/sound/alsa/HandsOffMixer.h"

namespace {

// The mixer of the card behind the device; a device that names no card
// (a sound server's, say) may still have a control device of the same name.
std::unique_ptr<TMixerElements> OpenCardMixer(const std::string& device, const TDeviceProbe& probe,
                                              std::string_view mixer) {
  if (mixer == NoMixer) return HandsOffMixer();
  if (mixer != CardsOwnMixer) return OpenAlsaMixer(std::string(mixer));
  if (probe.Card >= 0) return OpenAlsaMixer("hw:" + std::to_string(probe.Card));
  if (!probe.Playback && !probe.Capture) return nullptr;
  return OpenAlsaMixer(device);
}

}  // namespace

std::unique_ptr<TSoundCard> MakeAlsaCard(std::string_view device, std::string& error) {
  return MakeAlsaCard(device, CardsOwnMixer, error);
}

std::unique_ptr<TSoundCard> MakeAlsaCard(std::string_view device, std::string_view mixer,
                                         std::string& error) {
  if (!CheckAlsaDeviceName(device, error)) return nullptr;
  if (mixer != CardsOwnMixer && mixer != NoMixer && !CheckAlsaDeviceName(mixer, error)) {
    // The same rules as for a device; the reason names the option given.
    if (error.starts_with("--device: ")) error.replace(0, 8, "--mixer");
    return nullptr;
  }
  return std::make_unique<TAlsaCard>(std::string(device), mixer);
}

TDeviceProbe ProbeAlsaDevice(const std::string& device) {
  TDeviceProbe probe;
  for (const TPcmStream stream : {TPcmStream::psPlayback, TPcmStream::psCapture}) {
    TAlsaPcm pcm;
    if (pcm.Open(device, stream) < 0) continue;
    (stream == TPcmStream::psPlayback ? probe.Playback : probe.Capture) = true;
    if (probe.Card < 0) probe.Card = pcm.Card();
  }
  return probe;
}

TAlsaCard::TAlsaCard(std::string device, std::string_view mixer)
    : TSoundCard("ALSA " + device, 0x0100),
      Device(std::move(device)),
      Probe(ProbeAlsaDevice(Device)),
      Lines(OpenCardMixer(Device, Probe, mixer)),
      Stream(Device),
      Player(Device, PackedLevel) {}

TAlsaCard::~TAlsaCard() = default;

bool TAlsaCard::Play(const TSoundRequest& sound) {
  Player.Stop();
  Refused.clear();
  if (sound.Image == nullptr) return true;
  if (!sound.InMemory) {
    Refused = "only sounds in memory can be played";
    return false;
  }
  std::string error;
  // Only the address is known: the image's own chunk sizes say where it ends.
  auto decoded = DecodePlayImage(sound.Image, SIZE_MAX, error);
  if (!decoded) {
    Refused = "cannot play the sound: " + error;
    return false;
  }
  return Player.Play(std::move(*decoded), !sound.Wait, sound.Loop);
}

std::string TAlsaCard::PlaybackFault() const { return Refused.empty() ? Player.Fault() : Refused; }
