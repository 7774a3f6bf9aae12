#pragma once
// Mixer 0 of a card as the program's mixer calls see it: a speakers
// destination first, when the card has one, then its sources, each line with
// a mute control, a volume control or both. The calls are answered here the
// same way for every card; where the settings live (a card's own elements, a
// model's fields) is the card's, through the four value hooks.
//
// Line IDs: the destination 0xFFFF0000, the sources 0x00010000 on in order.
// Control IDs count from 1, two for each line, the mute first. A volume is
// 0..65535 for each channel; a mute reads 1 when muted.

#include <cstddef>
#include <string>
#include <vector>

#include "platform/sound/MMSystem.h"

struct TMixerLineInfo {
  DWORD ComponentType = 0;
  bool Destination = false;
  DWORD Channels = 1;  // 1 or 2; a mono line takes one value only
  bool HasMute = false;
  bool HasVolume = false;
  std::string ShortName;
  std::string Name;
  std::string ControlName;  // what the names of the line's controls start with
};

class TMixerModel {
 public:
  virtual ~TMixerModel() = default;

  bool Present() const { return IsPresent; }

  MMRESULT GetLineInfo(HMIXEROBJ mixer, MIXERLINEA* line, DWORD flags) const;
  MMRESULT GetLineControls(HMIXEROBJ mixer, MIXERLINECONTROLSA* controls, DWORD flags) const;
  MMRESULT GetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DWORD flags);
  MMRESULT SetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DWORD flags);

 protected:
  TMixerModel() = default;
  TMixerModel(const TMixerModel&) = default;
  TMixerModel& operator=(const TMixerModel&) = default;

  // A card without a mixer is absent: every call is refused as for a wrong
  // mixer. Destinations come first in lines.
  void SetLines(bool present, std::vector<TMixerLineInfo> lines);
  const std::vector<TMixerLineInfo>& LineInfos() const { return Infos; }

  // The settings of the line at index (in the order given to SetLines). A
  // false result fails the call with MMSYSERR_ERROR. channel -1 sets every
  // channel of the line.
  virtual bool ReadMute(std::size_t line, bool& muted) = 0;
  virtual bool ReadVolume(std::size_t line, DWORD channel, DWORD& volume) = 0;
  virtual bool WriteMute(std::size_t line, bool muted) = 0;
  virtual bool WriteVolume(std::size_t line, int channel, DWORD volume) = 0;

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

  bool IsPresent = false;
  std::vector<TMixerLineInfo> Infos;
};
