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
  state.StepBuffers = first ? 1 : state.StepBuffers + 1;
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

// Student's t at 95 % for 9 to 40 degrees of freedom; beyond, its expansion
// is within a thousandth.
constexpr double StudentT[] = {2.262, 2.228, 2.201, 2.179, 2.160, 2.145, 2.131, 2.120,
                               2.110, 2.101, 2.093, 2.086, 2.080, 2.074, 2.069, 2.064,
                               2.060, 2.056, 2.052, 2.048, 2.045, 2.042, 2.040, 2.037,
                               2.035, 2.032, 2.030, 2.028, 2.026, 2.024, 2.023, 2.021};

double StudentFactor(int freedom) {
  constexpr int First = CalibrationBuffers - 1;
  constexpr int Last = First + static_cast<int>(std::size(StudentT)) - 1;
  if (freedom < First) return StudentT[0];
  if (freedom <= Last) return StudentT[freedom - First];
  return 1.96 + 2.4 / freedom;
}

// The standard error of the mean of the buffers a step summed, from their
// scatter; widened by Student's factor for so few (t at 95 % over 2), so
// that the error stays covered at 2 sigma.
double StandardError(double sum, double squares, int buffers) {
  const double n = buffers > 1 ? buffers : 2;
  const double widening = StudentFactor(static_cast<int>(n) - 1) / 2.0;
  const double variance = (squares - sum * sum / n) / (n - 1.0);
  if (!std::isfinite(variance)) return 0.0;
  return variance > 0.0 ? widening * std::sqrt(variance / n) : 0.0;
}

// The buffers the step summed; a step closed before it summed any divides by one.
int Summed(const TMeterState& state) { return std::max(state.StepBuffers, 1); }

// The through step's ratio: the mean, and its standard error relative to it
// in each of its parts.
std::complex<double> ThroughMean(const TMeterState& state, double& error) {
  const std::complex<double> mean = state.ThroughSum / static_cast<double>(Summed(state));
  const double spread = StandardError(std::abs(state.ThroughSum), state.StepSquares, Summed(state));
  error = std::abs(mean) > 0.0 ? spread / std::abs(mean) / std::sqrt(2.0) : 0.0;
  return mean;
}

// A step's error is small when it moves a reading of the reference's own
// impedance by no more than a tenth of what its correction moves it (the
// compensation then takes out nine tenths of the strays at the least), or by
// less than a hundredth of a percent, a tenth of what the meter promises: an
// ideal card leaves nothing to correct, and no step should wait for the
// noise to vanish. Each term in the relative change of such a reading.
bool Small(double error, double correction) {
  constexpr double Fraction = 0.1;
  constexpr double Floor = 1e-4;
  return !(error > std::max(Fraction * std::fabs(correction), Floor));
}

// The step that runs, as far as it has come: are its errors small?
bool StepPrecise(const TMeterState& state) {
  const int n = Summed(state);
  const double R = state.ReferenceResistance;
  // The open step's capacitance is read at the low frequency and matters
  // most for small capacitors at the high one.
  const double spread =
      state.LowFrequency > 0 ? static_cast<double>(state.HighFrequency) / state.LowFrequency : 1.0;
  const double omegaHigh = state.HighFrequency * 2.0 * std::numbers::pi;
  switch (state.CalPhase) {
    case 2: {
      const std::complex<double> y = state.OpenAdmittanceSum / static_cast<double>(n);
      return Small(R * StandardError(state.OpenAdmittanceSum.real(), state.StepSquares, n),
                   R * y.real()) &&
             Small(R * spread *
                       StandardError(state.OpenAdmittanceSum.imag(), state.StepSquaresOther, n),
                   R * spread * y.imag());
    }
    case 3:
      return Small(StandardError(state.ShortRs, state.StepSquares, n) / R, state.ShortRs / n / R);
    case 4:
      return Small(omegaHigh * StandardError(state.StrayInductance, state.StepSquares, n) / R,
                   omegaHigh * state.StrayInductance / n / R);
    case ThroughLowPhase:
    case ThroughHighPhase: {
      // A ratio error moves a reading of the reference twice over.
      double error = 0.0;
      const std::complex<double> mean = ThroughMean(state, error);
      return Small(2.0 * error, 2.0 * std::abs(mean - 1.0));
    }
    default:
      return true;
  }
}

