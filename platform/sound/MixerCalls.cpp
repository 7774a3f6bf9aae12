/*
 * Answers Windows mixer API requests from the list of lines a TMixerModel holds. Line and control
 * IDs are computed from a line's place in that list and stored nowhere, so the order of the list
 * is what gives an ID its meaning. Each public call checks the mixer, the flags and the caller's
 * struct before it looks up a line; it then fills in the caller's struct or passes values on to
 * the model. No setting is cached here, so each request for a value goes to the model's read
 * calls.
 */
#include "platform/sound/MixerCalls.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr DWORD ObjectTypeMask = 0xF0000000u;
constexpr DWORD QueryMask = 0x0000000Fu;
constexpr DWORD LineActive = 0x00000001u;
constexpr DWORD LineIsSource = 0x80000000u;
constexpr DWORD ControlUniform = 0x00000001u;
constexpr DWORD DestinationId = 0xFFFF0000u;
constexpr DWORD SourceIdBase = 0x00010000u;
constexpr DWORD ControlsPerLine = 2;
constexpr DWORD MaxVolume = 65535;

// string::copy writes no terminator, so the rest of the field is zeroed. Taking at most size - 1
// characters leaves room for one zero: a 20-character name in a 16-byte field keeps 15. size must
// be at least 1, or size - 1 wraps.
void CopyName(char* target, std::size_t size, const std::string& name) {
  const std::size_t copied = name.copy(target, size - 1);
  std::fill(target + copied, target + size, '\0');
}

// The caller's value for a channel: values may lie further apart than a DWORD.
char* ValueOf(const MIXERCONTROLDETAILS& details, DWORD channel) {
  return static_cast<char*>(details.paDetails) + channel * details.cbDetails;
}

DWORD ControlCount(const TMixerLineInfo& line) {
  return (line.HasMute ? 1 : 0) + (line.HasVolume ? 1 : 0);
}

}  // namespace

DWORD ComponentTypeOf(TLineKind kind) {
  switch (kind) {
    case TLineKind::lkSpeakers:
      return MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
    case TLineKind::lkWaveOut:
      return MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT;
    case TLineKind::lkLineIn:
      return MIXERLINE_COMPONENTTYPE_SRC_LINE;
    case TLineKind::lkMicrophone:
      return MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE;
  }
  // Reached only by a value outside the enum; a new kind needs a case of its own above.
  return 0;
}

// Infos refers to the model's own vector and is no copy, so the model must outlive this object.
TMixerCalls::TMixerCalls(TMixerModel& mixer) : Mixer(mixer), Infos(mixer.LineInfos()) {}

// Pointer arithmetic on the vector's storage: line must be an element of Infos itself, never a
// copy of one.
std::size_t TMixerCalls::IndexOf(const TMixerLineInfo& line) const {
  return static_cast<std::size_t>(&line - Infos.data());
}

// Counts the sources that stand before this line, found by address. With speakers, wave out and
// line in, in that order, line in gets 1, as the speakers line is not counted.
DWORD TMixerCalls::SourceIndex(const TMixerLineInfo& line) const {
  DWORD index = 0;
  for (const auto& other : Infos) {
    if (&other == &line) break;
    if (!other.Destination) ++index;
  }
  return index;
}

DWORD TMixerCalls::LineId(const TMixerLineInfo& line) const {
  return line.Destination ? DestinationId : SourceIdBase + SourceIndex(line);
}

const TMixerLineInfo* TMixerCalls::LineById(DWORD lineId) const {
  for (const auto& line : Infos) {
    // IDs are worked out afresh for each line. Destinations share one ID, so the first of them
    // would answer for it.
    if (LineId(line) == lineId) return &line;
  }
  return nullptr;
}

const TMixerLineInfo* TMixerCalls::LineOfControl(DWORD controlId, bool& mute) const {
  if (controlId == 0) return nullptr;
  const std::size_t index = (controlId - 1) / ControlsPerLine;
  if (index >= Infos.size()) return nullptr;
  mute = (controlId - 1) % ControlsPerLine == 0;
  const TMixerLineInfo& line = Infos[index];
  return (mute ? line.HasMute : line.HasVolume) ? &line : nullptr;
}

// The sources are those of destination 0, so without it there are none to
// walk; by component type or ID every line is found.
const TMixerLineInfo* TMixerCalls::FindLine(const MIXERLINEA& request, DWORD query) const {
  // Only the first entry is looked at, which relies on the model listing its destination first.
  const bool hasDestination = !Infos.empty() && Infos.front().Destination;
  switch (query) {
    case MIXER_GETLINEINFOF_DESTINATION:
      return request.dwDestination == 0 && hasDestination ? &Infos.front() : nullptr;
    case MIXER_GETLINEINFOF_SOURCE:
      if (request.dwDestination != 0 || !hasDestination) return nullptr;
      for (const auto& line : Infos) {
        if (!line.Destination && SourceIndex(line) == request.dwSource) return &line;
      }
      return nullptr;
    case MIXER_GETLINEINFOF_LINEID:
      return LineById(request.dwLineID);
    case MIXER_GETLINEINFOF_COMPONENTTYPE:
      for (const auto& line : Infos) {
        if (ComponentTypeOf(line.Kind) == request.dwComponentType) return &line;
      }
      return nullptr;
    default:
      return nullptr;
  }
}

