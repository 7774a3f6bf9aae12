/*
 * Keeps the mute and volume settings of a card's lines in memory and turns them into gains. The
 * constructor picks the lines and passes them to the base model through SetLines; Settings runs
 * parallel to that list, so one index serves both. The read and write overrides reach an entry by
 * that index, while Gain searches by kind.
 */
#include "platform/sound/CardMixer.h"

#include <algorithm>

namespace {

TMixerLineInfo Line(TLineKind kind, unsigned channels, bool destination, const char* shortName,
                    const char* name) {
  return {kind, destination, channels, true, true, shortName, name, name};
}

}  // namespace

TCardMixer::TCardMixer(const TCardMixerLines& present) {
  std::vector<TMixerLineInfo> lines;
  if (present.Present) {
    if (present.Speakers) {
      lines.push_back(Line(TLineKind::lkSpeakers, 2, true, "Speakers", "Speakers"));
    }
    if (present.WaveOut) {
      lines.push_back(Line(TLineKind::lkWaveOut, 2, false, "Wave", "Wave output"));
    }
    if (present.LineIn) {
      lines.push_back(Line(TLineKind::lkLineIn, present.StereoLineIn ? 2u : 1u, false, "Line In",
                           "Line input"));
    }
    if (present.Microphone) {
      lines.push_back(Line(TLineKind::lkMicrophone, 1, false, "Mic", "Microphone"));
    }
  }
  // Sized before the move below, which takes the entries out of lines.
  Settings.resize(lines.size());
  SetLines(present.Present, std::move(lines));
}

bool TCardMixer::ReadMute(std::size_t line, bool& muted) {
  muted = Settings[line].Muted;
  return true;
}

bool TCardMixer::ReadVolume(std::size_t line, unsigned channel, unsigned& volume) {
  volume = Settings[line].Volume[channel];
  return true;
}

bool TCardMixer::WriteMute(std::size_t line, bool muted) {
  Settings[line].Muted = muted;
  return true;
}

bool TCardMixer::WriteVolume(std::size_t line, int channel, unsigned volume) {
  auto& values = Settings[line].Volume;
  const unsigned clamped = std::min(volume, 65535u);
  // A negative channel sets both sides at once; otherwise it must be 0 or 1, as it indexes a
  // two-element array.
  if (channel < 0) {
    values = {clamped, clamped};
  } else {
    values[static_cast<std::size_t>(channel)] = clamped;
  }
  return true;
}

double TCardMixer::Gain(TLineKind kind, int channel) const {
  const auto& lines = LineInfos();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].Kind != kind) continue;
    if (Settings[i].Muted) return 0.0;
    // A mono line answers for both channels from slot 0: 13107 there gives 13107 / 65535 = 0.2
    // left and right.
    const int used = lines[i].Channels == 1 ? 0 : channel;
    return Settings[i].Volume[static_cast<std::size_t>(used)] / 65535.0;
  }
  return 1.0;
}
