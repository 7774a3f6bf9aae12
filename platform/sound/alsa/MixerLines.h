#pragma once
// The card's mixer 0 as the program's mixer calls see it: the speakers, the
// line input, the microphone and the wave output, each standing for one simple
// mixer element of the card and one side of it. A line whose element the card
// lacks is missing. Volumes 0..65535 map linearly onto the element's raw range.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/sound/MMSystem.h"
#include "platform/sound/alsa/MixerElements.h"

struct TMixerLine {
  DWORD ComponentType = 0;
  bool Destination = false;
  std::string Element;
  TMixerSide Side = TMixerSide::Playback;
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
long VolumeToRaw(DWORD volume, long min, long max);
// The inverse, rounded to the nearest volume. A set followed by a get gives
// the same volume back when the range has at least 65535 steps; on a coarser
// range the get gives the volume of the step that was set, and a get followed
// by a set puts back the very step that was read.
DWORD RawToVolume(long raw, long min, long max);

class TLineMixer {
 public:
  // Null elements: a card without a mixer, every line missing.
  explicit TLineMixer(std::unique_ptr<TMixerElements> elements);

  bool Present() const { return Elements != nullptr; }
  const std::vector<TMixerLine>& Lines() const { return LineTable; }

  MMRESULT GetLineInfo(HMIXEROBJ mixer, MIXERLINEA* line, DWORD flags) const;
  MMRESULT GetLineControls(HMIXEROBJ mixer, MIXERLINECONTROLSA* controls, DWORD flags) const;
  MMRESULT GetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DWORD flags);
  MMRESULT SetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DWORD flags);

 private:
  const TMixerLine* FindLine(const MIXERLINEA& request, DWORD query) const;
  const TMixerLine* LineById(DWORD lineId) const;
  const TMixerLine* LineOfControl(DWORD controlId, bool& mute) const;
  DWORD LineId(const TMixerLine& line) const;
  DWORD SourceIndex(const TMixerLine& line) const;
  void Describe(const TMixerLine& line, MIXERLINEA& out) const;
  void DescribeControl(const TMixerLine& line, bool mute, MIXERCONTROLA& out) const;
  MMRESULT CheckDetails(HMIXEROBJ mixer, const MIXERCONTROLDETAILS* details, DWORD flags,
                        const TMixerLine*& line, bool& mute) const;

  std::unique_ptr<TMixerElements> Elements;
  std::vector<TMixerLine> LineTable;  // the destination first
};
