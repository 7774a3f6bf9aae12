#pragma once
// From the divider's impedance to a reading: the open/short compensation of
// the test leads, the series and parallel equivalents, the primary value in
// the chosen model and how far the buffer's noise lets it be trusted.
//
// The leads are a short in series, Zs = ShortRs + j w StrayInductance, and an
// open across the terminals, Yo = 1/OpenRp + j w StrayCapacitance, at the
// frequency of the reading:  Zdut = (Zm - Zs) / (1 - (Zm - Zs) Yo).

#include <complex>

#include "engine/Evaluation.h"
#include "engine/MeterState.h"
#include "engine/Reading.h"

// The left input's gain and phase against the right's at `hertz`, as the
// through step measured them: a gain and a delay between its two frequencies.
// 1 without a through step. Within the range of a through sweep, its table.
std::complex<double> ChannelRatio(const TMeterState& state, double hertz);

// The standard error of ChannelRatio, relative, in its gain and its phase alike.
double ChannelErrorAt(const TMeterState& state, double hertz);

// The divider's impedance with the channels taken out: what it would be had
// both inputs the same gain and delay (ratio 1, the reference fitted).
std::complex<double> ChannelCorrected(std::complex<double> Zm, std::complex<double> channels,
                                      double reference);

// The compensation with the calibration values in `state`. An OpenRp that is
// not a positive finite number (no calibration) stands for no open loss.
std::complex<double> CompensatedImpedance(const TMeterState& state, std::complex<double> Zm,
                                          double omega);

// The value the display shows for `mode` ('R', 'C' or 'L') in `model` ('P' or
// 'S'), in SI units. Infinite where the model has no finite value.
double PrimaryValue(std::complex<double> Z, char mode, char model, double omega);

// 'P' or 'S' for a model setting of the meter ('P', 'S' or 'A').
char ResolvedModel(char setting, std::complex<double> Z, double reference);

// Fills `reading` (kept by the caller, so that its texts keep their room) from
// the buffer's evaluation and the meter's mode, model and calibration.
void MakeReading(const TMeterState& state, const TEvaluation& evaluation, TReading& reading);
