// Mixer 0 of the scripted card: the lines the test added, each with a mute
// control that holds one value for the whole line and a volume control with
// one value per channel.

#include <cstdio>
#include <stdexcept>

#include "tests/platform_sound/scripted/ScriptedSoundSystem.h"

namespace {

// Turns a pointer into a plain number, so that a call record can hold it beside the integer
// arguments; the pointer is not followed here.
std::uint64_t Address(const void* pointer) { return reinterpret_cast<std::uintptr_t>(pointer); }

// Two separate parts of a flags word: the top four bits say what kind of object the caller passes,
// the low four which query it makes. CheckMixer tests the first part, each call the second, and
// the bits between are ignored.
constexpr DWORD ObjectFlagsMask = 0xF0000000u;
constexpr DWORD QueryFlagsMask = 0x0000000Fu;
constexpr DWORD MuteMaximum = 1;
constexpr DWORD VolumeMaximum = 65535;

// Line and control IDs come from ranges of their own, so that a caller who
// passes a component type or a line ID where a control ID belongs is refused.
constexpr DWORD FirstLineID = 0x00C10000u;
// Every line takes two neighbouring IDs from here, the even one for its mute and the odd one for
// its volume.
constexpr DWORD FirstControlID = 0x00C20000u;

// Destination types are numbered below the first source type, so one comparison tells the two
// kinds apart.
bool IsDestination(DWORD componentType) {
  return componentType < MIXERLINE_COMPONENTTYPE_SRC_FIRST;
}

// Clears the whole structure first, so whatever is not set below, the minimum included, reads as
// 0. It does not check that the line has the control; callers must have tested HasMute or
// HasVolume.
void Describe(const ScriptedLine& line, bool mute, MIXERCONTROLA& control) {
  control = MIXERCONTROLA{};
  control.cbStruct = sizeof(MIXERCONTROLA);
  control.dwControlID = mute ? line.MuteControlID : line.VolumeControlID;
  control.dwControlType = mute ? MIXERCONTROL_CONTROLTYPE_MUTE : MIXERCONTROL_CONTROLTYPE_VOLUME;
  control.dwMaximum = mute ? MuteMaximum : VolumeMaximum;
  std::snprintf(control.szShortName, sizeof control.szShortName, "%s", mute ? "Mute" : "Volume");
  std::snprintf(control.szName, sizeof control.szName, "%s", mute ? "Mute" : "Volume");
}

// Copies the fields in the order the call record promises, or nothing for a null pointer. It runs
// before any check, so refused calls are recorded with their contents too. A get passes withValues
// false, because its value buffer is output and may not be initialised yet.
std::vector<std::uint64_t> DetailsContents(const MIXERCONTROLDETAILS* details, bool withValues) {
  if (details == nullptr) return {};
  std::vector<std::uint64_t> contents{details->cbStruct,  details->dwControlID,
                                      details->cChannels, details->cMultipleItems,
                                      details->cbDetails, Address(details->paDetails)};
  // Values are read only where they are plainly laid out as the program lays them out.
  if (withValues && details->paDetails != nullptr && details->cbDetails == sizeof(DWORD) &&
      details->cChannels <= 2) {
    const auto* values = static_cast<const DWORD*>(details->paDetails);
    // A stereo volume set thus records eight numbers, six fields and two values; a call naming
    // three channels records just the six fields.
    for (DWORD i = 0; i < details->cChannels; ++i) contents.push_back(values[i]);
  }
  return contents;
}

}  // namespace

// Works on its own copy of the line and overwrites any IDs the caller filled in. Both control IDs
// are given even to a line without that control; FindControl is what hides them.
DWORD ScriptedSoundSystem::AddLine(ScriptedLine line) {
  if (line.Channels != 1 && line.Channels != 2) {
    throw std::invalid_argument("a scripted line has one or two channels");
  }
  // The third line added has index 2 and gets line ID 0x00C10002, mute ID 0x00C20004 and volume ID
  // 0x00C20005.
  const auto index = static_cast<DWORD>(Lines.size());
  line.LineID = FirstLineID + index;
  line.MuteControlID = FirstControlID + 2 * index;
  line.VolumeControlID = FirstControlID + 2 * index + 1;
  // Appending to a deque leaves references to its elements valid, so a reference got from Line
  // survives adding further lines.
  Lines.push_back(line);
  return line.LineID;
}

