#pragma once
// The sound card's mixer lines: find a line of mixer 0 by its component type,
// read and set its mute and volume, and keep a copy of every line's state from
// start-up to put the card back at shutdown. Nothing is opened or cached; each
// routine finds its line and control afresh. Window thread only.

#include <array>
#include <cstdint>

#include "platform/sound/MMSystem.h"

struct SavedLineState {
  bool HasMute = false;  // the mute could be read when the state was saved
  bool Muted = false;    // the setting then; true when it could not be read
  std::uint16_t LeftLevel = 0;
  std::uint16_t RightLevel = 0;
  bool operator==(const SavedLineState&) const = default;
};

// Entry i: destination component type i.
extern std::array<SavedLineState, 16> SavedDestinations;
// Entry i: source component type 0x1000 + i.
extern std::array<SavedLineState, 16> SavedSources;
// Set by every SetLineVolume that finds its volume control: true when both
// channels took their values, false when the line took only one.
extern bool StereoVolumeOk;

// Each routine returns true when its line and control were found and its last
// value request succeeded; outputs are written only then.
MMRESULT FindLineControl(DWORD ComponentType, DWORD ControlType, MIXERCONTROLA& Control);
bool GetLineMute(DWORD ComponentType, bool& Muted);
bool SetLineMute(DWORD ComponentType, bool Mute);
bool GetLineVolume(DWORD ComponentType, std::uint16_t& Left, std::uint16_t& Right);
bool SetLineVolume(DWORD ComponentType, std::uint16_t Left, std::uint16_t Right);
bool LineHasMute(DWORD ComponentType);
void SaveMixerState();
// The saved entry of one line, for a line that is about to be changed: read
// again when the mute could not be read the first time, so that a read that
// failed once does not leave a line changed with nothing to put back. False
// when there is still no saved state.
bool SavedStateOf(DWORD ComponentType, SavedLineState*& Entry);
