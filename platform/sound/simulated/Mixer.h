#pragma once
// The card's mixer 0: a speakers destination with the wave output, line input
// and microphone as its sources, each line with a mute and a volume control.
// Options take lines away or make the line input mono.

#include <string>
#include <vector>

#include "platform/sound/MMSystem.h"
#include "platform/sound/simulated/SimOptions.h"

class TSimMixer {
 public:
  explicit TSimMixer(const TSimOptions& options);

  MMRESULT GetLineInfo(HMIXEROBJ mixer, MIXERLINEA* line, DWORD flags) const;
  MMRESULT GetLineControls(HMIXEROBJ mixer, MIXERLINECONTROLSA* controls, DWORD flags) const;
  MMRESULT GetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DWORD flags) const;
  MMRESULT SetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DWORD flags);

  // The gain a line gives a channel (0 left, 1 right): its volume over 65535,
  // 0 when muted. A line the card lacks is not in the way: 1.
  double Gain(DWORD componentType, int channel) const;

 private:
  struct TLine {
    DWORD ComponentType = 0;
    DWORD Channels = 1;
    bool Destination = false;
    std::string ShortName;
    std::string Name;
    bool Muted = false;
    DWORD Volume[2] = {65535, 65535};
  };

  const TLine* FindLine(const MIXERLINEA& request, DWORD query) const;
  const TLine* LineById(DWORD lineId) const;
  const TLine* LineOfControl(DWORD controlId, bool& mute) const;
  DWORD LineId(const TLine& line) const;
  DWORD SourceIndex(const TLine& line) const;
  void Describe(const TLine& line, MIXERLINEA& out) const;
  void DescribeControl(const TLine& line, bool mute, MIXERCONTROLA& out) const;
  MMRESULT CheckDetails(HMIXEROBJ mixer, const MIXERCONTROLDETAILS* details, DWORD flags,
                        const TLine*& line, bool& mute) const;

  bool Present;
  std::vector<TLine> Lines;  // destinations first
};
