#include "engine/MeasurementCycle.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "engine/Averaging.h"
#include "engine/CalibrationCommands.h"
#include "engine/Commands.h"
#include "engine/Impedance.h"
#include "engine/ResultDisplay.h"

namespace {

// The open terminals' capacitance from the divider's impedance as it is: the
// evaluation clips a negative resistance to 0 before it forms the parallel
// capacitance, which then has no bound when the open terminals leave almost
// nothing across the reference, and the mean with it.
double OpenCapacitance(const TEvaluation& result) {
  if (!(result.Zm.real() < 0.0) || !(result.Frequency > 0.0)) return result.C;
  const double susceptance = (1.0 / result.Zm).imag();
  return susceptance > 0.0 ? susceptance / (result.Frequency * 2.0 * std::numbers::pi) : 0.0;
}

void Sum(double& sum, double& squares, double value, bool first) {
  sum = first ? value : sum + value;
  squares = first ? value * value : squares + value * value;
}

void SumOf(std::complex<double>& sum, std::complex<double> value, bool first) {
  sum = first ? value : sum + value;
}

// The left input over the right while both see the drive: Zm / (Zm + R).
std::complex<double> ThroughRatio(const TMeterState& state, std::complex<double> Zm) {
  if (!std::isfinite(std::abs(Zm))) return 1.0;
  return Zm / (Zm + state.ReferenceResistance);
}

// While the through wire waits and a sweep plays its tone: the channels at
// that tone, for the sweep to keep. The ratio's noise is that of left over
// difference scaled by the difference's share, which is small here.
TMeterStep ChannelStep(const TMeterState& state, const TEvaluation& result) {
  TMeterStep step;
  if (state.CalPhase != ThroughWaitPhase || !state.ToneForOthers) return step;
  const std::complex<double> ratio = ThroughRatio(state, result.Zm);
  step.Channels = {result.Frequency, ratio, result.Noise * std::abs(1.0 - ratio)};
  return step;
}

void Accumulate(TMeterState& state, const TEvaluation& result, bool first) {
  switch (state.CalPhase) {
    case 2: {
      state.StrayCapacitance =
          first ? OpenCapacitance(result) : state.StrayCapacitance + OpenCapacitance(result);
      state.OpenRp = first ? result.Rp : state.OpenRp + result.Rp;
      // The open terminals' scatter as the compensation takes them: as an
      // admittance, whose mean is bounded where the resistance's is not.
      const std::complex<double> y =
          result.Zm == std::complex<double>{} ? std::complex<double>{} : 1.0 / result.Zm;
      SumOf(state.OpenAdmittanceSum, y, first);
      state.StepSquares = first ? y.real() * y.real() : state.StepSquares + y.real() * y.real();
      state.StepSquaresOther =
          first ? y.imag() * y.imag() : state.StepSquaresOther + y.imag() * y.imag();
      break;
    }
    // The short in series, as the compensation takes it: its resistance at
    // the low frequency, its inductance at the high one, where w L stands out
    // of the resistance.
    case 3:
      Sum(state.ShortRs, state.StepSquares, result.Rs, first);
      SumOf(state.ShortLowSum, result.Zm, first);
      break;
    case 4:
      Sum(state.StrayInductance, state.StepSquares, result.Ls, first);
      SumOf(state.ShortHighSum, result.Zm, first);
      break;
    case ThroughLowPhase:
    case ThroughHighPhase: {
      const std::complex<double> ratio = ThroughRatio(state, result.Zm);
      SumOf(state.ThroughSum, ratio, first);
      state.StepSquares = first ? std::norm(ratio) : state.StepSquares + std::norm(ratio);
      break;
    }
    default:
      break;
  }
}

// The standard error of the mean of the buffers a step summed, from their
// scatter; widened by Student's factor for so few (t at 95 % over 2), so
// that the error stays covered at 2 sigma.
double StandardError(double sum, double squares) {
  constexpr double n = CalibrationBuffers;
  constexpr double StudentWidening = 2.262 / 2.0;
  const double variance = (squares - sum * sum / n) / (n - 1.0);
  if (!std::isfinite(variance)) return 0.0;
  return variance > 0.0 ? StudentWidening * std::sqrt(variance / n) : 0.0;
}

// The through step's ratio: the mean, and its standard error relative to it
// in each of its parts.
std::complex<double> ThroughMean(const TMeterState& state, double& error) {
  const std::complex<double> mean = state.ThroughSum / static_cast<double>(CalibrationBuffers);
  const double spread = StandardError(std::abs(state.ThroughSum), state.StepSquares);
  error = std::abs(mean) > 0.0 ? spread / std::abs(mean) / std::sqrt(2.0) : 0.0;
  return mean;
}

// End of the step with open terminals: ask for shorted ones.
void CloseOpenStep(TMeterState& state, TDisplayModel& display) {
  const double omega = state.LowFrequency * 2.0 * std::numbers::pi;
  state.OpenConductanceError = StandardError(state.OpenAdmittanceSum.real(), state.StepSquares);
  state.StrayCapacitanceError =
      StandardError(state.OpenAdmittanceSum.imag(), state.StepSquaresOther) / omega;
  state.StrayCapacitance = state.StrayCapacitance / CalibrationBuffers;
  state.OpenRp = state.OpenRp / CalibrationBuffers;
  state.CycleCount = CycleIdle;
  state.ResultShown = false;
  display.InfoLabel.Caption = "calibration step 2 : shortcircuit";
  display.ExtraLabel.Visible = true;
  display.ExtraLabel.Caption = "connections, click continue";
  display.CalLabel.Visible = true;
  display.CalLabel.Caption = "continue";
  state.CalPhase = 3;
  display.ProgressBar.Visible = false;
}

// End of the shorted step at the low frequency: on to the inductance at the high
// one, after a level search there.
TToneChange CloseShortStep(TMeterState& state, TDisplayModel& display) {
  state.ShortRsError = StandardError(state.ShortRs, state.StepSquares);
  state.ShortRs = state.ShortRs / CalibrationBuffers;
  state.SkipBuffers = StartSkipBuffers;
  state.CycleCount = 0;
  state.AutoLevelActive = true;
  state.AutoLevelStep = 0;
  display.InfoLabel.Visible = true;
  display.ExtraLabel.Visible = false;
  display.CalLabel.Visible = false;
  state.ResultShown = false;
  display.InfoLabel.Caption = "calibration step 2 ...";
  state.CalPhase = 4;
  return TToneChange::Frequency(state.HighFrequency);
}

// End of the shorted step at the high frequency: ask for the through wire.
void CloseInductanceStep(TMeterState& state, TDisplayModel& display) {
  state.StrayInductanceError = StandardError(state.StrayInductance, state.StepSquares);
  state.StrayInductance = state.StrayInductance / CalibrationBuffers;
  state.CycleCount = CycleIdle;
  state.ResultShown = false;
  state.AutoLevelActive = false;
  display.InfoLabel.Visible = true;
  display.InfoLabel.Caption = "calibration step 3 : through";
  display.ExtraLabel.Visible = true;
  display.ExtraLabel.Caption = "bridge the reference with a wire, terminals open, click continue";
  display.CalLabel.Visible = true;
  display.CalLabel.Caption = "continue";
  display.ProgressBar.Visible = false;
  state.CalPhase = ThroughWaitPhase;
}

// The through ratio at the low frequency is in: on to the high one.
TToneChange CloseThroughLowStep(TMeterState& state, TDisplayModel& display) {
  double error = 0.0;
  state.ChannelLow = ThroughMean(state, error);
  state.ChannelLowHz = state.LowFrequency;
  state.ChannelError = error;
  state.SkipBuffers = StartSkipBuffers;
  state.CycleCount = 0;
  display.InfoLabel.Visible = true;
  display.InfoLabel.Caption = "calibration step 3 ...";
  state.CalPhase = ThroughHighPhase;
  return TToneChange::Frequency(state.HighFrequency);
}

// The open and short steps saw the divider through the channels as they
// are: with the channels known, what they saw is worked out anew.
void CorrectForChannels(TMeterState& state) {
  const double n = CalibrationBuffers;
  const double R = state.ReferenceResistance;
  const std::complex<double> low = ChannelRatio(state, state.LowFrequency);
  const std::complex<double> high = ChannelRatio(state, state.HighFrequency);
  const double wLow = state.LowFrequency * 2.0 * std::numbers::pi;
  const double wHigh = state.HighFrequency * 2.0 * std::numbers::pi;
  // 1 / Zm' = (H (1 + R / Zm) - 1) / R: the mean admittance carries over as it is.
  const std::complex<double> open = (low * (1.0 + R * state.OpenAdmittanceSum / n) - 1.0) / R;
  if (open.real() > 0.0) state.OpenRp = 1.0 / open.real();
  state.StrayCapacitance = open.imag() / wLow;
  state.ShortRs = ChannelCorrected(state.ShortLowSum / n, low, R).real();
  state.StrayInductance = ChannelCorrected(state.ShortHighSum / n, high, R).imag() / wHigh;
}

TToneChange CloseThroughHighStep(TMeterState& state, TDisplayModel& display) {
  double error = 0.0;
  state.ChannelHigh = ThroughMean(state, error);
  state.ChannelHighHz = state.HighFrequency;
  state.ChannelError = std::max(state.ChannelError, error);
  CorrectForChannels(state);
  display.InfoLabel.Caption = "calibration done";
  KeepCalibration(state);
  display.ExtraLabel.Visible = false;
  state.CycleCount = CycleMeasuring;
  TToneChange tone;
  if (state.Mode == 'C' || state.Mode == 'R' || state.Mode == 'L')
    tone = TToneChange::Frequency(MeasuringFrequency(state, state.Mode));
  state.SkipBuffers = StartSkipBuffers;
  state.AutoLevelActive = false;
  display.CalLabel.Caption = "calibrate";
  display.ProgressBar.Visible = false;
  state.CalPhase = 0;
  return tone;
}

}  // namespace