// Gives the live line, not a copy: a test sees what the program has set, and what the test changes
// is what the next mixer call finds.
ScriptedLine& ScriptedSoundSystem::Line(DWORD lineId) {
  if (ScriptedLine* line = FindLine(lineId)) return *line;
  throw std::out_of_range("the scripted mixer has no line with that ID");
}

// Returns null for an unknown ID, which the mixer calls turn into MIXERR_INVALLINE and Line into
// an exception.
ScriptedLine* ScriptedSoundSystem::FindLine(DWORD lineId) {
  for (auto& line : Lines) {
    if (line.LineID == lineId) return &line;
  }
  return nullptr;
}

// A control that is switched off on its line is not found, although it has an ID. isMute is
// written only on a match, so callers must look at the returned pointer before they rely on it.
ScriptedLine* ScriptedSoundSystem::FindControl(DWORD controlId, bool& isMute) {
  for (auto& line : Lines) {
    if (line.HasMute && line.MuteControlID == controlId) {
      isMute = true;
      return &line;
    }
    if (line.HasVolume && line.VolumeControlID == controlId) {
      isMute = false;
      return &line;
    }
  }
  return nullptr;
}

// Takes the mixer as a device number, not an opened handle: with one device only 0 passes, with
// none every number is refused. The object kind is tested first, so a wrong kind gives
// MMSYSERR_INVALFLAG even when the number is wrong too.
MMRESULT ScriptedSoundSystem::CheckMixer(HMIXEROBJ mixer, DWORD flags) const {
  if ((flags & ObjectFlagsMask) != MIXER_OBJECTF_MIXER) return MMSYSERR_INVALFLAG;
  if (mixer >= MixerDevices) return MMSYSERR_BADDEVICEID;
  return MMSYSERR_NOERROR;
}

// The checks that get and set share, in a fixed order: mixer, query, structure, control. The upper
// limit on channels is left to the caller, since it differs between a mute and a volume. line and
// mute mean something only when the result is MMSYSERR_NOERROR.
MMRESULT ScriptedSoundSystem::CheckDetails(HMIXEROBJ mixer, const MIXERCONTROLDETAILS* details,
                                           DWORD flags, DWORD query, ScriptedLine*& line,
                                           bool& mute) {
  if (MMRESULT refused = CheckMixer(mixer, flags)) return refused;
  if ((flags & QueryFlagsMask) != query) return MMSYSERR_NOTSUPPORTED;
  // Both control kinds hold one DWORD per channel, so any other item size, multiple items or a
  // channel count of 0 is refused before the value buffer is used.
  if (details == nullptr || details->cbStruct != sizeof(MIXERCONTROLDETAILS) ||
      details->cMultipleItems != 0 || details->cbDetails != sizeof(DWORD) ||
      details->paDetails == nullptr || details->cChannels == 0) {
    return MMSYSERR_INVALPARAM;
  }
  line = FindControl(details->dwControlID, mute);
  return line == nullptr ? MIXERR_INVALCONTROL : MMSYSERR_NOERROR;
}

UINT ScriptedSoundSystem::MixerGetNumDevs() {
  // Counts do not go through Injected, so a test changes this answer through MixerDevices and not
  // by a failure.
  Log({"mixerGetNumDevs", {}, {}}, MixerDevices);
  return MixerDevices;
}

