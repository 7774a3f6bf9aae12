#include "engine/BufferHandler.h"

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
    case TToneChange::tcNone:
      break;
  }
}

void HandleBufferFull(const TMessage& message, TMeterState& state, TDisplayControls& display,
                      TToneGen& toneGen, TWaveIn* waveIn) {
  if (waveIn == nullptr) return;
  const auto* header = reinterpret_cast<const WAVEHDR*>(message.LParam);
  try {
    const TToneReading tone{toneGen.Frequency(), toneGen.LeftVolume()};
    const char* data = header != nullptr ? header->lpData : nullptr;
    const long bytes = header != nullptr ? static_cast<long>(header->dwBufferLength) : 0;
    ApplyToneChange(toneGen, TakeBuffer(state, display, data, bytes, tone));
  } catch (...) {
    waveIn->AddNextBuffer();
    throw;
  }
  waveIn->AddNextBuffer();
  ShowProgress(state, display);
}
