#pragma once
// The best that one buffer's samples allow at a known frequency: the
// least-squares fit of a cos(w n) + b sin(w n) + offset to the samples, three
// parameters per channel. The accuracy report holds the meter's windowed
// transform against it on the same buffers.

#include <complex>
#include <span>

struct TSineFit {
  // x(n) = Re(Phasor e^{i w n}) + Offset, so Phasor = a - i b: its angle is
  // the phase in the sign convention of a circuit's impedance.
  std::complex<double> Phasor;
  double Offset = 0.0;
};

// The fit at omega radians per sample (0 < omega < pi). Samples whose three
// basis functions are linearly dependent (fewer than three samples, or omega
// at 0 or pi) give a zero phasor and their mean as the offset.
TSineFit FitSine(std::span<const double> samples, double omega);

// The impedance of the part from the fits of the two inputs, as the divider
// gives it: reference x left / (right - left).
std::complex<double> DividerImpedance(const TSineFit& left, const TSineFit& right,
                                      double reference);
