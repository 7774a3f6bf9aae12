/*
 * Plays the part of a Windows mixer device in memory: callers query lines and controls through the
 * usual structures and flags, and read or set mute and volume. The constructor fills one list of
 * lines from the options, and everything else is derived from it. A line's place in the list gives
 * its control ids, its place among the sources gives its line id, so the order of the list
 * matters. Queries check their arguments, find the line, then describe it; values set through the
 * controls come back as the factor that Gain returns.
 */
#include "platform/sound/simulated/Mixer.h"

#include <algorithm>
#include <cstring>

namespace {

// The top four bits of the flags say how the mixer is named, by device id or by handle; the lowest
// four say what is asked.
constexpr DWORD ObjectTypeMask = 0xF0000000u;
constexpr DWORD QueryMask = 0x0000000Fu;
constexpr DWORD LineActive = 0x00000001u;
constexpr DWORD LineIsSource = 0x80000000u;
constexpr DWORD ControlUniform = 0x00000001u;
constexpr DWORD DestinationIdBase = 0xFFFF0000u;
constexpr DWORD SourceIdBase = 0x00010000u;
// Mute comes first and volume second on each line; the id arithmetic in LineOfControl and
// DescribeControl depends on both the count and that order.
constexpr DWORD ControlsPerLine = 2;

// Cuts a long name so that a terminating zero remains: a field of 16 bytes keeps 15 characters.
// The size must be at least 1, or size - 1 would wrap round.
void CopyName(char* target, std::size_t size, const std::string& name) {
  std::memset(target, 0, size);
  std::memcpy(target, name.data(), std::min(name.size(), size - 1));
}

}  // namespace

TSimMixer::TSimMixer(const TSimOptions& options) : Present(options.Card) {
  // Without a card the list stays empty, and the queries answer with a bad device id.
  if (!Present) return;
  // The destination has to go in first, because FindLine looks for it only at the front. Lines
  // start unmuted at full volume.
  if (options.Speakers) {
    Lines.push_back({MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, 2, true, "Speakers", "Speakers", false,
                     {65535, 65535}});
  }
  if (options.WaveOutLine) {
    Lines.push_back({MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, 2, false, "Wave", "Wave output", false,
                     {65535, 65535}});
  }
  if (options.LineIn) {
    Lines.push_back({MIXERLINE_COMPONENTTYPE_SRC_LINE, options.StereoLineIn ? 2u : 1u, false,
                     "Line In", "Line input", false, {65535, 65535}});
  }
  if (options.Microphone) {
    Lines.push_back({MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, 1, false, "Mic", "Microphone", false,
                     {65535, 65535}});
  }
}

// Counts the sources ahead of this one, comparing addresses: the line must be an element of Lines,
// not a copy. With Speakers, Wave and Line In present, Line In gets 1.
DWORD TSimMixer::SourceIndex(const TLine& line) const {
  DWORD index = 0;
  for (const auto& other : Lines) {
    if (&other == &line) break;
    if (!other.Destination) ++index;
  }
  return index;
}

// Source ids follow from the options: Line In is 0x00010001 behind Wave, but 0x00010000 when there
// is no Wave line.
DWORD TSimMixer::LineId(const TLine& line) const {
  return line.Destination ? DestinationIdBase : SourceIdBase + SourceIndex(line);
}

const TSimMixer::TLine* TSimMixer::LineById(DWORD lineId) const {
  for (const auto& line : Lines) {
    if (LineId(line) == lineId) return &line;
  }
  return nullptr;
}

const TSimMixer::TLine* TSimMixer::LineOfControl(DWORD controlId, bool& mute) const {
  // Control ids start at 1, so 0 belongs to no line and would wrap round in the subtraction below.
  if (controlId == 0) return nullptr;
  // Undoes the numbering of DescribeControl: id 4 gives index 3 / 2 = 1, the second line, and
  // remainder 1, its volume. mute is written only when a line is found.
  const std::size_t index = (controlId - 1) / ControlsPerLine;
  if (index >= Lines.size()) return nullptr;
  mute = (controlId - 1) % ControlsPerLine == 0;
  return &Lines[index];
}

const TSimMixer::TLine* TSimMixer::FindLine(const MIXERLINEA& request, DWORD query) const {
  const bool hasDestination = !Lines.empty() && Lines.front().Destination;
  switch (query) {
    case MIXER_GETLINEINFOF_DESTINATION:
      return request.dwDestination == 0 && hasDestination ? &Lines.front() : nullptr;
    case MIXER_GETLINEINFOF_SOURCE:
      // Sources are reached through destination 0, so without speakers this query finds none,
      // though their line ids and component types still do.
      if (request.dwDestination != 0 || !hasDestination) return nullptr;
      for (const auto& line : Lines) {
        if (!line.Destination && SourceIndex(line) == request.dwSource) return &line;
      }
      return nullptr;
    case MIXER_GETLINEINFOF_LINEID: return LineById(request.dwLineID);
    case MIXER_GETLINEINFOF_COMPONENTTYPE:
      // The first line of the type wins.
      for (const auto& line : Lines) {
        if (line.ComponentType == request.dwComponentType) return &line;
      }
      return nullptr;
    default: return nullptr;
  }
}

