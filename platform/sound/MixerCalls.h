#pragma once
// Mixer 0 of a card as the program's mixer calls see it: the card's mixer
// lines, answered the same way for every card.
//
// Line IDs: the destination 0xFFFF0000, the sources 0x00010000 on in order.
// Control IDs count from 1, two for each line, the mute first. A volume is
// 0..65535 for each channel; a mute reads 1 when muted. A card without a
// mixer refuses every call as for a wrong mixer; a failed read or write of
// the card's gives MMSYSERR_ERROR.

#include <cstddef>
#include <vector>

#include "platform/sound/MMTypes.h"
#include "platform/sound/MixerModel.h"

// A mixer line's kind as the mixer calls name it.
DWORD ComponentTypeOf(TLineKind kind);

class TMixerCalls {
 public:
  explicit TMixerCalls(TMixerModel& mixer);

  MMRESULT GetLineInfo(HMIXEROBJ mixer, MIXERLINEA* line, DWORD flags) const;
  MMRESULT GetLineControls(HMIXEROBJ mixer, MIXERLINECONTROLSA* controls, DWORD flags) const;
  MMRESULT GetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DWORD flags);
  MMRESULT SetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DWORD flags);

 private:
  const TMixerLineInfo* FindLine(const MIXERLINEA& request, DWORD query) const;
  const TMixerLineInfo* LineById(DWORD lineId) const;
  const TMixerLineInfo* LineOfControl(DWORD controlId, bool& mute) const;
  DWORD LineId(const TMixerLineInfo& line) const;
  DWORD SourceIndex(const TMixerLineInfo& line) const;
  std::size_t IndexOf(const TMixerLineInfo& line) const;
  void Describe(const TMixerLineInfo& line, MIXERLINEA& out) const;
  void DescribeControl(const TMixerLineInfo& line, bool mute, MIXERCONTROLA& out) const;
  // A control-details call checked as far as the line (its index) and the
  // control it names.
  MMRESULT CheckDetails(HMIXEROBJ mixer, const MIXERCONTROLDETAILS* details, DWORD flags,
                        std::size_t& index, bool& mute) const;

  TMixerModel& Mixer;
  const std::vector<TMixerLineInfo>& Infos;  // the card's, which never change
};