// Fields not set here, cbStruct among them, keep the caller's values.
void TMixerCalls::Describe(const TMixerLineInfo& line, MIXERLINEA& out) const {
  out.dwDestination = 0;
  out.dwSource = line.Destination ? 0 : SourceIndex(line);
  out.dwLineID = LineId(line);
  out.fdwLine = LineActive | (line.Destination ? 0 : LineIsSource);
  out.dwUser = 0;
  out.dwComponentType = ComponentTypeOf(line.Kind);
  out.cChannels = line.Channels;
  out.cConnections = 0;
  if (line.Destination) {
    out.cConnections = static_cast<DWORD>(std::count_if(
        Infos.begin(), Infos.end(), [](const TMixerLineInfo& l) { return !l.Destination; }));
  }
  out.cControls = ControlCount(line);
  CopyName(out.szShortName, sizeof out.szShortName, line.ShortName);
  CopyName(out.szName, sizeof out.szName, line.Name);
}

void TMixerCalls::DescribeControl(const TMixerLineInfo& line, bool mute, MIXERCONTROLA& out) const {
  const auto index = static_cast<DWORD>(IndexOf(line));
  out.cbStruct = sizeof(MIXERCONTROLA);
  out.dwControlID = index * ControlsPerLine + (mute ? 1 : 2);
  out.dwControlType = mute ? MIXERCONTROL_CONTROLTYPE_MUTE : MIXERCONTROL_CONTROLTYPE_VOLUME;
  // Uniform means one value holds for all channels, which is why a mute is read and written once
  // per line.
  out.fdwControl = mute ? ControlUniform : 0;
  out.cMultipleItems = 0;
  CopyName(out.szShortName, sizeof out.szShortName, mute ? "Mute" : "Volume");
  CopyName(out.szName, sizeof out.szName, line.ControlName + (mute ? " Mute" : " Volume"));
  out.dwMinimum = 0;
  out.dwMaximum = mute ? 1 : MaxVolume;
}

MMRESULT TMixerCalls::GetLineInfo(HMIXEROBJ mixer, MIXERLINEA* line, DWORD flags) const {
  if (!Mixer.Present() || mixer != 0) return MMSYSERR_BADDEVICEID;
  if ((flags & ObjectTypeMask) != MIXER_OBJECTF_MIXER) return MMSYSERR_INVALFLAG;
  if (line == nullptr || line->cbStruct < sizeof(MIXERLINEA)) return MMSYSERR_INVALPARAM;
  const DWORD query = flags & QueryMask;
  // Refused here so that an unknown query is reported as a bad flag and not, through FindLine's
  // null, as a missing line.
  if (query > MIXER_GETLINEINFOF_COMPONENTTYPE) return MMSYSERR_INVALFLAG;
  const TMixerLineInfo* found = FindLine(*line, query);
  if (found == nullptr) return MIXERR_INVALLINE;
  // The request is overwritten only now, after the search has read its fields; found points into
  // Infos, not into the request.
  Describe(*found, *line);
  return MMSYSERR_NOERROR;
}

MMRESULT TMixerCalls::GetLineControls(HMIXEROBJ mixer, MIXERLINECONTROLSA* controls,
                                      DWORD flags) const {
  if (!Mixer.Present() || mixer != 0) return MMSYSERR_BADDEVICEID;
  if ((flags & ObjectTypeMask) != MIXER_OBJECTF_MIXER) return MMSYSERR_INVALFLAG;
  if (controls == nullptr || controls->cbStruct < sizeof(MIXERLINECONTROLSA) ||
      controls->pamxctrl == nullptr || controls->cbmxctrl < sizeof(MIXERCONTROLA)) {
    return MMSYSERR_INVALPARAM;
  }
  switch (flags & QueryMask) {
    case MIXER_GETLINECONTROLSF_ONEBYTYPE: {
      const TMixerLineInfo* line = LineById(controls->dwLineID);
      if (line == nullptr) return MIXERR_INVALLINE;
      const bool mute = controls->dwControlType == MIXERCONTROL_CONTROLTYPE_MUTE;
      const bool volume = controls->dwControlType == MIXERCONTROL_CONTROLTYPE_VOLUME;
      // A type that is neither mute nor volume fails both halves. Past this line a false mute can
      // only mean volume, so mute alone picks the control below.
      if (!(mute && line->HasMute) && !(volume && line->HasVolume)) return MIXERR_INVALCONTROL;
      DescribeControl(*line, mute, *controls->pamxctrl);
      return MMSYSERR_NOERROR;
    }
    case MIXER_GETLINECONTROLSF_ONEBYID: {
      // The control's ID travels in the field that carries the type otherwise.
      bool mute = false;
      const TMixerLineInfo* line = LineOfControl(controls->dwControlType, mute);
      if (line == nullptr) return MIXERR_INVALCONTROL;
      controls->dwLineID = LineId(*line);
      DescribeControl(*line, mute, *controls->pamxctrl);
      return MMSYSERR_NOERROR;
    }
    case MIXER_GETLINECONTROLSF_ALL: {
      const TMixerLineInfo* line = LineById(controls->dwLineID);
      if (line == nullptr) return MIXERR_INVALLINE;
      // The count must match exactly and is checked before any record is written, since the loop
      // below writes that many records into the caller's array.
      if (controls->cControls != ControlCount(*line)) return MMSYSERR_INVALPARAM;
      // The caller's records may be larger than ours: they are cbmxctrl apart.
      auto* next = reinterpret_cast<char*>(controls->pamxctrl);
      for (const bool mute : {true, false}) {
        if (!(mute ? line->HasMute : line->HasVolume)) continue;
        DescribeControl(*line, mute, *reinterpret_cast<MIXERCONTROLA*>(next));
        // Moves on only after a record was written, so a line with just a volume has it in the
        // first slot.
        next += controls->cbmxctrl;
      }
      return MMSYSERR_NOERROR;
    }
    default:
      return MMSYSERR_INVALFLAG;
  }
}

