#pragma once
// The small-signal parameters of a loudspeaker from one impedance curve, as a box
// designer needs them: the voice coil's resistance, the mechanical resonance and
// its quality factors. The curve is read as a voice coil (Re in series with Le)
// before a parallel R, L, C that stands for the moving mass on its suspension.

#include <optional>
#include <vector>

#include "sweep/Sweep.h"

struct TLoudspeaker {
  double Re = 0.0;    // ohm, the voice coil's resistance
  double Le = 0.0;    // henry, the voice coil's inductance
  double Fs = 0.0;    // hertz, the mechanical resonance
  double Zmax = 0.0;  // ohm, |Z| at Fs without the coil's inductance
  double Qms = 0.0, Qes = 0.0, Qts = 0.0;
};

// Nothing when the curve shows no resonance peak well inside the band.
std::optional<TLoudspeaker> LoudspeakerParameters(const std::vector<TSweepPoint>& points);
