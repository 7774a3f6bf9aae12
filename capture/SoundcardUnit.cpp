/*
 * Reads, sets and records the mute and volume of the sound card's mixer lines through the mixer
 * calls. Each access takes two steps: FindLineControl turns a component type into a line and then
 * into a control, and a request built by ValueRequest reads or writes that control. SaveMixerState
 * fills both tables through the same readers, so it has to run before a line is changed, or the
 * tables would hold the changed setting. SavedStateOf later finds one entry by component type.
 */
#include "capture/SoundcardUnit.h"

std::array<SavedLineState, 16> SavedDestinations{};
std::array<SavedLineState, 16> SavedSources{};
bool StereoVolumeOk = false;

namespace {

constexpr HMIXEROBJ Mixer0 = 0;

// The control's value, a channel or two at a time, left first.
MIXERCONTROLDETAILS ValueRequest(const MIXERCONTROLA& control, DWORD channels, DWORD* values) {
  // The request only points at `values`, so the caller's array needs at least `channels` entries
  // and must outlive the mixer call.
  MIXERCONTROLDETAILS details{};
  details.cbStruct = sizeof(MIXERCONTROLDETAILS);
  details.dwControlID = control.dwControlID;
  details.cChannels = channels;
  details.cMultipleItems = 0;
  details.cbDetails = sizeof(DWORD);
  details.paDetails = values;
  return details;
}

MMRESULT GetValues(const MIXERCONTROLA& control, DWORD channels, DWORD* values) {
  MIXERCONTROLDETAILS details = ValueRequest(control, channels, values);
  return mixerGetControlDetailsA(Mixer0, &details,
                                 MIXER_OBJECTF_MIXER | MIXER_GETCONTROLDETAILSF_VALUE);
}

MMRESULT SetValues(const MIXERCONTROLA& control, DWORD channels, DWORD* values) {
  MIXERCONTROLDETAILS details = ValueRequest(control, channels, values);
  return mixerSetControlDetails(Mixer0, &details,
                                MIXER_OBJECTF_MIXER | MIXER_SETCONTROLDETAILSF_VALUE);
}

// Volumes travel in DWORDs but are kept in 16 bits; the upper half is dropped.
std::uint16_t Low16(DWORD value) { return static_cast<std::uint16_t>(value & 0xFFFFu); }

void SaveLine(DWORD ComponentType, SavedLineState& entry) {
  // Starts as unread and muted, so a line whose mute cannot be read keeps HasMute false, which
  // SavedStateOf takes as the sign to try again.
  entry = SavedLineState{false, true, 0, 0};
  bool muted = false;
  if (!GetLineMute(ComponentType, muted)) return;
  entry.HasMute = true;
  entry.Muted = muted;
  std::uint16_t left = 0;
  std::uint16_t right = 0;
  // A second read, so that a volume read that failed once is not put back as
  // silence at the end.
  if (GetLineVolume(ComponentType, left, right) || GetLineVolume(ComponentType, left, right)) {
    entry.LeftLevel = left;
    entry.RightLevel = right;
  }
}

}  // namespace

MMRESULT FindLineControl(DWORD ComponentType, DWORD ControlType, MIXERCONTROLA& Control) {
  MIXERLINEA line{};
  line.cbStruct = sizeof(MIXERLINEA);
  line.dwComponentType = ComponentType;
  const MMRESULT found =
      mixerGetLineInfoA(Mixer0, &line, MIXER_OBJECTF_MIXER | MIXER_GETLINEINFOF_COMPONENTTYPE);
  if (found != MMSYSERR_NOERROR) return found;

  MIXERLINECONTROLSA controls{};
  controls.cbStruct = sizeof(MIXERLINECONTROLSA);
  controls.dwLineID = line.dwLineID;
  controls.dwControlType = ControlType;
  // Room for one control, which the mixer writes straight into the caller's Control.
  controls.cControls = 1;
  controls.cbmxctrl = sizeof(MIXERCONTROLA);
  controls.pamxctrl = &Control;
  return mixerGetLineControlsA(Mixer0, &controls,
                               MIXER_OBJECTF_MIXER | MIXER_GETLINECONTROLSF_ONEBYTYPE);
}

