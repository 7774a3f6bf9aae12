#include "platform/sound/alsa/MixerLines.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr DWORD ObjectTypeMask = 0xF0000000u;
constexpr DWORD QueryMask = 0x0000000Fu;
constexpr DWORD LineActive = 0x00000001u;
constexpr DWORD LineIsSource = 0x80000000u;
constexpr DWORD ControlUniform = 0x00000001u;
constexpr DWORD DestinationId = 0xFFFF0000u;
constexpr DWORD SourceIdBase = 0x00010000u;

struct TCandidate {
  const char* Name;
  TMixerSide Side;
};

struct TLineChoice {
  DWORD ComponentType;
  bool Destination;
  std::vector<TCandidate> Candidates;
};

const std::vector<TLineChoice>& LineChoices() {
  constexpr auto P = TMixerSide::Playback;
  constexpr auto C = TMixerSide::Capture;
  static const std::vector<TLineChoice> choices = {
      {MIXERLINE_COMPONENTTYPE_DST_SPEAKERS,
       true,
       {{"Master", P}, {"Speaker", P}, {"Headphone", P}, {"PCM", P}}},
      {MIXERLINE_COMPONENTTYPE_SRC_LINE, false, {{"Line", C}, {"Capture", C}}},
      {MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, false, {{"Mic", P}, {"Mic", C}}},
      {MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, false, {{"PCM", P}}},
  };
  return choices;
}

// 3 for a switch and a volume, 2 for a switch, 1 for a volume, 0 for nothing.
int Usefulness(const TElementSide& side) {
  if (side.Switch) return side.Volume ? 3 : 2;
  return side.Volume ? 1 : 0;
}

void CopyName(char* target, std::size_t size, const std::string& name) {
  std::memset(target, 0, size);
  std::memcpy(target, name.data(), std::min(name.size(), size - 1));
}

}  // namespace

std::vector<TMixerLine> MapMixerLines(const std::vector<TElementInfo>& elements) {
  std::vector<TMixerLine> lines;
  for (const TLineChoice& choice : LineChoices()) {
    const TElementInfo* best = nullptr;
    TMixerSide bestSide = TMixerSide::Playback;
    int bestScore = 0;
    for (const TCandidate& candidate : choice.Candidates) {
      for (const TElementInfo& element : elements) {
        if (element.Name != candidate.Name) continue;
        const int score = Usefulness(element.Side(candidate.Side));
        if (score > bestScore) {
          best = &element;
          bestSide = candidate.Side;
          bestScore = score;
        }
      }
    }
    if (best == nullptr) continue;
    const TElementSide& side = best->Side(bestSide);
    lines.push_back({choice.ComponentType, choice.Destination, best->Name, bestSide, side.Switch,
                     side.Volume, !side.Mono, side.Min, side.Max});
  }
  return lines;
}

long VolumeToRaw(DWORD volume, long min, long max) {
  if (max <= min) return min;
  const long double share = std::min<DWORD>(volume, 65535) / 65535.0L;
  return min + static_cast<long>(std::llround(share * (static_cast<long double>(max) - min)));
}

DWORD RawToVolume(long raw, long min, long max) {
  if (max <= min) return 0;
  raw = std::clamp(raw, min, max);
  const long double share =
      (static_cast<long double>(raw) - min) / (static_cast<long double>(max) - min);
  return static_cast<DWORD>(std::llround(share * 65535.0L));
}

TLineMixer::TLineMixer(std::unique_ptr<TMixerElements> elements) : Elements(std::move(elements)) {
  if (Elements) LineTable = MapMixerLines(Elements->List());
}

DWORD TLineMixer::SourceIndex(const TMixerLine& line) const {
  DWORD index = 0;
  for (const auto& other : LineTable) {
    if (&other == &line) break;
    if (!other.Destination) ++index;
  }
  return index;
}

DWORD TLineMixer::LineId(const TMixerLine& line) const {
  return line.Destination ? DestinationId : SourceIdBase + SourceIndex(line);
}

const TMixerLine* TLineMixer::LineById(DWORD lineId) const {
  for (const auto& line : LineTable) {
    if (LineId(line) == lineId) return &line;
  }
  return nullptr;
}

// Control IDs count from 1: two for each line, the mute first.
const TMixerLine* TLineMixer::LineOfControl(DWORD controlId, bool& mute) const {
  if (controlId == 0) return nullptr;
  const std::size_t index = (controlId - 1) / 2;
  if (index >= LineTable.size()) return nullptr;
  mute = (controlId - 1) % 2 == 0;
  const TMixerLine& line = LineTable[index];
  return (mute ? line.HasMute : line.HasVolume) ? &line : nullptr;
}

