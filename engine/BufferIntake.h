#pragma once
// One recorded buffer through the measurement, short of the sound components:
// skipping, the split into channels, the peak levels, the diagnostics readings,
// then either a step of the level search or the evaluation with the measurement
// cycle and the display. The buffer handler wraps this with the recorder and the
// tone generator.

#include "engine/DisplayModel.h"
#include "engine/MeterState.h"
#include "engine/MeterStep.h"
#include "engine/ToneChange.h"

// Frames are 4 bytes: the left then the right sample, 16-bit little-endian.
// Reads FrameCount frames; the difference wraps in 16 bits.
void SplitChannels(TMeterState& state, const char* data);
void TakePeaks(TMeterState& state);
void ShowDiagnostics(const TMeterState& state, TDisplayModel& display, int leftVolume);

// Everything a buffer does between the recorder guard and the hand-back. `data`
// is the buffer's first byte and `bytes` its size; a buffer without room for
// FrameCount frames is taken in without analysis.
TMeterStep TakeBuffer(TMeterState& state, TDisplayModel& display, const char* data, long bytes,
                      const TToneReading& tone);

// The calibration progress bar, when it is visible.
void ShowProgress(const TMeterState& state, TDisplayModel& display);