void TSimMixer::Describe(const TLine& line, MIXERLINEA& out) const {
  out.dwDestination = 0;
  out.dwSource = line.Destination ? 0 : SourceIndex(line);
  out.dwLineID = LineId(line);
  out.fdwLine = LineActive | (line.Destination ? 0 : LineIsSource);
  out.dwUser = 0;
  out.dwComponentType = line.ComponentType;
  out.cChannels = line.Channels;
  out.cConnections = 0;
  // Only a destination has connections: the number of sources that feed it.
  if (line.Destination) {
    out.cConnections = static_cast<DWORD>(
        std::count_if(Lines.begin(), Lines.end(), [](const TLine& l) { return !l.Destination; }));
  }
  out.cControls = ControlsPerLine;
  CopyName(out.szShortName, sizeof out.szShortName, line.ShortName);
  CopyName(out.szName, sizeof out.szName, line.Name);
}

void TSimMixer::DescribeControl(const TLine& line, bool mute, MIXERCONTROLA& out) const {
  // The pointer difference is the line's place in the list, so this too needs an element of Lines
  // itself.
  const auto index = static_cast<DWORD>(&line - Lines.data());
  out.cbStruct = sizeof(MIXERCONTROLA);
  out.dwControlID = index * ControlsPerLine + (mute ? 1 : 2);
  out.dwControlType = mute ? MIXERCONTROL_CONTROLTYPE_MUTE : MIXERCONTROL_CONTROLTYPE_VOLUME;
  // Uniform means one value for all channels, which is why SetControlDetails takes only the first
  // value for a mute.
  out.fdwControl = mute ? ControlUniform : 0;
  out.cMultipleItems = 0;
  CopyName(out.szShortName, sizeof out.szShortName, mute ? "Mute" : "Volume");
  CopyName(out.szName, sizeof out.szName, line.Name + (mute ? " Mute" : " Volume"));
  out.dwMinimum = 0;
  out.dwMaximum = mute ? 1 : 65535;
}

MMRESULT TSimMixer::GetLineInfo(HMIXEROBJ mixer, MIXERLINEA* line, DWORD flags) const {
  // The one device has id 0; an open handle is refused by the object type below.
  if (!Present || mixer != 0) return MMSYSERR_BADDEVICEID;
  if ((flags & ObjectTypeMask) != MIXER_OBJECTF_MIXER) return MMSYSERR_INVALFLAG;
  if (line == nullptr || line->cbStruct < sizeof(MIXERLINEA)) return MMSYSERR_INVALPARAM;
  const DWORD query = flags & QueryMask;
  // Checked before the search, so that an unsupported query is reported as a bad flag and not as a
  // line that was not found.
  if (query > MIXER_GETLINEINFOF_COMPONENTTYPE) return MMSYSERR_INVALFLAG;
  const TLine* found = FindLine(*line, query);
  if (found == nullptr) return MIXERR_INVALLINE;
  // The caller's structure is both question and answer: the search must be done before its fields
  // are overwritten.
  Describe(*found, *line);
  return MMSYSERR_NOERROR;
}

MMRESULT TSimMixer::GetLineControls(HMIXEROBJ mixer, MIXERLINECONTROLSA* controls,
                                    DWORD flags) const {
  if (!Present || mixer != 0) return MMSYSERR_BADDEVICEID;
  if ((flags & ObjectTypeMask) != MIXER_OBJECTF_MIXER) return MMSYSERR_INVALFLAG;
  if (controls == nullptr || controls->cbStruct < sizeof(MIXERLINECONTROLSA) ||
      controls->pamxctrl == nullptr || controls->cbmxctrl < sizeof(MIXERCONTROLA)) {
    return MMSYSERR_INVALPARAM;
  }
  switch (flags & QueryMask) {
    case MIXER_GETLINECONTROLSF_ONEBYTYPE: {
      const TLine* line = LineById(controls->dwLineID);
      if (line == nullptr) return MIXERR_INVALLINE;
      if (controls->dwControlType == MIXERCONTROL_CONTROLTYPE_MUTE) {
        DescribeControl(*line, true, *controls->pamxctrl);
      } else if (controls->dwControlType == MIXERCONTROL_CONTROLTYPE_VOLUME) {
        DescribeControl(*line, false, *controls->pamxctrl);
      } else {
        return MIXERR_INVALCONTROL;
      }
      return MMSYSERR_NOERROR;
    }
    case MIXER_GETLINECONTROLSF_ONEBYID: {
      bool mute = false;
      // For this query the field holds the control's id: the Windows structure keeps id and type
      // in one union.
      const TLine* line = LineOfControl(controls->dwControlType, mute);
      if (line == nullptr) return MIXERR_INVALCONTROL;
      controls->dwLineID = LineId(*line);
      DescribeControl(*line, mute, *controls->pamxctrl);
      return MMSYSERR_NOERROR;
    }
    case MIXER_GETLINECONTROLSF_ALL: {
      const TLine* line = LineById(controls->dwLineID);
      if (line == nullptr) return MIXERR_INVALLINE;
      // Two entries are written below, so the caller must have announced room for exactly two.
      if (controls->cControls != ControlsPerLine) return MMSYSERR_INVALPARAM;
      // Entries lie cbmxctrl bytes apart, which may be more than the structure's size, so the
      // second address is counted in bytes.
      auto* second = reinterpret_cast<MIXERCONTROLA*>(
          reinterpret_cast<char*>(controls->pamxctrl) + controls->cbmxctrl);
      DescribeControl(*line, true, *controls->pamxctrl);
      DescribeControl(*line, false, *second);
      return MMSYSERR_NOERROR;
    }
    default: return MMSYSERR_INVALFLAG;
  }
}

