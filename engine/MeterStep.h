#pragma once
// What one step of the meter, a recorded buffer or a command, leaves for the
// window: the change of tone and what the display now shows. The engine sets
// the meter state and the display controls itself; only what needs the
// window's own parts (its tone generator, its height, its button colours) is
// passed back here.

#include <cstdint>

#include "engine/ToneChange.h"

enum class TShown : std::uint8_t {
  shNothing,  // no display pass ran
  shValue,    // a display pass showed the measured value
  shWarning,  // a display pass showed a level or calibration warning instead
};

struct TMeterStep {
  TToneChange Tone;
  TShown Shown = TShown::shNothing;
  // The calibrate button was hidden while it may have been lit under the
  // pointer: the window gives it back its unlit colour.
  bool CalButtonReleased = false;
  // The diagnostics panel opened or closed; DiagnosticsOpen says which.
  bool PanelToggled = false;

  // Each display pass is one reading, whatever it showed.
  bool Reading() const { return Shown != TShown::shNothing; }
  bool operator==(const TMeterStep&) const = default;
};
