#pragma once
// The display pass: each measuring buffer shows its value in the mode's unit,
// corrected by the calibration, or a level or calibration warning. Without a
// calibration, or with a bad level, the value and the warning alternate over a
// cycle of 16 passes: 10 with the value, 6 with the warning. A reading that
// the data cannot support shows "-----", and the secondary line says why.

#include "engine/DisplayControls.h"
#include "engine/Evaluation.h"
#include "engine/MeterState.h"
#include "engine/NumberText.h"
#include "engine/Reading.h"

inline constexpr int LevelLowLimit = 4095;        // this or less is too low
inline constexpr int LevelOverflowLimit = 31131;  // this or more overflows
inline constexpr int ValuePasses = 10;
inline constexpr int DisplayCycle = 16;

// Nothing changes while the meter is in fixed output level mode or on hold.
void ShowResult(TMeterState& state, TDisplayControls& display, const TReading& reading);

// The captions of the three modes for a corrected value, "-----" outside the
// table of ranges or where the number cannot be written.
TShortText ResistanceCaption(double Rx);
TShortText CapacitanceCaption(double Cx);
TShortText InductanceCaption(double Lx);

// The 'R' rule as a whole: OpenRp taken out in parallel, ShortRs in series.
TShortText ResistanceCaption(double Rp, double OpenRp, double ShortRs);
