#pragma once
// Every change the window asks of the meter, shaped as a buffer's intake is:
// each takes the meter state and the display controls, sets both, and returns
// what only the window can carry out (the tone, its height, its button
// colours). None calls into the window, so the engine's tests run each rule
// alone and a whole calibration through the same functions the window calls.
//
//   void TMainForm::RLabelClick() { Apply(ModeCommand(MeterState, Display, Tone(), 'R')); }

#include <optional>
#include <string_view>

#include "engine/DisplayControls.h"
#include "engine/MeterState.h"
#include "engine/MeterStep.h"
#include "engine/ToneChange.h"

// Output levels of the tone, percent.
inline constexpr int MeasuringLevel = 64;
inline constexpr int FixedLevel = 80;

// Buffers passed over after a command changed the tone's frequency.
inline constexpr std::int32_t CommandSkipBuffers = 3;

// Where the selector's dot stands for each quantity, and the test frequency
// the quantity is measured at.
struct TModeSetting {
  char Mode;
  int DotLeft, DotTop;
  bool HighFrequency;
};
inline constexpr TModeSetting ModeSettings[] = {
    {'R', 325, 26, false},
    {'C', 331, 37, false},
    {'L', 325, 48, true},
};

// The four stray values of the leads, as a calibration leaves them.
struct TStrayValues {
  double OpenRp = 0.0;
  double ShortRs = 0.0;
  double StrayCapacitance = 0.0;
  double StrayInductance = 0.0;
  bool operator==(const TStrayValues&) const = default;
};

// ---- Start-up and the sound card.

// Window creation: the start values, no sound card yet, and the controls that
// wait for the first result hidden.
void CreateMeter(TMeterState& state, TDisplayControls& display);

// The capture was opened and started, or failed to.
void TakeCaptureStart(TMeterState& state, TDisplayControls& display, bool started);

// A failure that leaves the meter passive: the cause in the display and the
// measurement controls gone.
void ShowSoundcardError(TMeterState& state, TDisplayControls& display, std::string_view cause);

// The recorder stopped itself: the last reading is no longer current.
void ShowRecordingStopped(TMeterState& state, TDisplayControls& display);

// A calibration file was read; `calibrated` when reading it met no error.
// Values that did not convert come as 0.
void LoadStrayValues(TMeterState& state, const TStrayValues& values, bool calibrated);
TStrayValues StrayValues(const TMeterState& state);

// The end of a good start: the tone plays, the first buffers are passed over.
TMeterStep StartMeasuring(TMeterState& state, TDisplayControls& display);

// ---- The user's commands.

// calibrate, or continue a calibration that waits for the user.
TMeterStep CalibrateCommand(TMeterState& state, TDisplayControls& display);

// R, C or L; any other letter does nothing.
TMeterStep ModeCommand(TMeterState& state, TDisplayControls& display, const TToneReading& tone,
                       char mode);

// Fixed output level on, or stop it.
TMeterStep FixedLevelCommand(TMeterState& state, TDisplayControls& display);

// At fixed level: the other test frequency.
TMeterStep FrequencyCommand(TMeterState& state, TDisplayControls& display,
                            const TToneReading& tone);

// The test frequency while measuring: one for every mode, auto, or each mode's
// own; "adjusting frequency" while the tone moves. Nothing, with nothing
// changed, during a calibration (it keeps to its own frequencies) or when
// the sound card failed.
std::optional<TMeterStep> TestFrequencyCommand(TMeterState& state, TDisplayControls& display,
                                               const TToneReading& tone,
                                               const TFrequencyChoice& choice);

// Measuring goes on at `hertz`: the result hides behind "adjusting frequency"
// until the buffers of the new tone arrive.
TMeterStep AdjustFrequency(TMeterState& state, TDisplayControls& display, int hertz);

// The diagnostics panel on or off.
TMeterStep DiagnosticsCommand(TMeterState& state, TDisplayControls& display);
