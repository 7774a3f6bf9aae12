/*
 * Chooses which mixer elements stand for the speakers, line input, microphone and wave output, and
 * converts between their raw ranges and a 0 to 65535 volume. MapMixerLines makes the choice once,
 * when TLineMixer is constructed, and the resulting table is then indexed by line number. Reads
 * and writes pass through that table to the elements, with the mute inverted and the volume
 * rescaled on the way.
 */
#include "platform/sound/alsa/MixerLines.h"

#include <algorithm>
#include <cmath>

namespace {

struct TCandidate {
  const char* Name;
  TMixerSide Side;
};

// The order of Candidates is the order of preference when several are equally useful.
struct TLineChoice {
  TLineKind Kind;
  bool Destination;
  std::vector<TCandidate> Candidates;
};

const std::vector<TLineChoice>& LineChoices() {
  constexpr auto P = TMixerSide::msPlayback;
  constexpr auto C = TMixerSide::msCapture;
  static const std::vector<TLineChoice> choices = {
      {TLineKind::lkSpeakers, true, {{"Master", P}, {"Speaker", P}, {"Headphone", P}, {"PCM", P}}},
      {TLineKind::lkLineIn, false, {{"Line", C}, {"Capture", C}}},
      {TLineKind::lkMicrophone, false, {{"Mic", P}, {"Mic", C}}},
      {TLineKind::lkWaveOut, false, {{"PCM", P}}},
  };
  return choices;
}

// 3 for a switch and a volume, 2 for a switch, 1 for a volume, 0 for nothing.
int Usefulness(const TElementSide& side) {
  if (side.Switch) return side.Volume ? 3 : 2;
  return side.Volume ? 1 : 0;
}

}  // namespace

std::vector<TMixerLine> MapMixerLines(const std::vector<TElementInfo>& elements) {
  std::vector<TMixerLine> lines;
  for (const TLineChoice& choice : LineChoices()) {
    const TElementInfo* best = nullptr;
    TMixerSide bestSide = TMixerSide::msPlayback;
    int bestScore = 0;
    for (const TCandidate& candidate : choice.Candidates) {
      for (const TElementInfo& element : elements) {
        if (element.Name != candidate.Name) continue;
        const int score = Usefulness(element.Side(candidate.Side));
        // Only a strictly better score replaces the choice. A "Master" with just a volume scores 1
        // and loses to a "Speaker" with volume and switch at 3, but if both score 3 the earlier
        // "Master" stays.
        if (score > bestScore) {
          best = &element;
          bestSide = candidate.Side;
          bestScore = score;
        }
      }
    }
    // A kind with no usable element gets no line at all, so line numbers depend on the card and
    // are not fixed per kind.
    if (best == nullptr) continue;
    const TElementSide& side = best->Side(bestSide);
    lines.push_back({choice.Kind, choice.Destination, best->Name, bestSide, side.Switch,
                     side.Volume, !side.Mono, side.Min, side.Max});
  }
  return lines;
}

long VolumeToRaw(unsigned volume, long min, long max) {
  if (max <= min) return min;
  const long double share = std::min(volume, 65535u) / 65535.0L;
  // For a range of 0 to 87, volume 32768 is a share of about 0.50001, or 43.5007, and rounds to
  // raw 44. RawToVolume turns 44 into 33144, so a volume may not read back exactly as it was
  // written.
  return min + static_cast<long>(std::llround(share * (static_cast<long double>(max) - min)));
}

unsigned RawToVolume(long raw, long min, long max) {
  // An empty range would divide by zero below.
  if (max <= min) return 0;
  raw = std::clamp(raw, min, max);
  const long double share =
      (static_cast<long double>(raw) - min) / (static_cast<long double>(max) - min);
  return static_cast<unsigned>(std::llround(share * 65535.0L));
}

TLineMixer::TLineMixer(std::unique_ptr<TMixerElements> elements) : Elements(std::move(elements)) {
  if (Elements) LineTable = MapMixerLines(Elements->List());
  std::vector<TMixerLineInfo> infos;
  // The infos are built in the same order as LineTable, so one index means the same line in both;
  // the read and write methods rely on this.
  for (const TMixerLine& line : LineTable) {
    const char* side = line.Side == TMixerSide::msPlayback ? " Playback" : " Capture";
    infos.push_back({line.Kind, line.Destination, line.Stereo ? 2u : 1u, line.HasMute,
                     line.HasVolume, line.Element, line.Element + side, line.Element});
  }
  // The member is tested, since the parameter was emptied by the move. With no mixer both the
  // table and the infos are empty.
  SetLines(Elements != nullptr, std::move(infos));
}

// The line's mute is its element's switch the other way round.
bool TLineMixer::ReadMute(std::size_t line, bool& muted) {
  const TMixerLine& mixerLine = LineTable[line];
  bool on = false;
  if (!Elements->GetSwitch(mixerLine.Element, mixerLine.Side, on)) return false;
  muted = !on;
  return true;
}

bool TLineMixer::ReadVolume(std::size_t line, unsigned channel, unsigned& volume) {
  const TMixerLine& mixerLine = LineTable[line];
  long raw = 0;
  // A failed read returns before volume is touched, so the caller's value stays as it was.
  if (!Elements->GetVolume(mixerLine.Element, mixerLine.Side, static_cast<int>(channel), raw)) {
    return false;
  }
  volume = RawToVolume(raw, mixerLine.Min, mixerLine.Max);
  return true;
}

bool TLineMixer::WriteMute(std::size_t line, bool muted) {
  const TMixerLine& mixerLine = LineTable[line];
  return Elements->SetSwitch(mixerLine.Element, mixerLine.Side, !muted);
}

bool TLineMixer::WriteVolume(std::size_t line, int channel, unsigned volume) {
  const TMixerLine& mixerLine = LineTable[line];
  // A channel of -1 passes through unchanged and sets every channel to the same converted value.
  return Elements->SetVolume(mixerLine.Element, mixerLine.Side, channel,
                             VolumeToRaw(volume, mixerLine.Min, mixerLine.Max));
}