TMeterStep RunMeasurementCycle(TMeterState& state, TDisplayModel& display,
                               const TEvaluation& result) {
  const int cycle = state.CycleCount;
  if (cycle == CycleIdle) return ChannelStep(state, result);
  if (cycle == 0) {
    ++state.ProgressCount;
    display.InfoLabel.Visible = true;
    display.ResultLabel.Visible = false;
    state.CycleCount = 1;
    Accumulate(state, result, true);
    return {};
  }
  if (cycle >= 1 && cycle < CycleClosing) {
    ++state.ProgressCount;
    ++state.CycleCount;
    Accumulate(state, result, false);
    return {};
  }
  if (cycle == CycleClosing) {
    display.InfoLabel.Caption = "";
    state.CycleCount = CycleMeasuring;
    switch (state.CalPhase) {
      case 2:
        CloseOpenStep(state, display);
        return {};
      case 3:
        return {CloseShortStep(state, display)};
      case 4:
        CloseInductanceStep(state, display);
        return {};
      case ThroughLowPhase:
        return {CloseThroughLowStep(state, display)};
      case ThroughHighPhase:
        return {CloseThroughHighStep(state, display)};
      default:
        return {};
    }
  }
  MakeAveragedReading(state, result, state.RawReading, state.Reading);
  // Auto moves to a better frequency before the value is shown: a held or
  // fixed-level display shows nothing new to judge.
  if (!state.Hold && !state.FixedLevelMode) {
    const std::optional<int> better =
        AutoFrequencyStep(state.FrequencyChoice, state.Mode, state.Reading.Z, result.Frequency,
                          state.ReferenceResistance);
    if (better) return AdjustFrequency(state, display, *better);
  }
  TMeterStep step;
  step.Shown = ShowResult(state, display, state.Reading);
  if (step.HasReading()) {
    state.Reading.LevelLow = state.LevelLow;
    state.Reading.LevelOverflow = state.LevelOverflow;
    step.Reading = state.Reading;
    step.BufferReading = state.RawReading;
  }
  return step;
}
