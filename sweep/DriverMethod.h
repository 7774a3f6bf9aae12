#pragma once
// A loudspeaker's mechanics from two sweeps of one driver: the first in free
// air, read back from its CSV, and the one just made, with a known mass on the
// cone or on a closed box of known volume. Both curves are fitted to the
// loudspeaker model; the method turns the shift of the resonance into Mms,
// Cms, Vas and Bl.

#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "sweep/DriverParameters.h"
#include "sweep/ModelFit.h"
#include "sweep/Sweep.h"

struct TDriverMethod {
  enum TKind { dmAddedMass, dmKnownVolume } Kind = dmAddedMass;
  double Added = 0.0;       // kg of the added mass, or m^3 of the box
  double ConeArea = 0.0;    // m^2; 0 when not known
  std::string FreeAirFile;  // the free-air sweep's CSV
  TCircuitModel Model = TCircuitModel::cmLoudspeaker;
  TAir Air;
  std::optional<TDriverCurve> FreeAir;  // from FreeAirFile, once read
};

// The points of a CSV as the sweep wrote it, found by its header's names;
// nothing, with `error` one line for the user, when it is not such a file or
// holds no point.
std::optional<std::vector<TSweepPoint>> ReadSweepCsvPoints(std::istream& in, std::string& error);

// Reads and fits the free-air sweep the method names, keeping its curve in
// it; false with `error` set when the file cannot be read or fitted.
bool ReadFreeAir(TDriverMethod& method, std::string& error);

// The mechanics from the free-air curve and `second`, the fit of the other
// sweep; nothing, with `error` set, when the method cannot give them.
std::optional<TDriverMechanics> MechanicsOf(const TDriverMethod& method, const TModelFit& second,
                                            std::string& error);