const TMixerLine* TLineMixer::FindLine(const MIXERLINEA& request, DWORD query) const {
  switch (query) {
    case MIXER_GETLINEINFOF_DESTINATION:
      for (const auto& line : LineTable) {
        if (line.Destination && request.dwDestination == 0) return &line;
      }
      return nullptr;
    case MIXER_GETLINEINFOF_SOURCE:
      if (request.dwDestination != 0) return nullptr;
      for (const auto& line : LineTable) {
        if (!line.Destination && SourceIndex(line) == request.dwSource) return &line;
      }
      return nullptr;
    case MIXER_GETLINEINFOF_LINEID:
      return LineById(request.dwLineID);
    case MIXER_GETLINEINFOF_COMPONENTTYPE:
      for (const auto& line : LineTable) {
        if (line.ComponentType == request.dwComponentType) return &line;
      }
      return nullptr;
    default:
      return nullptr;
  }
}

void TLineMixer::Describe(const TMixerLine& line, MIXERLINEA& out) const {
  out.dwDestination = 0;
  out.dwSource = line.Destination ? 0 : SourceIndex(line);
  out.dwLineID = LineId(line);
  out.fdwLine = LineActive | (line.Destination ? 0 : LineIsSource);
  out.dwUser = 0;
  out.dwComponentType = line.ComponentType;
  out.cChannels = line.Stereo ? 2 : 1;
  out.cConnections = 0;
  if (line.Destination) {
    out.cConnections = static_cast<DWORD>(std::count_if(
        LineTable.begin(), LineTable.end(), [](const TMixerLine& l) { return !l.Destination; }));
  }
  out.cControls = (line.HasMute ? 1 : 0) + (line.HasVolume ? 1 : 0);
  CopyName(out.szShortName, sizeof out.szShortName, line.Element);
  CopyName(out.szName, sizeof out.szName,
           line.Element + (line.Side == TMixerSide::Playback ? " Playback" : " Capture"));
}

void TLineMixer::DescribeControl(const TMixerLine& line, bool mute, MIXERCONTROLA& out) const {
  const auto index = static_cast<DWORD>(&line - LineTable.data());
  out.cbStruct = sizeof(MIXERCONTROLA);
  out.dwControlID = index * 2 + (mute ? 1 : 2);
  out.dwControlType = mute ? MIXERCONTROL_CONTROLTYPE_MUTE : MIXERCONTROL_CONTROLTYPE_VOLUME;
  out.fdwControl = mute ? ControlUniform : 0;
  out.cMultipleItems = 0;
  CopyName(out.szShortName, sizeof out.szShortName, mute ? "Mute" : "Volume");
  CopyName(out.szName, sizeof out.szName, line.Element + (mute ? " Mute" : " Volume"));
  out.dwMinimum = 0;
  out.dwMaximum = mute ? 1 : 65535;
}

MMRESULT TLineMixer::GetLineInfo(HMIXEROBJ mixer, MIXERLINEA* line, DWORD flags) const {
  if (!Present() || mixer != 0) return MMSYSERR_BADDEVICEID;
  if ((flags & ObjectTypeMask) != MIXER_OBJECTF_MIXER) return MMSYSERR_INVALFLAG;
  if (line == nullptr || line->cbStruct < sizeof(MIXERLINEA)) return MMSYSERR_INVALPARAM;
  const DWORD query = flags & QueryMask;
  if (query > MIXER_GETLINEINFOF_COMPONENTTYPE) return MMSYSERR_INVALFLAG;
  const TMixerLine* found = FindLine(*line, query);
  if (found == nullptr) return MIXERR_INVALLINE;
  Describe(*found, *line);
  return MMSYSERR_NOERROR;
}

MMRESULT TLineMixer::GetLineControls(HMIXEROBJ mixer, MIXERLINECONTROLSA* controls,
                                     DWORD flags) const {
  if (!Present() || mixer != 0) return MMSYSERR_BADDEVICEID;
  if ((flags & ObjectTypeMask) != MIXER_OBJECTF_MIXER) return MMSYSERR_INVALFLAG;
  if (controls == nullptr || controls->cbStruct < sizeof(MIXERLINECONTROLSA) ||
      controls->pamxctrl == nullptr || controls->cbmxctrl < sizeof(MIXERCONTROLA)) {
    return MMSYSERR_INVALPARAM;
  }
  switch (flags & QueryMask) {
    case MIXER_GETLINECONTROLSF_ONEBYTYPE: {
      const TMixerLine* line = LineById(controls->dwLineID);
      if (line == nullptr) return MIXERR_INVALLINE;
      const bool mute = controls->dwControlType == MIXERCONTROL_CONTROLTYPE_MUTE;
      const bool volume = controls->dwControlType == MIXERCONTROL_CONTROLTYPE_VOLUME;
      if (!(mute && line->HasMute) && !(volume && line->HasVolume)) return MIXERR_INVALCONTROL;
      DescribeControl(*line, mute, *controls->pamxctrl);
      return MMSYSERR_NOERROR;
    }
    case MIXER_GETLINECONTROLSF_ONEBYID: {
      bool mute = false;
      const TMixerLine* line = LineOfControl(controls->dwControlType, mute);
      if (line == nullptr) return MIXERR_INVALCONTROL;
      controls->dwLineID = LineId(*line);
      DescribeControl(*line, mute, *controls->pamxctrl);
      return MMSYSERR_NOERROR;
    }
    case MIXER_GETLINECONTROLSF_ALL: {
      const TMixerLine* line = LineById(controls->dwLineID);
      if (line == nullptr) return MIXERR_INVALLINE;
      const DWORD count = (line->HasMute ? 1 : 0) + (line->HasVolume ? 1 : 0);
      if (controls->cControls != count) return MMSYSERR_INVALPARAM;
      auto* next = reinterpret_cast<char*>(controls->pamxctrl);
      for (const bool mute : {true, false}) {
        if (!(mute ? line->HasMute : line->HasVolume)) continue;
        DescribeControl(*line, mute, *reinterpret_cast<MIXERCONTROLA*>(next));
        next += controls->cbmxctrl;
      }
      return MMSYSERR_NOERROR;
    }
    default:
      return MMSYSERR_INVALFLAG;
  }
}

