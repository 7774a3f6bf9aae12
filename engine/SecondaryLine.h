#pragma once
// The smaller line beneath the value: what a handheld meter shows beside the
// main reading. D and ESR for a capacitor, Q and the series resistance for an
// inductor, the phase angle and |Z| for a resistor, then the uncertainty; in
// relative mode the deviation from the reference instead; and for a reading
// that shows no value, why not. While averaging, each ends with the count of
// readings in the mean.

#include <string_view>

#include "engine/MeterState.h"
#include "engine/Reading.h"
#include "units/NumberText.h"

// Before the count of readings in the value while averaging: "avg 16".
inline constexpr std::string_view AverageMark = "avg ";

// The text of the line for `reading` with the meter's relative setting.
TShortText SecondaryText(const TMeterState& state, const TReading& reading);

// The pieces, for the tests and for anyone who writes a reading elsewhere.
// 3 significant digits, or fewer where the absolute uncertainty (2 sigma)
// leaves no more.
TShortText LossText(double DorQ, double uncertainty = 0.0);
// The display's ranges, 3 digits below 100 Ohm, or fewer as above.
TShortText ResistanceText(double ohm, double uncertainty = 0.0);
TShortText UncertaintyText(double relative);  // "±0.3 %"
TShortText DeviationText(double relative);    // "+1.25 %"
