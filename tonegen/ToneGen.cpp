/*
 * Keeps a tone generator's settings in step with its image and the output device, from
 * construction through the setters to the stored properties. Assigning a property runs its setter,
 * which stores the value, clamping the numeric ones, and usually marks the wave or the envelope
 * stale; volume levels go to the device instead. The device volume is shared: the first instance
 * outside the designer saves it, and the last one puts it back. Exact sines take their loop from
 * the current format, so a new resolution or quality can change it.
 */
#include "tonegen/ToneGen.h"

#include <cmath>
#include <string>

#include "platform/ui/Dialogs.h"

std::int32_t TToneGen::FInstanceCount = 0;
DWORD TToneGen::FSavedDeviceVolume = 0;
bool TToneGen::SavedDeviceVolumeKnown = false;
TImageAllocator TToneGen::Allocator = DefaultImageAllocator;

TToneGen::TToneGen(TComponent* owner) : TComponent(owner) {
  Tables.Reset();
  // The visible row is copied through Value, so no setter runs during construction.
  AMFrequency.Value = Tables.Frequencies[AMLevel];
  AMWaveform.Value = Tables.Waveforms[AMLevel];
  AMAmplitude.Value = Tables.Amplitudes[AMLevel];
  Tables.Octaves.fill(FNoteOctave);
  FDeviceId = 0;
  // A later instance would read a volume this component had already set, so only the first one
  // saves it, and it does so before applying its own levels.
  if (FInstanceCount == 0 && !Designing()) {
    // Read twice if need be: a volume that cannot be read cannot be put back.
    std::optional<DWORD> volume = ReadDeviceVolume();
    if (!volume) volume = ReadDeviceVolume();
    SavedDeviceVolumeKnown = volume.has_value();
    // The 0 only fills the gap; SavedDeviceVolumeKnown tells whether the number may be restored.
    FSavedDeviceVolume = volume.value_or(0);
    ApplyVolume();
  }
  ++FInstanceCount;
}

TToneGen::~TToneGen() {
  // Sound is stopped before the memory it plays from is released.
  Stop();
  ReleaseImage();
  // Counted down first, so that zero below means this was the last instance.
  --FInstanceCount;
  // Tried twice: one refused call must not leave the user's volume changed.
  if (FInstanceCount == 0 && !Designing() && SavedDeviceVolumeKnown &&
      waveOutSetVolume(FDeviceId, FSavedDeviceVolume) != MMSYSERR_NOERROR) {
    waveOutSetVolume(FDeviceId, FSavedDeviceVolume);
  }
}

TImageAllocator TToneGen::SetImageAllocator(TImageAllocator allocator) {
  const TImageAllocator previous = Allocator;
  // The allocator is static, so the change reaches every instance; null selects the default one.
  Allocator = allocator ? allocator : DefaultImageAllocator;
  return previous;
}

// ---- range checks and the device volume ----

void TToneGen::ShowRangeMessage(std::int32_t Low, std::int32_t High) const {
  const std::string text =
      "Value must be between " + std::to_string(Low) + " and " + std::to_string(High);
  MessageBoxA(0, text.c_str(), "Error", MB_OK | MB_ICONERROR);
}

std::int16_t TToneGen::CheckRange(std::int16_t Low, std::int16_t High, std::int16_t Value) const {
  if (Low <= Value && Value <= High) return Value;
  // The message appears only in the designer. A running program gets the nearest limit silently:
  // 25000 against 20 to 20000 becomes 20000.
  if (Designing()) ShowRangeMessage(Low, High);
  return Value > High ? High : Low;
}

void TToneGen::ApplyVolume() {
  // Multiplying before dividing keeps the precision: level 50 becomes 32767 and level 100 becomes
  // 65535. The left level fills the low word and the right level the high word.
  const auto left = static_cast<DWORD>(static_cast<std::int32_t>(LeftVolume) * 65535 / 100);
  const auto right = static_cast<DWORD>(static_cast<std::int32_t>(RightVolume) * 65535 / 100);
  waveOutSetVolume(FDeviceId, left + right * 65536);
}

