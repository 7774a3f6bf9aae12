#pragma once
// The window's controls that the engine and the commands drive, named by role.
// References only: the engine knows no window class, and a test hands it its own.

#include "platform/ui/Controls.h"

struct TDisplayControls {
  TLabel& InfoLabel;    // upper text line of the display panel
  TLabel& ExtraLabel;   // lower text line
  TLabel& ResultLabel;  // the measured value, over both lines
  TLabel& CalLabel;     // the calibrate / continue command
  TProgressBar& ProgressBar;
  TLabel& SpeakerLabel;    // diagnostics: output level
  TLabel& LineLeftLabel;   // diagnostics: recorded level, left input
  TLabel& LineRightLabel;  // diagnostics: recorded level, right input
  // The smaller line beneath the value; a display without one leaves it out.
  // It belongs to the value: whoever shows the value shows it, and it is seen
  // only while the value is.
  TLabel* SecondaryLabel = nullptr;
};
