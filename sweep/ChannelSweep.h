#pragma once
// A sweep run while the calibration waits for its through step, with the wire
// across the reference: each point is the left input over the right at its
// frequency, and the points become the calibration's channel table.

#include <string>
#include <vector>

#include "engine/CalibrationSet.h"
#include "engine/MeterState.h"
#include "sweep/Sweep.h"

// The meter waits for the through wire: a sweep now measures the channels.
bool AwaitsThrough(const TMeterState& state);

// The line a channel point is told in, the n-th of `total`.
std::string ChannelPointLine(const TSweepPoint& point, std::size_t n, std::size_t total);

// The points as a table: each ratio with its standard error. A point whose
// ratio or uncertainty is not a finite number is left out, and its frequency
// read by the gain and delay of the through step.
TChannelTable ChannelTableOf(const std::vector<TSweepPoint>& points);