std::optional<DWORD> TToneGen::ReadDeviceVolume() {
  WAVEOUTCAPSA caps{};
  // Either query failing yields no value, so the constructor never saves a half-known volume.
  if (waveOutGetDevCapsA(FDeviceId, &caps, sizeof caps) != MMSYSERR_NOERROR) return std::nullopt;
  DWORD volume = 0;
  if (waveOutGetVolume(FDeviceId, &volume) != MMSYSERR_NOERROR) return std::nullopt;
  // A device with one volume reports it in the low word only.
  if ((caps.dwSupport & WAVECAPS_LRVOLUME) == 0) volume = volume + volume * 65536;
  return volume;
}

void TToneGen::PresetVolume() { ApplyVolume(); }

// ---- setters ----

void TToneGen::SetFrequency(std::int16_t value) {
  // Value is written directly, because assigning to the property here would call this setter
  // again. The flag is raised even when the value stays the same.
  Frequency.Value = CheckRange(MinFrequency, MaxFrequency, value);
  FWaveStale = true;
}

void TToneGen::SetExactPhase(bool on) {
  // Compared before the member is overwritten, so repeating the current setting forces no rebuild.
  if (on != FExactPhase) FWaveStale = true;
  FExactPhase = on;
}

void TToneGen::SetExactHertz(double hertz) {
  // Above the property's range only the loop can hold the frequency.
  const double value =
      hertz > 0.0 && (hertz != std::floor(hertz) || hertz > MaxFrequency) ? hertz : 0.0;
  if (value != FExactHertz) FWaveStale = true;
  FExactHertz = value;
}

void TToneGen::SetLoopWave(std::vector<double> wave) {
  // The whole contents are compared, which must happen before the move empties the argument.
  if (wave != FLoopWave) FWaveStale = true;
  FLoopWave = std::move(wave);
}

TExactLoop TToneGen::ExactLoop() const {
  const std::uint32_t rate = WaveFormatOf(Resolution, Quality, Stereo).SampleRate();
  if (FExactHertz > 0.0) return ExactLoopFor(FExactHertz, rate, LongestExactLoop);
  // At whole hertz one second is always a seamless loop: 440 periods in as many frames as the
  // rate.
  return {Frequency, rate};
}

double TToneGen::PlayedHertz() const {
  if (!FExactPhase || Waveform != tgSine) return Frequency;
  // Computed from the loop rather than returned as requested, because the loop may only come close
  // to the wanted frequency.
  return ExactLoop().Hertz(WaveFormatOf(Resolution, Quality, Stereo).SampleRate());
}

void TToneGen::SetDuration(std::int16_t value) {
  Duration.Value = CheckRange(MinDuration, MaxDuration, value);
  FWaveStale = true;
}

void TToneGen::SetWaveform(TTGWave value) {
  Waveform.Value = value;
  FWaveStale = true;
}

void TToneGen::SetAttack(std::int16_t value) {
  Attack.Value = CheckPercent(value);
  // The envelope setters leave the wave flag alone, so the two kinds of change can be told apart.
  FEnvelopeStale = true;
}

void TToneGen::SetHold(std::int16_t value) {
  Hold.Value = CheckPercent(value);
  FEnvelopeStale = true;
}

void TToneGen::SetDecay(std::int16_t value) {
  Decay.Value = CheckPercent(value);
  FEnvelopeStale = true;
}

void TToneGen::SetSustain(std::int16_t value) {
  Sustain.Value = CheckPercent(value);
  FEnvelopeStale = true;
}

void TToneGen::SetRelease(std::int16_t value) {
  Release.Value = CheckPercent(value);
  FEnvelopeStale = true;
}

// Neither this setter nor the one for Loop raises a stale flag: a change of playback mode does not
// call for a new image.
void TToneGen::SetAsync(bool value) { Async.Value = value; }

