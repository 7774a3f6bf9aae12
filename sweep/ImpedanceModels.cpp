/*
 * Computes the complex impedance of each circuit model from its element values, and ties each
 * model to its name and element list. Lookups by model or by name scan one constant table.
 * ModelImpedance does not use that table: its switch picks values by position, so its indices must
 * follow the order of the element arrays. The fitting code also picks values by position, so
 * reordering an array means changing the formulas and the fit's start values and derived figures
 * with it.
 */
#include "sweep/ImpedanceModels.h"

#include <algorithm>
#include <cctype>
#include <numbers>

namespace {

using TComplex = std::complex<double>;

// Elements only points at one of the arrays below, which live as long as the program, so a span
// handed out by ModelElements stays valid.
struct TModelInfo {
  TCircuitModel Model;
  std::string_view Name;
  std::span<const TModelElement> Elements;
};

constexpr TModelElement R{"R", "ohm", "resistance"};
constexpr TModelElement C{"C", "F", "capacitance"};
constexpr TModelElement L{"L", "H", "inductance"};
constexpr std::array ElementsR{R};
constexpr std::array ElementsC{C};
constexpr std::array ElementsL{L};
constexpr std::array ElementsRC{R, C};
constexpr std::array ElementsRL{R, L};
constexpr std::array ElementsRLC{R, L, C};
// C comes first here, unlike in ElementsRLC, although the circuit is the same series R, L, C.
constexpr std::array ElementsCapacitor{C,
                                       TModelElement{"ESR", "ohm", "equivalent series resistance"},
                                       TModelElement{"ESL", "H", "equivalent series inductance"}};
constexpr std::array ElementsCoil{L, TModelElement{"R", "ohm", "winding resistance"},
                                  TModelElement{"Cp", "F", "capacitance across the coil"}};
constexpr TModelElement Re{"Re", "ohm", "voice coil resistance"};
constexpr TModelElement Le{"Le", "H", "voice coil inductance"};
constexpr TModelElement Res{"Res", "ohm", "mechanical losses as a resistance"};
constexpr TModelElement Lces{"Lces", "H", "suspension compliance as an inductance"};
constexpr TModelElement Cmes{"Cmes", "F", "moving mass as a capacitance"};
constexpr std::array ElementsLoudspeaker{Re, Le, Res, Lces, Cmes};
// Rle takes place 2, which moves Res, Lces and Cmes from places 2, 3, 4 of the plain loudspeaker
// to 3, 4, 5.
constexpr std::array ElementsLossyLoudspeaker{
    Re, Le, TModelElement{"Rle", "ohm", "eddy-current losses across Le"}, Res, Lces, Cmes};

// Names must be in lower case: CircuitModelNamed lowers only the typed text before comparing.
constexpr std::array Models{
    TModelInfo{TCircuitModel::cmR, "r", ElementsR},
    TModelInfo{TCircuitModel::cmC, "c", ElementsC},
    TModelInfo{TCircuitModel::cmL, "l", ElementsL},
    TModelInfo{TCircuitModel::cmSeriesRC, "series-rc", ElementsRC},
    TModelInfo{TCircuitModel::cmParallelRC, "parallel-rc", ElementsRC},
    TModelInfo{TCircuitModel::cmSeriesRL, "series-rl", ElementsRL},
    TModelInfo{TCircuitModel::cmParallelRL, "parallel-rl", ElementsRL},
    TModelInfo{TCircuitModel::cmSeriesRLC, "series-rlc", ElementsRLC},
    TModelInfo{TCircuitModel::cmParallelRLC, "parallel-rlc", ElementsRLC},
    TModelInfo{TCircuitModel::cmCapacitor, "capacitor", ElementsCapacitor},
    TModelInfo{TCircuitModel::cmCoil, "coil", ElementsCoil},
    TModelInfo{TCircuitModel::cmLoudspeaker, "loudspeaker", ElementsLoudspeaker},
    TModelInfo{TCircuitModel::cmLossyLoudspeaker, "lossy-loudspeaker", ElementsLossyLoudspeaker},
};

// The search result is dereferenced unchecked, so an enumerator added to TCircuitModel needs a row
// in Models.
const TModelInfo& InfoOf(TCircuitModel model) {
  return *std::find_if(Models.begin(), Models.end(),
                       [model](const TModelInfo& m) { return m.Model == model; });
}

// Admittances add in parallel; summing them keeps an infinite resistance (an
// open) harmless where products of impedances would not be.
TComplex ParallelOf(std::initializer_list<TComplex> admittances) {
  TComplex sum = 0.0;
  for (const TComplex& y : admittances) sum += y;
  return 1.0 / sum;
}

}  // namespace

