#pragma once
// The mixer of a card: a speakers line first, when the card has one, then the
// lines that feed it, each with a mute switch, a volume or both. A volume is
// 0..65535 for each channel. Where the settings live (a card's own elements, a
// model's fields) is the card's, through the four value calls.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

enum class TLineKind { lkSpeakers, lkWaveOut, lkLineIn, lkMicrophone };

struct TMixerLineInfo {
  TLineKind Kind = TLineKind::lkSpeakers;
  bool Destination = false;  // the line the others feed
  unsigned Channels = 1;     // 1 or 2; a mono line takes one value only
  bool HasMute = false;
  bool HasVolume = false;
  std::string ShortName;
  std::string Name;
  std::string ControlName;  // what the names of the line's controls start with
};

// The settings of every line, as Save found them.
struct TMixerSetting {
  bool Muted = false;
  std::array<unsigned, 2> Volume{};
};
using TMixerSettings = std::vector<TMixerSetting>;

class TMixerModel {
 public:
  virtual ~TMixerModel() = default;

  bool Present() const { return IsPresent; }
  const std::vector<TMixerLineInfo>& LineInfos() const { return Infos; }
  // The index of the first line of that kind.
  std::optional<std::size_t> Find(TLineKind kind) const;

  // The settings of the line at index (in the order of LineInfos). False when
  // the card could not. channel -1 sets every channel of the line.
  virtual bool ReadMute(std::size_t line, bool& muted) = 0;
  virtual bool ReadVolume(std::size_t line, unsigned channel, unsigned& volume) = 0;
  virtual bool WriteMute(std::size_t line, bool muted) = 0;
  virtual bool WriteVolume(std::size_t line, int channel, unsigned volume) = 0;

  // Every control of every line, to be put back by Restore; nothing when one
  // cannot be read. Restore sets what it can and says whether it set all.
  std::optional<TMixerSettings> Save();
  bool Restore(const TMixerSettings& settings);

 protected:
  TMixerModel() = default;
  TMixerModel(const TMixerModel&) = default;
  TMixerModel& operator=(const TMixerModel&) = default;

  // A card without a mixer is absent. Destinations come first in lines.
  void SetLines(bool present, std::vector<TMixerLineInfo> lines);

 private:
  bool IsPresent = false;
  std::vector<TMixerLineInfo> Infos;
};
