#include "form/BufferHandler.h"

#include <algorithm>
#include <cmath>

#include "engine/BufferIntake.h"

namespace {

// Each mode's own frequency keeps the tone it always had; any other is
// played with exact phase, so that a whole second loops cleanly.
void SetToneFrequency(TToneGen& toneGen, const TToneChange& change) {
  const int hertz = change.Value;
  // A sine of the meter's own ends any wave a sweep played.
  toneGen.SetLoopWave({});
  toneGen.SetExactPhase(change.Hertz > 0.0 ||
                        (hertz != StartLowFrequency && hertz != StartHighFrequency));
  // Above the tone generator's own range (at a high rate) the loop holds it.
  toneGen.SetExactHertz(change.Hertz > 0.0 ? change.Hertz : hertz > MaxFrequency ? hertz : 0.0);
  toneGen.Frequency = static_cast<std::int16_t>(std::min<int>(hertz, MaxFrequency));
}

}  // namespace

void ApplyToneChange(TToneGen& toneGen, const TToneChange& change) {
  switch (change.Kind) {
    case TToneChange::tcLevel:
      toneGen.LeftVolume = static_cast<std::int16_t>(change.Value);
      toneGen.PresetVolume();
      break;
    case TToneChange::tcFrequency:
      toneGen.Stop();
      SetToneFrequency(toneGen, change);
      toneGen.Play();
      break;
    case TToneChange::tcFrequencyAtLevel:
      toneGen.Stop();
      SetToneFrequency(toneGen, change);
      toneGen.LeftVolume = static_cast<std::int16_t>(change.Volume);
      toneGen.Play();
      break;
    case TToneChange::tcStart:
      SetToneFrequency(toneGen, change);
      toneGen.LeftVolume = static_cast<std::int16_t>(change.Volume);
      toneGen.RightVolume = 0;
      toneGen.Play();
      break;
    case TToneChange::tcWave:
      toneGen.Stop();
      toneGen.SetLoopWave(change.Wave ? *change.Wave : std::vector<double>{});
      toneGen.Play();
      break;
    case TToneChange::tcNone:
      break;
  }
}

TToneReading ReadTone(const TToneGen& toneGen) {
  const double played = toneGen.PlayedHertz();
  const int frequency =
      played > MaxFrequency ? static_cast<int>(std::lround(played)) : toneGen.Frequency();
  return {frequency, toneGen.LeftVolume(), played, toneGen.PlaysLoopWave()};
}

int PlaybackRate(const TToneGen& toneGen) {
  return static_cast<int>(
      WaveFormatOf(toneGen.Resolution, toneGen.Quality, toneGen.Stereo).SampleRate());
}

TMeterStep HandleBufferFull(const TMessage& message, TMeterState& state, TDisplayModel& display,
                            TToneGen& toneGen, TWaveIn* waveIn) {
  if (waveIn == nullptr) return {};
  TMeterStep step = HandOnBuffer(message, waveIn, [&](const char* data, long bytes) {
    const TToneReading tone = ReadTone(toneGen);
    TMeterStep taken = TakeBuffer(state, display, data, bytes, tone);
    ApplyToneChange(toneGen, taken.Tone);
    return taken;
  });
  ShowProgress(state, display);
  return step;
}