std::string_view CircuitModelName(TCircuitModel model) { return InfoOf(model).Name; }

// The comparison covers both lengths, so "series" does not match "series-rc". The cast is needed
// because std::tolower is undefined for negative char values.
std::optional<TCircuitModel> CircuitModelNamed(std::string_view name) {
  for (const TModelInfo& m : Models)
    if (std::equal(name.begin(), name.end(), m.Name.begin(), m.Name.end(),
                   [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; }))
      return m.Model;
  return {};
}

std::span<const TModelElement> ModelElements(TCircuitModel model) { return InfoOf(model).Elements; }

// The values must be as many as ModelElements lists; the count is not checked. The frequency must
// be above zero, since a capacitor's impedance divides by it: 1 uF at 1 kHz gives w = 6283 and Z =
// -j 159 ohm.
std::complex<double> ModelImpedance(TCircuitModel model, std::span<const double> v,
                                    double frequency) {
  const double w = 2.0 * std::numbers::pi * frequency;
  const TComplex j(0.0, 1.0);
  const auto capacitor = [&](double c) { return 1.0 / (j * w * c); };
  const auto inductor = [&](double l) { return j * w * l; };
  switch (model) {
    case TCircuitModel::cmR:
      return v[0];
    case TCircuitModel::cmC:
      return capacitor(v[0]);
    case TCircuitModel::cmL:
      return inductor(v[0]);
    case TCircuitModel::cmSeriesRC:
      return v[0] + capacitor(v[1]);
    case TCircuitModel::cmParallelRC:
      return ParallelOf({1.0 / v[0], j * w * v[1]});
    case TCircuitModel::cmSeriesRL:
      return v[0] + inductor(v[1]);
    case TCircuitModel::cmParallelRL:
      return ParallelOf({1.0 / v[0], 1.0 / inductor(v[1])});
    case TCircuitModel::cmSeriesRLC:
      return v[0] + inductor(v[1]) + capacitor(v[2]);
    case TCircuitModel::cmParallelRLC:
      return ParallelOf({1.0 / v[0], 1.0 / inductor(v[1]), j * w * v[2]});
    case TCircuitModel::cmCapacitor:
      return capacitor(v[0]) + v[1] + inductor(v[2]);
    case TCircuitModel::cmCoil:
      // The winding resistance is in series with L inside one branch; Cp bridges the two together.
      return ParallelOf({1.0 / (v[1] + inductor(v[0])), j * w * v[2]});
    case TCircuitModel::cmLoudspeaker:
      // At resonance the admittances of Lces and Cmes cancel, which leaves Re + Res as the real
      // part: 6 and 30 ohm give 36.
      return v[0] + inductor(v[1]) + ParallelOf({1.0 / v[2], 1.0 / inductor(v[3]), j * w * v[4]});
    case TCircuitModel::cmLossyLoudspeaker:
      // As Rle grows its admittance goes to zero and this becomes the plain loudspeaker.
      return v[0] + ParallelOf({1.0 / v[2], 1.0 / inductor(v[1])}) +
             ParallelOf({1.0 / v[3], 1.0 / inductor(v[4]), j * w * v[5]});
  }
  return {};
}
