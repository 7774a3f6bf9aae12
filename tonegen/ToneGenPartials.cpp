// The AM levels and the note names of TToneGen.

#include "tonegen/Notes.h"
#include "tonegen/ToneGen.h"

namespace {

// The tables have eight rows; a level beyond them names nothing.
bool ValidLevel(TTGAMLevel level) { return level < AMLevelCount; }

}  // namespace

// The three AM properties show one row of the tables; choosing another row
// passes it through their setters, so it is checked and written back.
void TToneGen::SetAMLevel(TTGAMLevel value) {
  if (!ValidLevel(value)) return;
  AMLevel.Value = value;
  AMAmplitude = Tables.Amplitudes[value];
  AMWaveform = Tables.Waveforms[value];
  AMFrequency = Tables.Frequencies[value];
}

void TToneGen::SetAMAmplitude(std::int16_t value) {
  AMAmplitude.Value = CheckPercent(value);
  Tables.Amplitudes[AMLevel] = AMAmplitude.Value;
  FWaveStale = true;
}

void TToneGen::SetAMWaveform(TTGWave value) {
  AMWaveform.Value = value;
  Tables.Waveforms[AMLevel] = value;
  FWaveStale = true;
}

void TToneGen::SetAMFrequency(float value) {
  AMFrequency.Value = value;
  Tables.Frequencies[AMLevel] = value;
  FWaveStale = true;
}

void TToneGen::SetAMUseMultiplier(bool value) {
  AMUseMultiplier.Value = value;
  FWaveStale = true;
}

void TToneGen::ResetAM() {
  Tables.Reset();
  FWaveStale = true;
}

void TToneGen::SetAMParameter(TTGAMLevel level, std::int16_t amplitude, float frequency,
                              TTGWave waveform) {
  if (!ValidLevel(level)) return;
  Tables.Amplitudes[level] = amplitude;
  Tables.Frequencies[level] = frequency;
  Tables.Waveforms[level] = waveform;
  FWaveStale = true;
}

std::int32_t TToneGen::SetNote(std::string_view note) {
  const TParsedNote parsed = ParseNote(note, FNoteOctave);
  if (parsed.Frequency < 1) return 0;
  Frequency = static_cast<std::int16_t>(parsed.Frequency);
  FNoteOctave = parsed.Octave;
  FWaveStale = true;
  return parsed.Frequency;
}

float TToneGen::SetAMNote(TTGAMLevel level, std::string_view note) {
  if (!ValidLevel(level)) return 0;
  const TParsedNote parsed = ParseNote(note, Tables.Octaves[level]);
  if (parsed.Frequency == 0) return 0;
  auto x = static_cast<float>(parsed.Frequency);
  if (AMUseMultiplier) x = static_cast<float>(static_cast<long double>(x) / Frequency);
  Tables.Frequencies[level] = x;
  Tables.Octaves[level] = parsed.Octave;
  FWaveStale = true;
  return x;
}