MMRESULT TLineMixer::CheckDetails(HMIXEROBJ mixer, const MIXERCONTROLDETAILS* details, DWORD flags,
                                  const TMixerLine*& line, bool& mute) const {
  if (!Present() || mixer != 0) return MMSYSERR_BADDEVICEID;
  if ((flags & ObjectTypeMask) != MIXER_OBJECTF_MIXER) return MMSYSERR_INVALFLAG;
  if ((flags & QueryMask) != MIXER_GETCONTROLDETAILSF_VALUE) return MMSYSERR_INVALFLAG;
  if (details == nullptr || details->cbStruct < sizeof(MIXERCONTROLDETAILS)) {
    return MMSYSERR_INVALPARAM;
  }
  line = LineOfControl(details->dwControlID, mute);
  if (line == nullptr) return MIXERR_INVALCONTROL;
  // One value stands for the whole line; two only for a stereo line.
  const DWORD channels = line->Stereo ? 2 : 1;
  if (details->cMultipleItems != 0 || details->cbDetails < sizeof(DWORD) ||
      details->paDetails == nullptr || details->cChannels == 0 ||
      (details->cChannels != 1 && details->cChannels != channels)) {
    return MMSYSERR_INVALPARAM;
  }
  return MMSYSERR_NOERROR;
}

MMRESULT TLineMixer::GetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DWORD flags) {
  const TMixerLine* line = nullptr;
  bool mute = false;
  if (const MMRESULT result = CheckDetails(mixer, details, flags, line, mute); result != 0) {
    return result;
  }
  DWORD values[2] = {0, 0};
  if (mute) {
    bool on = false;
    if (!Elements->GetSwitch(line->Element, line->Side, on)) return MMSYSERR_ERROR;
    values[0] = values[1] = on ? 0 : 1;
  } else {
    for (DWORD channel = 0; channel < details->cChannels; ++channel) {
      long raw = 0;
      if (!Elements->GetVolume(line->Element, line->Side, static_cast<int>(channel), raw)) {
        return MMSYSERR_ERROR;
      }
      values[channel] = RawToVolume(raw, line->Min, line->Max);
    }
  }
  auto* out = static_cast<char*>(details->paDetails);
  for (DWORD channel = 0; channel < details->cChannels; ++channel) {
    std::memcpy(out + channel * details->cbDetails, &values[channel], sizeof(DWORD));
  }
  return MMSYSERR_NOERROR;
}

MMRESULT TLineMixer::SetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DWORD flags) {
  const TMixerLine* line = nullptr;
  bool mute = false;
  if (const MMRESULT result = CheckDetails(mixer, details, flags, line, mute); result != 0) {
    return result;
  }
  DWORD values[2] = {0, 0};
  const auto* in = static_cast<const char*>(details->paDetails);
  for (DWORD channel = 0; channel < details->cChannels; ++channel) {
    std::memcpy(&values[channel], in + channel * details->cbDetails, sizeof(DWORD));
  }
  bool done = true;
  if (mute) {
    done = Elements->SetSwitch(line->Element, line->Side, values[0] == 0);
  } else if (details->cChannels == 1) {
    done = Elements->SetVolume(line->Element, line->Side, -1,
                               VolumeToRaw(values[0], line->Min, line->Max));
  } else {
    for (int channel = 0; channel < 2 && done; ++channel) {
      done = Elements->SetVolume(line->Element, line->Side, channel,
                                 VolumeToRaw(values[channel], line->Min, line->Max));
    }
  }
  return done ? MMSYSERR_NOERROR : MMSYSERR_ERROR;
}
