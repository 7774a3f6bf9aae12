#include "form/BufferHandler.h"

#include "engine/BufferIntake.h"

void ApplyToneChange(TToneGen& toneGen, const TToneChange& change) {
  switch (change.Kind) {
    case TToneChange::tcLevel:
      toneGen.LeftVolume = static_cast<std::int16_t>(change.Value);
      toneGen.PresetVolume();
      break;
    case TToneChange::tcFrequency:
      toneGen.Stop();
      toneGen.Frequency = static_cast<std::int16_t>(change.Value);
      toneGen.Play();
      break;
    case TToneChange::tcFrequencyAtLevel:
      toneGen.Stop();
      toneGen.Frequency = static_cast<std::int16_t>(change.Value);
      toneGen.LeftVolume = static_cast<std::int16_t>(change.Volume);
      toneGen.Play();
      break;
    case TToneChange::tcStart:
      toneGen.Frequency = static_cast<std::int16_t>(change.Value);
      toneGen.LeftVolume = static_cast<std::int16_t>(change.Volume);
      toneGen.RightVolume = 0;
      toneGen.Play();
      break;
    case TToneChange::tcNone:
      break;
  }
}

TMeterStep HandleBufferFull(const TMessage& message, TMeterState& state, TDisplayModel& display,
                            TToneGen& toneGen, TWaveIn* waveIn) {
  if (waveIn == nullptr) return {};
  const TMeterStep step = HandOnBuffer(message, waveIn, [&](const char* data, long bytes) {
    const TToneReading tone{toneGen.Frequency(), toneGen.LeftVolume()};
    const TMeterStep taken = TakeBuffer(state, display, data, bytes, tone);
    ApplyToneChange(toneGen, taken.Tone);
    return taken;
  });
  ShowProgress(state, display);
  return step;
}
