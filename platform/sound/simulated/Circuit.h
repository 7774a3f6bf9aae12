#pragma once
// The measuring circuit around the card: the left output drives, through the
// output impedance, the drive node, which feeds the right line input and the
// reference resistor; the reference feeds the left line input and, through the
// test leads (series resistance and inductance, then stray capacitance across
// the terminals), the component. Each line input loads its node with its
// resistance and capacitance to ground.

#include <complex>

#include "platform/sound/simulated/ComponentText.h"
#include "platform/sound/simulated/SimOptions.h"

// Voltages at the two line inputs for 1 volt of open-circuit output.
struct TLineResponse {
  std::complex<double> Left;   // across the terminals
  std::complex<double> Right;  // at the drive node
};

TLineResponse CircuitResponse(const TSimOptions& options, const TTestPart& component, double omega);
