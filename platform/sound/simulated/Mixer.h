#pragma once
// The card's mixer 0: a speakers destination with the wave output, line input
// and microphone as its sources, each line with a mute and a volume control.
// Options take lines away or make the line input mono.

#include <array>
#include <vector>

#include "platform/sound/MMSystem.h"
#include "platform/sound/MixerModel.h"
#include "platform/sound/simulated/SimOptions.h"

class TSimMixer final : public TMixerModel {
 public:
  explicit TSimMixer(const TSimOptions& options);

  // The gain a line gives a channel (0 left, 1 right): its volume over 65535,
  // 0 when muted. A line the card lacks is not in the way: 1.
  double Gain(DWORD componentType, int channel) const;

 private:
  struct TSetting {
    bool Muted = false;
    std::array<DWORD, 2> Volume{65535, 65535};
  };

  bool ReadMute(std::size_t line, bool& muted) override;
  bool ReadVolume(std::size_t line, DWORD channel, DWORD& volume) override;
  bool WriteMute(std::size_t line, bool muted) override;
  bool WriteVolume(std::size_t line, int channel, DWORD volume) override;

  std::vector<TSetting> Settings;  // one for each line, in the lines' order
};
