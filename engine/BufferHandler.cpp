/*
 * Takes one recorded buffer through the analysis and then changes the tone if the resulting step
 * asks for it. The tone's frequency and level are read before the analysis, so the buffer is
 * judged by the settings found on its arrival.
 */
#include "engine/BufferHandler.h"

#include "engine/BufferIntake.h"

void ApplyToneChange(TToneGen& toneGen, const TToneChange& change) {
  switch (change.Kind) {
    // A change of level alone goes through PresetVolume, without the Stop and Play of a change of
    // frequency.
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

TMeterStep HandleBufferFull(const TMessage& message, TMeterState& state, TDisplayControls& display,
                            TToneGen& toneGen, TWaveIn* waveIn) {
  if (waveIn == nullptr) return {};
  const auto* header = reinterpret_cast<const WAVEHDR*>(message.LParam);
  TMeterStep step;
  try {
    const TToneReading tone{toneGen.Frequency(), toneGen.LeftVolume()};
    const char* data = header != nullptr ? header->lpData : nullptr;
    // A missing header becomes a null pointer and zero bytes, which TakeBuffer answers with an
    // empty step.
    const long bytes = header != nullptr ? static_cast<long>(header->dwBufferLength) : 0;
    step = TakeBuffer(state, display, data, bytes, tone);
    ApplyToneChange(toneGen, step.Tone);
  } catch (...) {
    // The rethrow skips the call after the try block, so one hand-back runs on either path.
    waveIn->AddNextBuffer();
    throw;
  }
  waveIn->AddNextBuffer();
  ShowProgress(state, display);
  return step;
}
