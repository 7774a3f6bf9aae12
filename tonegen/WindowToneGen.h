#pragma once
// The stored settings of the meter window's tone generator, as the window's
// layout holds them: read into the window's TToneGen (named "ToneGen") while
// it is Loading. They make a looping, one-second, mono, 16-bit, 96000 per
// second sine at 100 % left and 50 % right; the window sets the frequency and
// both volumes itself before the first Play.

#include "platform/ui/Component.h"

inline constexpr const char* WindowToneGenName = "ToneGen";

TStoredSettings WindowToneGenSettings();