// The buffers a step may sum in its time at the card's rate, and no fewer
// than its least.
int MostStepBuffers(const TMeterState& state) {
  const int frames = FrameCount(state);
  if (frames <= 0 || state.SampleRate <= 0) return CalibrationBuffers;
  const auto most = static_cast<int>(StepTimeLimit * state.SampleRate / frames);
  return std::max(most, CalibrationBuffers);
}

// After a buffer summed from the least on: whether the step closes with the
// next one. One that stops at its time limit still short of small errors
// says so, and keeps what it reached: its errors go with it into the file.
bool StepDone(const TMeterState& state, TDisplayModel& display) {
  if (state.StepBuffers < CalibrationBuffers) return false;
  if (StepPrecise(state)) return true;
  if (state.StepBuffers < MostStepBuffers(state)) return false;
  display.InfoLabel.Caption += " stopped at the time limit, less precise than asked";
  return true;
}

// End of the step with open terminals: ask for shorted ones.
void CloseOpenStep(TMeterState& state, TDisplayModel& display) {
  const double omega = state.LowFrequency * 2.0 * std::numbers::pi;
  const int n = Summed(state);
  state.OpenConductanceError = StandardError(state.OpenAdmittanceSum.real(), state.StepSquares, n);
  state.StrayCapacitanceError =
      StandardError(state.OpenAdmittanceSum.imag(), state.StepSquaresOther, n) / omega;
  state.StrayCapacitance = state.StrayCapacitance / n;
  state.OpenRp = state.OpenRp / n;
  state.OpenAdmittanceSum /= static_cast<double>(n);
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
  const int n = Summed(state);
  state.ShortRsError = StandardError(state.ShortRs, state.StepSquares, n);
  state.ShortRs = state.ShortRs / n;
  state.ShortLowSum /= static_cast<double>(n);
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
  const int n = Summed(state);
  state.StrayInductanceError = StandardError(state.StrayInductance, state.StepSquares, n);
  state.StrayInductance = state.StrayInductance / n;
  state.ShortHighSum /= static_cast<double>(n);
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
  const double R = state.ReferenceResistance;
  const std::complex<double> low = ChannelRatio(state, state.LowFrequency);
  const std::complex<double> high = ChannelRatio(state, state.HighFrequency);
  const double wLow = state.LowFrequency * 2.0 * std::numbers::pi;
  const double wHigh = state.HighFrequency * 2.0 * std::numbers::pi;
  // 1 / Zm' = (H (1 + R / Zm) - 1) / R: the mean admittance carries over as it is.
  const std::complex<double> seen = (low * (1.0 + R * state.OpenAdmittanceSum) - 1.0) / R;
  state.ShortRs = ChannelCorrected(state.ShortLowSum, low, R).real();
  state.StrayInductance = ChannelCorrected(state.ShortHighSum, high, R).imag() / wHigh;
  // The compensation puts the open terminals behind the short: Yo = 1 / (Zm -
  // Zs). Where an input's own load sits before the leads, the open terminals
  // read tens of kilohms, and the short's fraction of an ohm moves their
  // conductance by Rs / |Zm|^2: as much as a 10 MOhm part's own.
  const std::complex<double> zs{state.ShortRs, wLow * state.StrayInductance};
  const std::complex<double> behind = 1.0 - zs * seen;
  const std::complex<double> open = behind == std::complex<double>{} ? seen : seen / behind;
  if (open.real() > 0.0) state.OpenRp = 1.0 / open.real();
  state.StrayCapacitance = open.imag() / wLow;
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
    Accumulate(state, result, false);
    // The last of the least stays the last until the step is done.
    if (cycle + 1 < CycleClosing || StepDone(state, display)) ++state.CycleCount;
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
