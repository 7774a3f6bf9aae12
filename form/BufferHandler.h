#pragma once
// The body of the window's BufferFull: one recorded buffer, delivered by the
// recorder's message, goes to the engine, which returns what it made of it; the
// window's tone generator and recorder carry out what only they can: the tone
// the engine asks for, the buffer back into the ring.

#include "capture/UWavein.h"
#include "engine/DisplayModel.h"
#include "engine/MeterState.h"
#include "engine/MeterStep.h"
#include "engine/ToneChange.h"
#include "platform/ui/Messages.h"
#include "tonegen/ToneGen.h"

// `waveIn` is null when the window holds no recorder; the message is then one
// of those that arrive after capture was closed, and its buffer is gone:
// nothing is read and nothing comes back.
//
// Otherwise `take(data, bytes)` gets the buffer, and whatever it does, the
// buffer goes back to the recorder afterwards: the ring must never lose a
// buffer and stall the capture. A failure is passed on to the caller after
// the hand-back.
template <typename TTake>
TMeterStep HandOnBuffer(const TMessage& message, TWaveIn* waveIn, TTake&& take) {
  if (waveIn == nullptr) return {};
  const TRecordedBuffer buffer = RecordedBufferOf(message);
  TMeterStep step;
  try {
    step = take(buffer.Data, buffer.Bytes);
  } catch (...) {
    waveIn->AddNextBuffer();
    throw;
  }
  waveIn->AddNextBuffer();
  return step;
}

// The meter's buffer: the engine's analysis at the tone that plays, the tone
// change it asks for, the hand-back, then the calibration's progress. Returns
// what the buffer showed; nothing for a buffer without a recorder.
TMeterStep HandleBufferFull(const TMessage& message, TMeterState& state, TDisplayModel& display,
                            TToneGen& toneGen, TWaveIn* waveIn);

// Carries a change the analysis or a command asked for to the tone generator:
// the one place that knows the order of its calls.
void ApplyToneChange(TToneGen& toneGen, const TToneChange& change);

// The tone as the engine reads it; above the generator's own range its
// frequency is the loop's.
TToneReading ReadTone(const TToneGen& toneGen);

// Frames a second of the generator's sound: a loop of many tones is made for it.
int PlaybackRate(const TToneGen& toneGen);
