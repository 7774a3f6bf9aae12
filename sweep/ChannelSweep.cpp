/*
 * Tells when a sweep measures the channels, words each of its points for the user and gathers the
 * points into the calibration's channel table.
 */
#include "sweep/ChannelSweep.h"

#include <cmath>
#include <numbers>

#include "engine/CalibrationCommands.h"
#include "engine/Reading.h"
#include "sweep/SweepCsv.h"

bool AwaitsThrough(const TMeterState& state) {
  // The phase alone is not enough: the cycle must be idle too.
  return state.CalPhase == ThroughWaitPhase && state.CycleCount == CycleIdle;
}

std::string ChannelPointLine(const TSweepPoint& point, std::size_t n, std::size_t total) {
  return "channels " + std::to_string(n) + " of " + std::to_string(total) + ": " +
         SweepFrequencyText(point.Frequency) + " Hz, gain " + Rounded(std::abs(point.Z), 6) +
         ", phase " + Rounded(std::arg(point.Z) * 180.0 / std::numbers::pi, 4) + " deg, \u00b1" +
         Rounded(point.Uncertainty * 100, 2) + " %";
}

TChannelTable ChannelTableOf(const std::vector<TSweepPoint>& points) {
  TChannelTable table;
  for (const TSweepPoint& p : points) {
    // The run states its points at the coverage factor; the table keeps one sigma.
    const TChannelPoint point{p.Frequency, p.Z, p.Uncertainty / CoverageFactor};
    table.push_back(point);
    // The check sees the whole table, so running it after each addition lets a bad point drop out
    // alone and keeps the others.
    if (!ValidChannelTable(table)) table.pop_back();
  }
  return table;
}
