#pragma once
// The body of the window's BufferFull: one recorded buffer, delivered as
// MM_WIM_DATA, through the whole measurement, with the window's tone generator
// and recorder.

#include "capture/UWavein.h"
#include "engine/DisplayControls.h"
#include "engine/MeterState.h"
#include "engine/MeterStep.h"
#include "engine/ToneChange.h"
#include "platform/ui/Messages.h"
#include "tonegen/ToneGen.h"

// `waveIn` is null when the window holds no recorder; the message is then one
// of those that arrive after capture was closed, and its buffer is gone.
//
// Whatever happens in the analysis, the buffer goes back to the recorder: the
// ring must never lose a buffer and stall the capture. A failure is passed on
// to the caller after the hand-back. Returns what the buffer showed; nothing
// for a buffer without a recorder.
TMeterStep HandleBufferFull(const TMessage& message, TMeterState& state, TDisplayControls& display,
                            TToneGen& toneGen, TWaveIn* waveIn);

// Carries a change the analysis or a command asked for to the tone generator:
// the one place that knows the order of its calls.
void ApplyToneChange(TToneGen& toneGen, const TToneChange& change);
