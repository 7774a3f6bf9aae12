#pragma once
// The circuits a part's impedance curve is read as: ideal elements, their series
// and parallel pairs and triples, a real capacitor, a real coil and a
// loudspeaker. Each model is a formula Z(f) in a few positive element values.

#include <array>
#include <complex>
#include <optional>
#include <span>
#include <string_view>

enum class TCircuitModel {
  cmR,
  cmC,
  cmL,
  cmSeriesRC,
  cmParallelRC,
  cmSeriesRL,
  cmParallelRL,
  cmSeriesRLC,
  cmParallelRLC,
  cmCapacitor,         // C with its ESR and ESL in series
  cmCoil,              // L and its winding resistance, with a capacitance across both
  cmLoudspeaker,       // Re + Le before the parallel Res, Lces, Cmes of the moving mass
  cmLossyLoudspeaker,  // the same with the eddy-current loss across Le
};

// From the fewest elements to the most.
inline constexpr std::array AllCircuitModels{TCircuitModel::cmR,
                                             TCircuitModel::cmC,
                                             TCircuitModel::cmL,
                                             TCircuitModel::cmSeriesRC,
                                             TCircuitModel::cmParallelRC,
                                             TCircuitModel::cmSeriesRL,
                                             TCircuitModel::cmParallelRL,
                                             TCircuitModel::cmSeriesRLC,
                                             TCircuitModel::cmParallelRLC,
                                             TCircuitModel::cmCapacitor,
                                             TCircuitModel::cmCoil,
                                             TCircuitModel::cmLoudspeaker,
                                             TCircuitModel::cmLossyLoudspeaker};

// One element value of a model.
struct TModelElement {
  std::string_view Name;     // "R", "ESL", "Cmes"
  std::string_view Unit;     // "ohm", "F", "H"
  std::string_view Meaning;  // a few words for a person
};

// The name a person types and reads: "r", "series-rc", "coil", "loudspeaker".
std::string_view CircuitModelName(TCircuitModel model);
std::optional<TCircuitModel> CircuitModelNamed(std::string_view name);  // any case

// The model's element values, in the order every value vector follows.
std::span<const TModelElement> ModelElements(TCircuitModel model);

// Z at `frequency` (hertz) for element values in the order of ModelElements.
std::complex<double> ModelImpedance(TCircuitModel model, std::span<const double> values,
                                    double frequency);