void TToneGen::SetLoop(bool value) { Loop.Value = value; }

void TToneGen::SetResolution(TTGResolution value) {
  Resolution.Value = value;
  FWaveStale = true;
}

void TToneGen::SetQuality(TTGQuality value) {
  Quality.Value = value;
  FWaveStale = true;
}

// While a sound started by Play may still be running, a new level waits for
// PresetVolume or the next Play: the meter changes the level in steps and
// applies them together.
void TToneGen::SetLeftVolume(std::int16_t value) {
  LeftVolume.Value = CheckPercent(value);
  // Both channels are sent together, so setting one level also sends the other again.
  if (Loading() || FIdle) ApplyVolume();
}

void TToneGen::SetRightVolume(std::int16_t value) {
  RightVolume.Value = CheckPercent(value);
  if (Loading() || FIdle) ApplyVolume();
}

void TToneGen::SetStereo(bool value) {
  Stereo.Value = value;
  FWaveStale = true;
}

// ---- stored settings ----

void TToneGen::DeclareProperties(TPropertyList& List) {
  TComponent::DeclareProperties(List);
  // The accessors refer to the property inside this component, so the list must not outlive it.
  // Reading a stored value goes through assignment, and so through the same clamping as any other
  // change.
  auto integer = [&](const char* name, auto& property, std::int16_t def) {
    List.Integer(
        name, [&property] { return property(); }, [&property](std::int16_t v) { property = v; },
        def);
  };
  auto boolean = [&](const char* name, auto& property, bool def) {
    List.Boolean(
        name, [&property] { return property(); }, [&property](bool v) { property = v; }, def);
  };
  // The defaults repeat the initial values in the class and must change with them, or the list
  // would name a default that a new component does not have.
  integer("Frequency", Frequency, 440);
  integer("Duration", Duration, 100);
  List.Ordinal(
      "Waveform", [this] { return Waveform(); }, [this](TTGWave v) { Waveform = v; }, tgNoise,
      tgSine);
  integer("Attack", Attack, 10);
  integer("Hold", Hold, 5);
  integer("Decay", Decay, 20);
  integer("Sustain", Sustain, 50);
  integer("Release", Release, 30);
  boolean("Async", Async, true);
  boolean("Loop", Loop, false);
  List.Ordinal(
      "Resolution", [this] { return Resolution(); }, [this](TTGResolution v) { Resolution = v; },
      tg8Bit, tg16Bit);
  List.Ordinal(
      "Quality", [this] { return Quality(); }, [this](TTGQuality v) { Quality = v; }, tgLoQ, tgHiQ);
  integer("LeftVolume", LeftVolume, 100);
  integer("RightVolume", RightVolume, 100);
  boolean("Stereo", Stereo, false);
  // AMLevel selects the row that the next three properties mirror, so it is declared ahead of
  // them. Those three are given no default.
  List.Ordinal(
      "AMLevel", [this] { return AMLevel(); }, [this](TTGAMLevel v) { AMLevel = v; }, tgAMLevel8,
      tgAMLevel1);
  List.Integer(
      "AMAmplitude", [this] { return AMAmplitude(); }, [this](std::int16_t v) { AMAmplitude = v; });
  List.Ordinal(
      "AMWaveform", [this] { return AMWaveform(); }, [this](TTGWave v) { AMWaveform = v; },
      tgNoise);
  List.Float(
      "AMFrequency", [this] { return AMFrequency(); }, [this](float v) { AMFrequency = v; });
  boolean("AMUseMultiplier", AMUseMultiplier, true);
}

void TToneGen::DefineProperties(TFiler& Filer) {
  TComponent::DefineProperties(Filer);
  // Reading the block raises no stale flag: the tables only replace what the
  // constructor put there, and WaveStale is still set from creation.
  Filer.DefineBinaryProperty(
      "AMArrayData", [this](TBinaryReader& reader) { ReadAMData(reader, Tables); },
      [this](TBinaryWriter& writer) { WriteAMData(writer, Tables); }, true);
}
