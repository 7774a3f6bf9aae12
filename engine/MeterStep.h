#pragma once
// What one step of the meter, a recorded buffer or a command, returns: the
// change of tone the window carries out, whether a display pass ran and what
// it showed, and the reading it showed. The engine sets the meter state and
// the display model itself; the window copies the model into its controls,
// re-queues the buffer and plays the tone, and whoever follows the meter (the
// log, the console, a sweep, a script) reads the step and the model, never the
// controls.

#include <complex>
#include <cstdint>

#include "engine/Reading.h"
#include "engine/ToneChange.h"

enum class TShown : std::uint8_t {
  shNothing,  // no display pass ran
  shValue,    // a display pass showed the measured value
  shWarning,  // a display pass showed a level or calibration warning instead
};

// The left input over the right at the tone, while the through wire is in
// place and a sweep plays the tone, and the relative standard deviation of its
// noise. No frequency (0) when a step carries none.
struct TChannelReading {
  double Frequency = 0.0;
  std::complex<double> Ratio{1.0, 0.0};
  double Noise = 0.0;
  bool operator==(const TChannelReading&) const = default;
};

struct TMeterStep {
  TToneChange Tone;
  TShown Shown = TShown::shNothing;
  // The calibrate button was hidden while it may have been lit under the
  // pointer: the window gives it back its unlit colour.
  bool CalButtonReleased = false;
  // The diagnostics panel opened or closed; DiagnosticsOpen says which.
  bool PanelToggled = false;
  // When a display pass ran: the reading it showed (the mean while averaging)
  // with the level of the drive, and the buffer's own reading.
  TReading Reading{};
  TReading BufferReading{};
  TChannelReading Channels{};
  // A wave of many tones played for another part of the program (a sweep):
  // the buffer's samples wait in the state's arrays for it, the meter read
  // nothing of them.
  bool SamplesForOthers = false;

  // Each display pass is one reading, whatever it showed.
  bool HasReading() const { return Shown != TShown::shNothing; }
  bool HasChannels() const { return Channels.Frequency > 0.0; }
  bool operator==(const TMeterStep&) const = default;
};
