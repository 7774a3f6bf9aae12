#pragma once
// The card's mixer: the speakers, the line input, the microphone and the wave
// output, each standing for one simple
// mixer element of the card and one side of it. A line whose element the card
// lacks is missing. Volumes 0..65535 map linearly onto the element's raw range.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/sound/MixerModel.h"
#include "platform/sound/alsa/MixerElements.h"

struct TMixerLine {
  TLineKind Kind = TLineKind::lkSpeakers;
  bool Destination = false;
  std::string Element;
  TMixerSide Side = TMixerSide::msPlayback;
  bool HasMute = false;
  bool HasVolume = false;
  bool Stereo = false;
  long Min = 0;
  long Max = 0;
};

// Each line in turn, the first element of its list that exists with a switch
// and a volume on the side named, else with a switch, else with a volume:
//   speakers     Master, Speaker, Headphone, PCM  (playback)
//   line input   Line, Capture                    (capture: what the meter records)
//   microphone   Mic (playback), Mic (capture)
//   wave output  PCM                              (playback)
std::vector<TMixerLine> MapMixerLines(const std::vector<TElementInfo>& elements);

// volume * (max - min) / 65535 + min, rounded to the nearest step.
long VolumeToRaw(unsigned volume, long min, long max);
// The inverse, rounded to the nearest volume. A set followed by a get gives
// the same volume back when the range has at least 65535 steps; on a coarser
// range the get gives the volume of the step that was set, and a get followed
// by a set puts back the very step that was read.
unsigned RawToVolume(long raw, long min, long max);

class TLineMixer final : public TMixerModel {
 public:
  // Null elements: a card without a mixer, every line missing.
  explicit TLineMixer(std::unique_ptr<TMixerElements> elements);

  const std::vector<TMixerLine>& Lines() const { return LineTable; }

 private:
  bool ReadMute(std::size_t line, bool& muted) override;
  bool ReadVolume(std::size_t line, unsigned channel, unsigned& volume) override;
  bool WriteMute(std::size_t line, bool muted) override;
  bool WriteVolume(std::size_t line, int channel, unsigned volume) override;

  std::unique_ptr<TMixerElements> Elements;
  std::vector<TMixerLine> LineTable;  // the destination first
};