bool GetLineMute(DWORD ComponentType, bool& Muted) {
  MIXERCONTROLA control{};
  if (FindLineControl(ComponentType, MIXERCONTROL_CONTROLTYPE_MUTE, control) != MMSYSERR_NOERROR) {
    return false;
  }
  DWORD value = 0;
  if (GetValues(control, 1, &value) != MMSYSERR_NOERROR) return false;
  Muted = value != 0;
  return true;
}

bool SetLineMute(DWORD ComponentType, bool Mute) {
  MIXERCONTROLA control{};
  if (FindLineControl(ComponentType, MIXERCONTROL_CONTROLTYPE_MUTE, control) != MMSYSERR_NOERROR) {
    return false;
  }
  // On is written as all bits set; GetLineMute takes any nonzero value as muted.
  DWORD value = Mute ? 0xFFFFFFFFu : 0u;
  return SetValues(control, 1, &value) == MMSYSERR_NOERROR;
}

bool GetLineVolume(DWORD ComponentType, std::uint16_t& Left, std::uint16_t& Right) {
  MIXERCONTROLA control{};
  if (FindLineControl(ComponentType, MIXERCONTROL_CONTROLTYPE_VOLUME, control) !=
      MMSYSERR_NOERROR) {
    return false;
  }
  DWORD values[2] = {0, 0};
  // Asked twice before the line counts as one-channel: a request that failed
  // once would otherwise turn a stereo setting into one value for both sides.
  if (GetValues(control, 2, values) == MMSYSERR_NOERROR ||
      GetValues(control, 2, values) == MMSYSERR_NOERROR) {
    Left = Low16(values[0]);
    Right = Low16(values[1]);
    return true;
  }
  // A line with one volume refuses two channels.
  DWORD value = 0;
  // The single value is reported for both sides, so callers need not know that the line has one
  // channel.
  if (GetValues(control, 1, &value) != MMSYSERR_NOERROR) return false;
  Left = Low16(value);
  Right = Low16(value);
  return true;
}

bool SetLineVolume(DWORD ComponentType, std::uint16_t Left, std::uint16_t Right) {
  MIXERCONTROLA control{};
  if (FindLineControl(ComponentType, MIXERCONTROL_CONTROLTYPE_VOLUME, control) !=
      MMSYSERR_NOERROR) {
    return false;
  }
  DWORD values[2] = {Left, Right};
  if (SetValues(control, 2, values) == MMSYSERR_NOERROR ||
      SetValues(control, 2, values) == MMSYSERR_NOERROR) {
    StereoVolumeOk = true;
    return true;
  }
  // Not stereo: the left value alone sets the whole line.
  StereoVolumeOk = false;
  DWORD value = Left;
  return SetValues(control, 1, &value) == MMSYSERR_NOERROR;
}

bool LineHasMute(DWORD ComponentType) {
  bool muted = false;
  // The read is the test: a mute that exists but cannot be read counts as none.
  return GetLineMute(ComponentType, muted);
}

bool SavedStateOf(DWORD ComponentType, SavedLineState*& Entry) {
  // Types 0 to 15 index the destinations directly. Source types are offset by
  // MIXERLINE_COMPONENTTYPE_SRC_FIRST, so 0x1003 becomes SavedSources[3]; the check against that
  // base comes first because the unsigned subtraction would wrap below it. Other types return
  // false and leave Entry alone.
  if (ComponentType < SavedDestinations.size()) {
    Entry = &SavedDestinations[ComponentType];
  } else if (ComponentType >= MIXERLINE_COMPONENTTYPE_SRC_FIRST &&
             ComponentType - MIXERLINE_COMPONENTTYPE_SRC_FIRST < SavedSources.size()) {
    Entry = &SavedSources[ComponentType - MIXERLINE_COMPONENTTYPE_SRC_FIRST];
  } else {
    return false;
  }
  if (!Entry->HasMute) SaveLine(ComponentType, *Entry);
  return Entry->HasMute;
}

void SaveMixerState() {
  // A type this card has no line for simply gets an entry with HasMute false.
  for (DWORD t = 0; t < SavedDestinations.size(); ++t) SaveLine(t, SavedDestinations[t]);
  for (DWORD t = 0; t < SavedSources.size(); ++t) {
    SaveLine(MIXERLINE_COMPONENTTYPE_SRC_FIRST + t, SavedSources[t]);
  }
}
