#pragma once
// Every change the window asks of the meter, shaped as a buffer's intake is:
// each takes the meter state and the display controls, sets both, and returns
// what only the window can carry out (the tone, its height, its button
// colours). None calls into the window, so the engine's tests run each rule
// alone and a whole calibration through the same functions the window calls.
//
//   void TMainForm::RLabelClick() { Apply(ModeCommand(MeterState, Display, Tone(), 'R')); }

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/DisplayModel.h"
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
void CreateMeter(TMeterState& state, TDisplayModel& display);

// The capture was opened and started, or failed to.
void TakeCaptureStart(TMeterState& state, TDisplayModel& display, bool started);

// A failure that leaves the meter passive: the cause in the display and the
// measurement controls gone.
void ShowSoundcardError(TMeterState& state, TDisplayModel& display, std::string_view cause);

// The recorder stopped itself: the last reading is no longer current.
void ShowRecordingStopped(TMeterState& state, TDisplayModel& display);

// A calibration file was read; `calibrated` when reading it met no error.
// Values that did not convert come as 0.
void LoadStrayValues(TMeterState& state, const TStrayValues& values, bool calibrated);
TStrayValues StrayValues(const TMeterState& state);

// The end of a good start: the tone plays, the first buffers are passed over.
TMeterStep StartMeasuring(TMeterState& state, TDisplayModel& display);

// ---- The user's commands.

// calibrate, or continue a calibration that waits for the user.
TMeterStep CalibrateCommand(TMeterState& state, TDisplayModel& display);

// R, C or L; any other letter does nothing.
TMeterStep ModeCommand(TMeterState& state, TDisplayModel& display, const TToneReading& tone,
                       char mode);

// Fixed output level on, or stop it.
TMeterStep FixedLevelCommand(TMeterState& state, TDisplayModel& display);

// At fixed level: the other test frequency.
TMeterStep FrequencyCommand(TMeterState& state, TDisplayModel& display, const TToneReading& tone);

// The test frequency while measuring: one for every mode, auto, or each mode's
// own; "adjusting frequency" while the tone moves. Nothing, with nothing
// changed, during a calibration (it keeps to its own frequencies) or when
// the sound card failed. Given after the card opened but before the start,
// the choice is kept for the start to play.
std::optional<TMeterStep> TestFrequencyCommand(TMeterState& state, TDisplayModel& display,
                                               const TToneReading& tone,
                                               const TFrequencyChoice& choice);

// Measuring goes on at `hertz`: the result hides behind "adjusting frequency"
// until the buffers of the new tone arrive.
TMeterStep AdjustFrequency(TMeterState& state, TDisplayModel& display, int hertz);

// The diagnostics panel on or off.
TMeterStep DiagnosticsCommand(TMeterState& state, TDisplayModel& display);

// The resistor fitted between the drive and the terminals, in ohm, and its
// tolerance (relative), from the next reading on; the calibration kept for it
// comes into force. False, with nothing changed, for a value no resistor has
// (not above 0, or not finite) or a tolerance that is not from 0 to below 1.
bool ReferenceCommand(TMeterState& state, double ohms,
                      double tolerance = DefaultReferenceTolerance);

// How every buffer from now on is read.
void EstimatorCommand(TMeterState& state, TEstimator estimator);

// ---- The tone for another part of the program (a sweep's points).

// The tone to `hertz`; the buffers that let the line input forget the old
// tone pass first, as after the start.
TMeterStep ToneCommand(TMeterState& state, double hertz);

// Many tones at once, the loop `wave` at the level the sine had: the buffers
// are left to the caller (TMeterStep::SamplesForOthers) until a tone of the
// meter's own plays again; none is passed over, the caller lets its own pass.
TMeterStep WaveToneCommand(TMeterState& state, std::shared_ptr<const std::vector<double>> wave);

// The tone back to the frequency of the mode, after the buffers a command
// lets pass.
TMeterStep ModeToneCommand(TMeterState& state);

// One of the commands above with its arguments bound, for a caller that does
// not own the meter: the owner runs it on its state and display and carries
// out the step as it does its own.
using TMeterCommand = std::function<TMeterStep(TMeterState&, TDisplayModel&)>;
