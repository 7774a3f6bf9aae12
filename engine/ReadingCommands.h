#pragma once
// The commands a handheld meter has beside its range switch: the equivalent
// circuit of the value, a relative reading against a reference taken from the
// display, and a hold that freezes the display. Each changes the meter state
// and the display controls only; the next buffer carries it on.

#include <optional>
#include <string_view>

#include "engine/DisplayModel.h"
#include "engine/MeterState.h"

// 'P', 'S' or 'A' for "parallel", "series" or "auto"; nothing for another word.
std::optional<char> ModelNamed(std::string_view word);
// The word for a model setting.
std::string_view ModelName(char model);

// Sets the model of the primary value; from the next reading on.
void SetModel(TMeterState& state, char model);

// Relative off, or on with the value now shown as the reference. False, with
// nothing changed, while the display is held, or when relative is off and no
// value is shown to take.
bool ToggleRelative(TMeterState& state, TDisplayModel& display);

// Hold on or off. While on, the display passes leave the display as it is.
void ToggleHold(TMeterState& state, TDisplayModel& display);

// The secondary line's mark while the display is held.
inline constexpr std::string_view HoldMark = "hold  ";
