#pragma once
// The simple mixer elements of a card as the mixer lines see them: names with
// a volume and a switch on the playback side, the capture side or both. The
// card's own table is alsa-lib's (AlsaMixerElements.h); tests put a table of
// their own in its place.

#include <string>
#include <vector>

enum class TMixerSide { msPlayback, msCapture };

struct TElementSide {
  bool Volume = false;
  bool Switch = false;  // on = sounding; the line's mute is its opposite
  bool Mono = false;
  long Min = 0;  // the volume's raw range
  long Max = 0;
};

struct TElementInfo {
  std::string Name;
  TElementSide Playback;
  TElementSide Capture;

  const TElementSide& Side(TMixerSide side) const {
    return side == TMixerSide::msPlayback ? Playback : Capture;
  }
};

class TMixerElements {
 public:
  virtual ~TMixerElements() = default;

  // The elements as they are now.
  virtual std::vector<TElementInfo> List() = 0;
  // channel 0 is the left (or only) channel, 1 the right.
  virtual bool GetVolume(const std::string& name, TMixerSide side, int channel, long& raw) = 0;
  // channel -1 sets every channel of the element.
  virtual bool SetVolume(const std::string& name, TMixerSide side, int channel, long raw) = 0;
  // The left (or only) channel's switch.
  virtual bool GetSwitch(const std::string& name, TMixerSide side, bool& on) = 0;
  // Every channel's switch.
  virtual bool SetSwitch(const std::string& name, TMixerSide side, bool on) = 0;
};