// Shared by reading and setting. On success line is not null, mute tells which control is meant,
// and the channel count is 1 or the line's own, at most 2, which keeps the callers' loops within
// their two-element arrays.
MMRESULT TSimMixer::CheckDetails(HMIXEROBJ mixer, const MIXERCONTROLDETAILS* details,
                                 DWORD flags, const TLine*& line, bool& mute) const {
  if (!Present || mixer != 0) return MMSYSERR_BADDEVICEID;
  if ((flags & ObjectTypeMask) != MIXER_OBJECTF_MIXER) return MMSYSERR_INVALFLAG;
  if ((flags & QueryMask) != MIXER_GETCONTROLDETAILSF_VALUE) return MMSYSERR_INVALFLAG;
  if (details == nullptr || details->cbStruct < sizeof(MIXERCONTROLDETAILS)) {
    return MMSYSERR_INVALPARAM;
  }
  line = LineOfControl(details->dwControlID, mute);
  if (line == nullptr) return MIXERR_INVALCONTROL;
  // One value stands for the whole line; otherwise one value per channel.
  if (details->cMultipleItems != 0 || details->cbDetails < sizeof(DWORD) ||
      details->paDetails == nullptr || details->cChannels == 0 ||
      (details->cChannels != 1 && details->cChannels != line->Channels)) {
    return MMSYSERR_INVALPARAM;
  }
  return MMSYSERR_NOERROR;
}

MMRESULT TSimMixer::GetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details,
                                      DWORD flags) const {
  const TLine* line = nullptr;
  bool mute = false;
  if (const MMRESULT result = CheckDetails(mixer, details, flags, line, mute); result != 0) {
    return result;
  }
  auto* values = static_cast<char*>(details->paDetails);
  for (DWORD channel = 0; channel < details->cChannels; ++channel) {
    // A single value asked of a stereo line is the left volume; a mute repeats its one state for
    // each channel.
    const DWORD value = mute ? (line->Muted ? 1u : 0u) : line->Volume[channel];
    // Values lie cbDetails bytes apart; copying bytes makes no demand on the alignment of the
    // caller's buffer.
    std::memcpy(values + channel * details->cbDetails, &value, sizeof value);
  }
  return MMSYSERR_NOERROR;
}

MMRESULT TSimMixer::SetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details,
                                      DWORD flags) {
  const TLine* found = nullptr;
  bool mute = false;
  if (const MMRESULT result = CheckDetails(mixer, details, flags, found, mute); result != 0) {
    return result;
  }
  // The check hands back a pointer to const, so its place in the list is used to reach the line
  // for writing.
  TLine& line = Lines[static_cast<std::size_t>(found - Lines.data())];
  const auto* values = static_cast<const char*>(details->paDetails);
  DWORD read[2] = {0, 0};
  for (DWORD channel = 0; channel < details->cChannels; ++channel) {
    std::memcpy(&read[channel], values + channel * details->cbDetails, sizeof(DWORD));
  }
  if (mute) {
    line.Muted = read[0] != 0;
  } else if (details->cChannels == 1) {
    // One value sets both channels, also on a mono line. Values above 65535 are limited so that
    // Gain stays at or below 1.
    line.Volume[0] = line.Volume[1] = std::min<DWORD>(read[0], 65535);
  } else {
    line.Volume[0] = std::min<DWORD>(read[0], 65535);
    line.Volume[1] = std::min<DWORD>(read[1], 65535);
  }
  return MMSYSERR_NOERROR;
}

// The channel is 0 for left or 1 for right; a mono line gives both its first volume. A volume of
// 32768 gives about 0.5.
double TSimMixer::Gain(DWORD componentType, int channel) const {
  for (const auto& line : Lines) {
    if (line.ComponentType != componentType) continue;
    if (line.Muted) return 0.0;
    const int used = line.Channels == 1 ? 0 : channel;
    return line.Volume[used] / 65535.0;
  }
  // A line that does not exist leaves the sound unchanged, which also holds when there is no card.
  return 1.0;
}
