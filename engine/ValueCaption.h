#pragma once
// The corrected value as the display writes it, in the unit of its mode, from
// the one table of ranges: "4.70 kOhm", "100 nF", "2.20 \u00b5H", "0.470 Ohm".

#include "units/NumberText.h"

// The caption of a corrected value in the unit of a mode ('R', 'C' or 'L'),
// from the one table of ranges; "-----" outside it or where the number cannot
// be written.
TShortText ValueCaption(char mode, double value);
// With the value's relative uncertainty: a fourth digit where it is below 0.05 %.
TShortText ValueCaption(char mode, double value, double uncertainty);
TShortText ResistanceCaption(double Rx);
TShortText CapacitanceCaption(double Cx);
TShortText InductanceCaption(double Lx);

// The 'R' rule as a whole: OpenRp taken out in parallel, ShortRs in series.
TShortText ResistanceCaption(double Rp, double OpenRp, double ShortRs);
