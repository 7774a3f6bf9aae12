#include "platform/sound/simulated/Circuit.h"

#include <cmath>

namespace {

using C = std::complex<double>;

// Admittance of one line input to ground.
C InputAdmittance(const TSimOptions& options, double omega) {
  const double conductance = std::isinf(options.InputResistance) ? 0.0
                             : options.InputResistance == 0      ? INFINITY
                                                                 : 1.0 / options.InputResistance;
  return {conductance, omega * options.InputCapacitance};
}

// The component with the stray capacitance across it, seen at the terminals.
TImpedance AtTerminals(const TSimOptions& options, const TTestPart& component, double omega) {
  const TImpedance part = component.ImpedanceAt(omega);
  const C stray(0, omega * options.StrayCapacitance);
  if (!part.Open && part.Z == C(0, 0)) return {C(0, 0), false};
  const C admittance = stray + (part.Open ? C(0, 0) : 1.0 / part.Z);
  if (admittance == C(0, 0)) return {C(0, 0), true};
  return {1.0 / admittance, false};
}

// The node's share of a source through series impedance z: load / (z + load).
C Divide(C series, const TImpedance& load) {
  if (load.Open) return 1.0;
  if (load.Z == C(0, 0)) return 0.0;
  return load.Z / (series + load.Z);
}

// Parallel of an admittance to ground and a branch impedance, as an impedance.
TImpedance ParallelWith(C admittance, const TImpedance& branch) {
  if (std::isinf(admittance.real())) return {C(0, 0), false};
  if (!branch.Open && branch.Z == C(0, 0)) return {C(0, 0), false};
  const C total = admittance + (branch.Open ? C(0, 0) : 1.0 / branch.Z);
  if (total == C(0, 0)) return {C(0, 0), true};
  return {1.0 / total, false};
}

}  // namespace

TLineResponse CircuitResponse(const TSimOptions& options, const TTestPart& component,
                              double omega) {
  const C input = InputAdmittance(options, omega);

  TImpedance terminals = AtTerminals(options, component, omega);
  const C leads(options.LeadResistance, omega * options.LeadInductance);
  if (!terminals.Open) terminals.Z += leads;

  // left node: left input in parallel with leads and component
  const TImpedance left = ParallelWith(input, terminals);
  const double reference = component.BridgesReference() ? 0.0 : options.ReferenceResistance;
  const C leftPerDrive = Divide(reference, left);

  // drive node: right input in parallel with reference plus left node
  TImpedance behindReference = left;
  if (!behindReference.Open) behindReference.Z += reference;
  const TImpedance drive = ParallelWith(input, behindReference);
  const C drivePerSource = Divide(options.OutputImpedance, drive);

  return {leftPerDrive * drivePerSource, drivePerSource};
}
