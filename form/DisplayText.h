#pragma once
// The meter's display as text, for the console and for scripts that wait for
// a message: what a person looking at the window would read off it.

#include <optional>
#include <string>
#include <string_view>

#include "form/MainForm.h"

// The visible texts of ResultLabel and the secondary line beneath it, or of
// InfoLabel and ExtraLabel, joined by
// " | "; then the progress as "45 %" while the progress bar shows; then, while
// the diagnostics panel is open, its three readings. Nothing when all of that
// is empty.
std::optional<std::string> DisplayLine(const TMainForm& form);

// Whether one visible text of the display panel contains text, ignoring the
// case of ASCII letters.
bool DisplayShows(const TMainForm& form, std::string_view text);
