#pragma once
// The display pass: each measuring buffer shows its value in the mode's unit,
// corrected by the calibration, or a level or calibration warning. Without a
// calibration, or with a bad level, the value and the warning alternate over a
// cycle of 16 passes: 10 with the value, 6 with the warning. A reading that
// the data cannot support shows "-----", and the secondary line says why.

#include "engine/DisplayModel.h"
#include "engine/Evaluation.h"
#include "engine/MeterState.h"
#include "engine/MeterStep.h"
#include "engine/Reading.h"
#include "engine/ValueCaption.h"

inline constexpr int LevelLowLimit = 4095;        // this or less is too low
inline constexpr int LevelOverflowLimit = 31131;  // this or more overflows
inline constexpr int ValuePasses = 10;
inline constexpr int DisplayCycle = 16;

// Nothing at fixed output level or on hold, where no pass runs.
TShown ShowResult(TMeterState& state, TDisplayModel& display, const TReading& reading);