// The shared gate of GetControlDetails and SetControlDetails; index is set only on success.
// Letting cChannels be just 1 or the line's own count, itself 1 or 2, keeps both callers within
// their two-element arrays.
MMRESULT TMixerCalls::CheckDetails(HMIXEROBJ mixer, const MIXERCONTROLDETAILS* details, DWORD flags,
                                   std::size_t& index, bool& mute) const {
  if (!Mixer.Present() || mixer != 0) return MMSYSERR_BADDEVICEID;
  if ((flags & ObjectTypeMask) != MIXER_OBJECTF_MIXER) return MMSYSERR_INVALFLAG;
  if ((flags & QueryMask) != MIXER_GETCONTROLDETAILSF_VALUE) return MMSYSERR_INVALFLAG;
  if (details == nullptr || details->cbStruct < sizeof(MIXERCONTROLDETAILS)) {
    return MMSYSERR_INVALPARAM;
  }
  const TMixerLineInfo* line = LineOfControl(details->dwControlID, mute);
  if (line == nullptr) return MIXERR_INVALCONTROL;
  // One value stands for the whole line; two only for a stereo line.
  if (details->cMultipleItems != 0 || details->cbDetails < sizeof(DWORD) ||
      details->paDetails == nullptr || details->cChannels == 0 ||
      (details->cChannels != 1 && details->cChannels != line->Channels)) {
    return MMSYSERR_INVALPARAM;
  }
  index = IndexOf(*line);
  return MMSYSERR_NOERROR;
}

MMRESULT TMixerCalls::GetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details,
                                        DWORD flags) {
  std::size_t index = 0;
  bool mute = false;
  if (const MMRESULT result = CheckDetails(mixer, details, flags, index, mute); result != 0) {
    return result;
  }
  // Everything is read before anything is written, so a failed read leaves
  // the caller's values as they were.
  DWORD values[2] = {0, 0};
  if (mute) {
    bool muted = false;
    if (!Mixer.ReadMute(index, muted)) return MMSYSERR_ERROR;
    // Both slots get the one mute state, so a request for two channels reads it twice.
    values[0] = values[1] = muted ? 1 : 0;
  } else {
    // A single value asked of a stereo line is channel 0's volume, not a mean of the two.
    for (DWORD channel = 0; channel < details->cChannels; ++channel) {
      if (!Mixer.ReadVolume(index, channel, values[channel])) return MMSYSERR_ERROR;
    }
  }
  for (DWORD channel = 0; channel < details->cChannels; ++channel) {
    // memcpy, as the caller's spacing need not keep each value aligned for a DWORD. Only the first
    // four bytes of each slot are written.
    std::memcpy(ValueOf(*details, channel), &values[channel], sizeof(DWORD));
  }
  return MMSYSERR_NOERROR;
}

MMRESULT TMixerCalls::SetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details,
                                        DWORD flags) {
  std::size_t index = 0;
  bool mute = false;
  if (const MMRESULT result = CheckDetails(mixer, details, flags, index, mute); result != 0) {
    return result;
  }
  DWORD values[2] = {0, 0};
  for (DWORD channel = 0; channel < details->cChannels; ++channel) {
    std::memcpy(&values[channel], ValueOf(*details, channel), sizeof(DWORD));
  }
  bool done = true;
  if (mute) {
    // Any value but 0 mutes; for two channels the second value is not looked at.
    done = Mixer.WriteMute(index, values[0] != 0);
  } else if (details->cChannels == 1) {
    // One value for the whole line: -1 makes the model set every channel.
    done = Mixer.WriteVolume(index, -1, values[0]);
  } else {
    // CheckDetails leaves only two channels possible here. The loop stops at the first failure, so
    // a failure on channel 1 comes after channel 0 was written.
    for (int channel = 0; channel < 2 && done; ++channel) {
      done = Mixer.WriteVolume(index, channel, values[channel]);
    }
  }
  return done ? MMSYSERR_NOERROR : MMSYSERR_ERROR;
}
