#pragma once
// Which calibration is in force: the one kept for the reference resistor
// fitted now, chosen whenever the calibrations or the reference change; and
// the end of a calibration, finished or given up.

#include <cstdint>
#include <optional>

#include "engine/DisplayModel.h"
#include "engine/MeterState.h"
#include "engine/MeterStep.h"

// The calibration's phases after open and short: waiting for the wire across
// the reference (the through step), then the channels at the low and at the
// high frequency.
inline constexpr std::uint8_t ThroughWaitPhase = 5;
inline constexpr std::uint8_t ThroughLowPhase = 6;
inline constexpr std::uint8_t ThroughHighPhase = 7;

// The calibration kept for the reference fitted now comes into force. When
// others are kept but none for it, no strays are taken out and every reading
// asks for a calibration; when none is kept, nothing changes.
void SelectCalibration(TMeterState& state);

// The calibrations a file kept, the first the one saved last.
void LoadCalibrations(TMeterState& state, const TCalibrationSet& set);

// The strays just measured become the calibration for the reference fitted,
// put first so that a reader of only the first one takes the newest.
void KeepCalibration(TMeterState& state);

// What the calibration file keeps: every calibration, the one whose reference
// was not named taken as made with the resistor fitted now, and the strays in
// force (when no calibration runs) as the one for that resistor.
TCalibrationSet CalibrationsKept(const TMeterState& state);

// Gives up the calibration that runs: the one before stays in force and
// measuring goes on. Nothing when none runs.
std::optional<TMeterStep> CancelCalibrationCommand(TMeterState& state, TDisplayModel& display);

// A through sweep has ended while the calibration waits for the through step:
// its channels (at most MaxChannelPoints of them, spread over its range) go
// with the calibration and the prompt comes back. False, with nothing
// changed, at any other time or for a table that is not valid.
bool KeepChannelTable(TMeterState& state, TDisplayModel& display, const TChannelTable& table);
