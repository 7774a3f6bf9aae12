#pragma once
// The output-level search: a bisection of the tone's left volume that brings the
// recorded drive voltage (the right input's peak) near 60 % of full scale.
// 64 %, then steps of 32, 16, 8, 4, 2 and 1 %, each change followed by one
// buffer that is passed over: 14 buffers in all.

#include "engine/DisplayModel.h"
#include "engine/MeterState.h"
#include "engine/ToneChange.h"

inline constexpr int LevelTarget = 19661;      // 60 % of 32768
inline constexpr int LevelLowerBound = 13107;  // 40 %
inline constexpr int LevelUpperBound = 26214;  // 80 %
inline constexpr int LevelStartVolume = 64;
inline constexpr int LastLevelStep = 13;
inline constexpr int FullVolume = 100;

// Starts a search while measuring when the level has left 40 % to 80 % and the
// tone can still be made louder or softer. A running search only gets the caption.
void CheckLevelTrigger(TMeterState& state, TDisplayModel& display, int leftVolume);

// One buffer of a running search, in place of evaluation and display.
TToneChange LevelSearchStep(TMeterState& state, TDisplayModel& display);
