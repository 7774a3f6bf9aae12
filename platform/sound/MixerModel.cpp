/*
 * Holds a card's line list and copies all its settings out and back through the virtual read and
 * write calls that each card supplies. Saved settings are matched to lines by index alone.
 */
#include "platform/sound/MixerModel.h"

void TMixerModel::SetLines(bool present, std::vector<TMixerLineInfo> lines) {
  IsPresent = present;
  Infos = std::move(lines);
}

std::optional<std::size_t> TMixerModel::Find(TLineKind kind) const {
  for (std::size_t i = 0; i < Infos.size(); ++i) {
    if (Infos[i].Kind == kind) return i;
  }
  return std::nullopt;
}

// Settings of controls a line lacks keep their defaults, and Restore skips the same controls.
std::optional<TMixerSettings> TMixerModel::Save() {
  TMixerSettings settings(Infos.size());
  for (std::size_t i = 0; i < Infos.size(); ++i) {
    const TMixerLineInfo& line = Infos[i];
    if (line.HasMute && !ReadMute(i, settings[i].Muted)) return std::nullopt;
    for (unsigned channel = 0; line.HasVolume && channel < line.Channels; ++channel) {
      if (!ReadVolume(i, channel, settings[i].Volume[channel])) return std::nullopt;
    }
  }
  return settings;
}

bool TMixerModel::Restore(const TMixerSettings& settings) {
  // A different number of lines means the indexes would not match, so nothing is written.
  if (settings.size() != Infos.size()) return false;
  bool all = true;
  for (std::size_t i = 0; i < Infos.size(); ++i) {
    const TMixerLineInfo& line = Infos[i];
    if (line.HasVolume) {
      if (line.Channels == 1) {
        // The write stands left of &&, so it still runs after an earlier one has failed.
        all = WriteVolume(i, -1, settings[i].Volume[0]) && all;
      } else {
        for (int channel = 0; channel < 2; ++channel) {
          all =
              WriteVolume(i, channel, settings[i].Volume[static_cast<std::size_t>(channel)]) && all;
        }
      }
    }
    if (line.HasMute) all = WriteMute(i, settings[i].Muted) && all;
  }
  return all;
}