// Finds a line by type or by ID and overwrites the caller's structure with its description. The
// search keys are in that same structure, so they are recorded on entry and used before it is
// cleared.
MMRESULT ScriptedSoundSystem::MixerGetLineInfo(HMIXEROBJ mixer, MIXERLINEA* line, DWORD flags) {
  ScriptedCall call{"mixerGetLineInfoA", {mixer, Address(line), flags}, {}};
  if (line != nullptr) {
    call.Contents = {line->cbStruct,        line->dwDestination, line->dwSource,
                     line->dwLineID,        line->fdwLine,       line->dwUser,
                     line->dwComponentType, line->cChannels,     line->cConnections,
                     line->cControls};
  }
  // Counting comes before the checks: a call that would be refused still uses up its number, and
  // an injected code wins over a refusal.
  if (auto code = Injected(call.Name)) return Log(std::move(call), *code);
  if (MMRESULT refused = CheckMixer(mixer, flags)) return Log(std::move(call), refused);
  if (line == nullptr || line->cbStruct != sizeof(MIXERLINEA)) {
    return Log(std::move(call), MMSYSERR_INVALPARAM);
  }
  const ScriptedLine* found = nullptr;
  switch (flags & QueryFlagsMask) {
    case MIXER_GETLINEINFOF_COMPONENTTYPE:
      // Several lines may share a type; the first one added answers, and the others can be reached
      // by their IDs only.
      for (const auto& candidate : Lines) {
        if (candidate.ComponentType == line->dwComponentType) {
          found = &candidate;
          break;
        }
      }
      break;
    case MIXER_GETLINEINFOF_LINEID:
      found = FindLine(line->dwLineID);
      break;
    default:
      return Log(std::move(call), MMSYSERR_NOTSUPPORTED);
  }
  if (found == nullptr) return Log(std::move(call), MIXERR_INVALLINE);

  // A line's index is the number of lines of its own kind added before it. With speakers, wave out
  // and microphone added in that order, the speakers are destination 0, wave out source 0 and the
  // microphone source 1.
  DWORD destinations = 0;
  DWORD sources = 0;
  for (const auto& other : Lines) {
    if (&other == found) break;
    ++(IsDestination(other.ComponentType) ? destinations : sources);
  }
  *line = MIXERLINEA{};
  line->cbStruct = sizeof(MIXERLINEA);
  // Every source is reported as belonging to destination 0, however many destinations were added.
  line->dwDestination = IsDestination(found->ComponentType) ? destinations : 0;
  line->dwSource = IsDestination(found->ComponentType) ? 0 : sources;
  line->dwLineID = found->LineID;
  line->dwComponentType = found->ComponentType;
  line->cChannels = found->Channels;
  line->cControls = (found->HasMute ? 1 : 0) + (found->HasVolume ? 1 : 0);
  std::snprintf(line->szShortName, sizeof line->szShortName, "Line %04X",
                static_cast<unsigned>(found->ComponentType));
  std::snprintf(line->szName, sizeof line->szName, "Scripted line %04X",
                static_cast<unsigned>(found->ComponentType));
  return Log(std::move(call), MMSYSERR_NOERROR);
}

// Writes the descriptions into the caller's array at pamxctrl, which must have room for cControls
// entries. Each query demands the exact number of entries it will write, so a wrong count is
// refused before the array is touched.
MMRESULT ScriptedSoundSystem::MixerGetLineControls(HMIXEROBJ mixer, MIXERLINECONTROLSA* controls,
                                                   DWORD flags) {
  ScriptedCall call{"mixerGetLineControlsA", {mixer, Address(controls), flags}, {}};
  if (controls != nullptr) {
    call.Contents = {controls->cbStruct,  controls->dwLineID, controls->dwControlType,
                     controls->cControls, controls->cbmxctrl, Address(controls->pamxctrl)};
  }
  if (auto code = Injected(call.Name)) return Log(std::move(call), *code);
  if (MMRESULT refused = CheckMixer(mixer, flags)) return Log(std::move(call), refused);
  if (controls == nullptr || controls->cbStruct != sizeof(MIXERLINECONTROLSA) ||
      controls->cbmxctrl != sizeof(MIXERCONTROLA) || controls->pamxctrl == nullptr) {
    return Log(std::move(call), MMSYSERR_INVALPARAM);
  }
  switch (flags & QueryFlagsMask) {
    case MIXER_GETLINECONTROLSF_ONEBYTYPE: {
      const ScriptedLine* line = FindLine(controls->dwLineID);
      if (line == nullptr) return Log(std::move(call), MIXERR_INVALLINE);
      if (controls->cControls != 1) return Log(std::move(call), MMSYSERR_INVALPARAM);
      const DWORD type = controls->dwControlType;
      // At most one of the two is true, so once both being false is ruled out, mute alone tells
      // Describe which control is meant.
      const bool mute = type == MIXERCONTROL_CONTROLTYPE_MUTE && line->HasMute;
      const bool volume = type == MIXERCONTROL_CONTROLTYPE_VOLUME && line->HasVolume;
      if (!mute && !volume) return Log(std::move(call), MIXERR_INVALCONTROL);
      Describe(*line, mute, controls->pamxctrl[0]);
      return Log(std::move(call), MMSYSERR_NOERROR);
    }
    case MIXER_GETLINECONTROLSF_ONEBYID: {
      // The control's ID travels in the field that carries the type otherwise.
      bool mute = false;
      const ScriptedLine* line = FindControl(controls->dwControlType, mute);
      if (line == nullptr) return Log(std::move(call), MIXERR_INVALCONTROL);
      if (controls->cControls != 1) return Log(std::move(call), MMSYSERR_INVALPARAM);
      // The line ID is an output here: what the caller passed in it is ignored, and the control's
      // owner is reported.
      controls->dwLineID = line->LineID;
      Describe(*line, mute, controls->pamxctrl[0]);
      return Log(std::move(call), MMSYSERR_NOERROR);
    }
    case MIXER_GETLINECONTROLSF_ALL: {
      const ScriptedLine* line = FindLine(controls->dwLineID);
      if (line == nullptr) return Log(std::move(call), MIXERR_INVALLINE);
      // A line with both controls needs exactly 2, and a larger array is refused as well. A line
      // with neither succeeds with 0 and writes nothing.
      const DWORD count = (line->HasMute ? 1 : 0) + (line->HasVolume ? 1 : 0);
      if (controls->cControls != count) return Log(std::move(call), MMSYSERR_INVALPARAM);
      DWORD at = 0;
      // The mute comes first when there is one; on a line with a volume only, at is still 0 and
      // the volume takes the first entry.
      if (line->HasMute) Describe(*line, true, controls->pamxctrl[at++]);
      if (line->HasVolume) Describe(*line, false, controls->pamxctrl[at]);
      return Log(std::move(call), MMSYSERR_NOERROR);
    }
    default:
      return Log(std::move(call), MMSYSERR_INVALFLAG);
  }
}

