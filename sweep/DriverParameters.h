#pragma once
// A loudspeaker's parameters for box design: the electrical ones from one fitted
// impedance curve, and the moving mass, the suspension's compliance, its
// equivalent air volume and the motor's force factor from a second curve, taken
// with a known mass on the cone or with the driver on a closed box of known
// volume. All in SI units: kg, m/N, m^3, T m.

#include <array>
#include <optional>
#include <string>

#include "sweep/ModelFit.h"
#include "sweep/Uncertain.h"

// What one impedance curve gives.
struct TDriverCurve {
  TUncertain Re;  // ohm
  TUncertain Le;  // henry; 0 when not known
  TUncertain Fs;  // hertz
  TUncertain Qms, Qes, Qts;
  // Of Re, Fs and Qes in this order: one fit gives them together, not each on
  // its own. The identity when they come from elsewhere.
  std::array<std::array<double, 3>, 3> Correlation{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
};

// From a fit of a loudspeaker model; nothing for any other model.
std::optional<TDriverCurve> DriverCurveOf(const TModelFit& fit);

// From values read another way (the three points of the curve, a data sheet),
// taken as independent; Qts follows from Qms and Qes.
TDriverCurve DriverCurveOf(TUncertain re, TUncertain fs, TUncertain qms, TUncertain qes);

struct TAir {
  double Density = 1.204;       // kg/m^3, at 20 degrees Celsius
  double SpeedOfSound = 343.2;  // m/s
};

double ConeAreaOfDiameter(double diameter);  // m^2 from m

// What the second curve adds. A value is missing where the method cannot give it
// from what it was given (Vas by added mass, or Mms, Cms and Bl by a known
// volume, without the cone area).
struct TDriverMechanics {
  std::optional<TUncertain> Mms;  // kg
  std::optional<TUncertain> Cms;  // m/N
  std::optional<TUncertain> Vas;  // m^3
  std::optional<TUncertain> Bl;   // T m
};

// The added mass m lowers fs to the loaded curve's; the cone area (m^2) may be
// zero when not known. Nothing, with `error` set to one line for the user, when
// the mass or area is not a positive number or the mass did not lower fs.
std::optional<TDriverMechanics> AddedMassMethod(const TDriverCurve& freeAir,
                                                const TDriverCurve& loaded, TUncertain mass,
                                                TUncertain coneArea, const TAir& air,
                                                std::string& error);

// The closed box of volume Vb (m^3) raises fs to fc and Qes to Qec.
std::optional<TDriverMechanics> KnownVolumeMethod(const TDriverCurve& freeAir,
                                                  const TDriverCurve& boxed, TUncertain boxVolume,
                                                  TUncertain coneArea, const TAir& air,
                                                  std::string& error);
