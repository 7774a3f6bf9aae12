#pragma once
// The display pass: each measuring buffer shows its value in the mode's unit,
// corrected by the calibration, or a level or calibration warning. Without a
// calibration, or with a bad level, the value and the warning alternate over a
// cycle of 16 passes: 10 with the value, 6 with the warning.

#include <optional>

#include "engine/DisplayControls.h"
#include "engine/Evaluation.h"
#include "engine/MeterState.h"
#include "engine/NumberText.h"

inline constexpr int LevelLowLimit = 4095;        // this or less is too low
inline constexpr int LevelOverflowLimit = 31131;  // this or more overflows
inline constexpr int ValuePasses = 10;
inline constexpr int DisplayCycle = 16;

void ShowResult(TMeterState& state, TDisplayControls& display, const TEvaluation& result);

// The value the latest display pass stood for, corrected by the calibration,
// in SI units (ohm, farad, henry) at full precision; nothing where it had
// none (R without an open-terminal value). The log writes it.
std::optional<double> LatestValue();

// The captions of the three modes for a corrected value, "-----" outside the
// table of ranges or where the number cannot be written.
TShortText ResistanceCaption(double Rx);
TShortText CapacitanceCaption(double Cx);
TShortText InductanceCaption(double Lx);

// The 'R' rule as a whole: OpenRp taken out in parallel, ShortRs in series.
TShortText ResistanceCaption(double Rp, double OpenRp, double ShortRs);
