#pragma once
// The meter's display as text, for the console, the log and scripts that wait
// for a message: what a person looking at the window would read off it, taken
// from the display model the engine wrote.

#include <optional>
#include <string>
#include <string_view>

#include "engine/DisplayModel.h"

// The visible texts of ResultLabel and the secondary line beneath it, or of
// InfoLabel and ExtraLabel, joined by " | "; then the progress as "45 %"
// while the progress bar shows; then, while the diagnostics panel is open,
// its three readings and the settings it names. Nothing when all of that is
// empty.
std::optional<std::string> DisplayLine(const TDisplayModel& display);

// Whether one visible text of the display panel contains text, ignoring the
// case of ASCII letters.
bool DisplayShows(const TDisplayModel& display, std::string_view text);
