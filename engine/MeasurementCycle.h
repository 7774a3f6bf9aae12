#pragma once
// What becomes of a buffer's results: discarded, summed for a calibration step,
// closing a step, or shown. Each calibration value is the mean of at least ten
// buffers, and of more while its standard error is not yet small beside what
// it corrects, up to the step's time limit; the buffer after the last closes
// the step and its own results are not used.

#include "engine/DisplayModel.h"
#include "engine/Evaluation.h"
#include "engine/MeterState.h"
#include "engine/MeterStep.h"
#include "engine/ToneChange.h"

inline constexpr int CalibrationBuffers = 10;
// Seconds of the card's recording a step may sum.
inline constexpr double StepTimeLimit = 10.0;

// What the display pass showed, when it ran, and the tone a closing asks for.
TMeterStep RunMeasurementCycle(TMeterState& state, TDisplayModel& display,
                               const TEvaluation& result);
