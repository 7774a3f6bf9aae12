#pragma once
// A steadier reading at the ends of the ranges: the averaging setting and the
// reading it gives, the mean of the last readings of one part (the running
// mean itself is engine/Averager.h).

#include <optional>
#include <string_view>

#include "engine/Averager.h"
#include "engine/Reading.h"
#include "units/NumberText.h"

struct TMeterState;
struct TEvaluation;

// How many readings auto takes into the mean next, with `count` in it now
// and the value's relative `uncertainty` from them: no more once it is below
// the target, else one more, up to the limit.
int AutoAverageWindow(int count, double uncertainty);

// "off", "auto" or a count of readings from 1 to LargestAverage, as typed;
// nothing for any other text. "1" is the same as "off".
std::optional<int> AverageNamed(std::string_view word);
// The word for a setting: "off", "auto" or the count.
TShortText AverageName(int setting);

// The averaging setting, from the next reading on, with a new mean.
void SetAverage(TMeterState& state, int setting);

// The reading to show of a buffer: its own reading with averaging off, else
// the mean of the readings of the same part with this one taken in.
// `raw` receives the buffer's own reading. Both are kept by the caller, so
// that their texts keep their room.
void MakeAveragedReading(TMeterState& state, const TEvaluation& evaluation, TReading& raw,
                         TReading& shown);
