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
  // What the commands drive besides the display.
  TShape& SelectShape;  // the dot on the selector knob beside the letter of Mode
  TLabel& RLabel;
  TLabel& CLabel;
  TLabel& LLabel;
  TLabel& LevelLabel;  // diagnostics: fixed output level on / stop
  TLabel& FreqLabel;   // diagnostics: the other test frequency at fixed level
  TShape& FreqShape;   // the button under FreqLabel
};
