#pragma once
// What the engine wants the window's controls to show, as plain values named
// after the controls: each label's caption and visibility, the progress bar's
// position, the selector's dot. The engine and its commands write it; the form
// copies it into its controls, and the console, the log and a script's
// wait-for read it, never the controls.

#include <string>

struct TLabelModel {
  std::string Caption;
  bool Visible = true;
  bool operator==(const TLabelModel&) const = default;
};

// Percent, 0 to 100.
struct TBarModel {
  int Position = 0;
  bool Visible = true;
  bool operator==(const TBarModel&) const = default;
};

// The selector's dot: where it stands on the knob.
struct TDotModel {
  int Left = 0;
  int Top = 0;
  bool operator==(const TDotModel&) const = default;
};

struct TButtonModel {
  bool Visible = true;
  bool operator==(const TButtonModel&) const = default;
};

struct TDisplayModel {
  TLabelModel InfoLabel;    // upper text line of the display panel
  TLabelModel ExtraLabel;   // lower text line
  TLabelModel ResultLabel;  // the measured value, over both lines
  TLabelModel CalLabel;     // the calibrate / continue command
  TBarModel ProgressBar;
  TLabelModel SpeakerLabel;    // diagnostics: output level
  TLabelModel LineLeftLabel;   // diagnostics: recorded level, left input
  TLabelModel LineRightLabel;  // diagnostics: recorded level, right input
  // What the commands drive besides the display.
  TDotModel SelectShape;  // the dot on the selector knob beside the letter of Mode
  TLabelModel RLabel;
  TLabelModel CLabel;
  TLabelModel LLabel;
  TLabelModel LevelLabel;  // diagnostics: fixed output level on / stop
  TLabelModel FreqLabel;   // diagnostics: the other test frequency at fixed level
  TButtonModel FreqShape;  // the button under FreqLabel
  // The smaller line beneath the value. It belongs to the value: whoever
  // shows the value shows it, and it is seen only while the value is.
  TLabelModel SecondaryLabel;
  // The diagnostics panel is open, and the settings it names beside the
  // level button: the reference resistor and the tone measured at.
  bool DiagnosticsOpen = false;
  TLabelModel ReferenceLabel;
  TLabelModel TestFrequencyLabel;
  bool operator==(const TDisplayModel&) const = default;
};