// Copies the line's settings into the caller's value buffer and changes nothing on the card.
MMRESULT ScriptedSoundSystem::MixerGetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details,
                                                     DWORD flags) {
  ScriptedCall call{
      "mixerGetControlDetailsA", {mixer, Address(details), flags}, DetailsContents(details, false)};
  if (auto code = Injected(call.Name)) return Log(std::move(call), *code);
  ScriptedLine* line = nullptr;
  bool mute = false;
  if (MMRESULT refused =
          CheckDetails(mixer, details, flags, MIXER_GETCONTROLDETAILSF_VALUE, line, mute)) {
    return Log(std::move(call), refused);
  }
  auto* values = static_cast<DWORD*>(details->paDetails);
  if (mute) {
    // A mute belongs to the whole line, so even a stereo line takes just one channel here.
    if (details->cChannels != 1) return Log(std::move(call), MMSYSERR_INVALPARAM);
    values[0] = line->Mute;
    return Log(std::move(call), MMSYSERR_NOERROR);
  }
  if (details->cChannels > line->Channels) return Log(std::move(call), MMSYSERR_INVALPARAM);
  // One channel asked of a stereo line gives the left one.
  for (DWORD i = 0; i < details->cChannels; ++i) values[i] = line->Volume[i];
  return Log(std::move(call), MMSYSERR_NOERROR);
}

// Records the passed values on entry, then stores them once all checks are done, so a refused set
// leaves the line as it was.
MMRESULT ScriptedSoundSystem::MixerSetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details,
                                                     DWORD flags) {
  ScriptedCall call{
      "mixerSetControlDetails", {mixer, Address(details), flags}, DetailsContents(details, true)};
  if (auto code = Injected(call.Name)) return Log(std::move(call), *code);
  ScriptedLine* line = nullptr;
  bool mute = false;
  if (MMRESULT refused =
          CheckDetails(mixer, details, flags, MIXER_SETCONTROLDETAILSF_VALUE, line, mute)) {
    return Log(std::move(call), refused);
  }
  const auto* values = static_cast<const DWORD*>(details->paDetails);
  if (mute) {
    if (details->cChannels != 1) return Log(std::move(call), MMSYSERR_INVALPARAM);
    // Stored as passed, without reducing it to 0 or 1: all bits set reads back as all bits set.
    line->Mute = values[0];
    return Log(std::move(call), MMSYSERR_NOERROR);
  }
  if (details->cChannels > line->Channels) return Log(std::move(call), MMSYSERR_INVALPARAM);
  // All values are tested before any is stored: 100 for the left and 70000 for the right is
  // refused and leaves the left volume unchanged too.
  for (DWORD i = 0; i < details->cChannels; ++i) {
    if (values[i] > VolumeMaximum) return Log(std::move(call), MIXERR_INVALVALUE);
  }
  if (details->cChannels == 1) {
    // One value sets the whole line, whatever its channels.
    line->Volume = {values[0], values[0]};
  } else {
    line->Volume = {values[0], values[1]};
  }
  return Log(std::move(call), MMSYSERR_NOERROR);
}
