#pragma once
// The mixer of a card that has no mixer of its own to offer (the simulated
// card, the replay card): a speakers line fed by the wave output, line input
// and microphone, each line with a mute and a volume control,
// as on the ordinary card the meter is built for. The settings are kept here;
// what they do to the sound is the card's own.

#include <array>
#include <vector>

#include "platform/sound/MixerModel.h"

// Which lines the mixer has. A card may lack some, or have a mono line input;
// without the mixer at all there is no mixer device.
struct TCardMixerLines {
  bool Present = true;
  bool Speakers = true;
  bool WaveOut = true;
  bool LineIn = true;
  bool StereoLineIn = true;
  bool Microphone = true;
};

class TCardMixer final : public TMixerModel {
 public:
  explicit TCardMixer(const TCardMixerLines& lines = {});

  // The gain a line gives a channel (0 left, 1 right): its volume over 65535,
  // 0 when muted. A line the card lacks is not in the way: 1.
  double Gain(TLineKind kind, int channel) const;

 private:
  struct TSetting {
    bool Muted = false;
    std::array<unsigned, 2> Volume{65535, 65535};
  };

  bool ReadMute(std::size_t line, bool& muted) override;
  bool ReadVolume(std::size_t line, unsigned channel, unsigned& volume) override;
  bool WriteMute(std::size_t line, bool muted) override;
  bool WriteVolume(std::size_t line, int channel, unsigned volume) override;

  std::vector<TSetting> Settings;  // one for each line, in the lines' order
};
