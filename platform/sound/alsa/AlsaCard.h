#pragma once
// The real sound card: capture and playback through an alsa-lib PCM device,
// the output volume as an exact software gain on each channel of what the
// sound player plays, and the mixer lines on the simple mixer elements of the
// card behind the device.

#include <memory>
#include <string>
#include <string_view>

#include "platform/sound/SoundCard.h"
#include "platform/sound/alsa/AlsaCapture.h"
#include "platform/sound/alsa/AlsaPlayer.h"
#include "platform/sound/alsa/MixerLines.h"

// The card on the PCM device named (default unless --device names another).
// Made also when the device cannot be opened now: the counts of devices are
// then 0 and the program says so in its own words. Null with a one-line error
// only when the name is malformed.
std::unique_ptr<TSoundCard> MakeAlsaCard(std::string_view device, std::string& error);

// The mixer a card sets at start and puts back at the end, as --mixer names it.
inline constexpr std::string_view CardsOwnMixer = "";  // the card behind the device
inline constexpr std::string_view NoMixer = "none";    // levels set by hand or elsewhere

// The card with the mixer named: CardsOwnMixer, NoMixer, or an ALSA control
// device ("hw:1", a name from the user's configuration). With NoMixer the
// mixer lines a meter needs are there, and nothing the program sets on them
// reaches any card. Null with a one-line error when a name is malformed.
std::unique_ptr<TSoundCard> MakeAlsaCard(std::string_view device, std::string_view mixer,
                                         std::string& error);

// What opening the device once for each direction found out.
struct TDeviceProbe {
  bool Playback = false;
  bool Capture = false;
  int Card = -1;  // the card behind the device, -1 when alsa-lib does not say
};
TDeviceProbe ProbeAlsaDevice(const std::string& device);

class TAlsaCard final : public TSoundCard {
 public:
  explicit TAlsaCard(std::string device, std::string_view mixer = CardsOwnMixer);
  ~TAlsaCard() override;

  bool HasCapture() const override { return Probe.Capture; }
  bool HasPlayback() const override { return Probe.Playback; }
  TCaptureStream& Capture() override { return Stream; }
  TMixerModel& Mixer() override { return Lines; }
  bool Play(const TSoundRequest& sound) override;
  std::string PlaybackFault() const override;

 private:
  const std::string Device;
  const TDeviceProbe Probe;
  TLineMixer Lines;
  TAlsaCapture Stream;
  TAlsaPlayer Player;   // reads the card's level, which outlives it
  std::string Refused;  // why the last image was not handed to the player
};
