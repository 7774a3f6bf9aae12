#include "engine/Impedance.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <span>

namespace {

constexpr double Infinity = std::numeric_limits<double>::infinity();

// The smallest and largest values the display's ranges can write.
constexpr double SmallestResistance = -0.0005;
constexpr double LargestResistance = 1e8;
constexpr double SmallestCapacitance = 1e-12;
constexpr double SmallestInductance = 1e-7;
// How far two inputs of one card commonly differ where no through step
// measured them: a standard deviation of their gain, relative, and of their
// delay, seconds.
constexpr double UnknownChannelGain = 0.001;
constexpr double UnknownChannelDelay = 0.2e-6;
// What the leads' model of four values and the window's estimate leave at
// the best: a standard deviation of the part's impedance, relative.
constexpr double ModelResolution = 1e-5;
// Beyond these a whole number no longer fits the display's 64-bit writing.
constexpr double LargestCapacitance = 9e12;
constexpr double LargestInductance = 9e15;

bool Usable(double v) { return std::isfinite(v) && v > 0.0; }

// Z with a negative resistance taken as none.
std::complex<double> Lossless(std::complex<double> Z) {
  return {Z.real() > 0.0 ? Z.real() : 0.0, Z.imag()};
}

double Reciprocal(double v) { return v == 0.0 ? Infinity : 1.0 / v; }

void FillEquivalents(TReading& reading, double omega) {
  const std::complex<double> Z = reading.Z;
  const std::complex<double> Zc = Lossless(Z);
  const double Rc = Zc.real();
  reading.Rs = Z.real();
  reading.Xs = Z.imag();
  reading.AbsZ = std::abs(Z);
  reading.PhaseDegrees = std::arg(Z) * 180.0 / std::numbers::pi;
  const std::complex<double> Y =
      Zc == std::complex<double>{} ? std::complex<double>{Infinity, 0.0} : 1.0 / Zc;
  reading.Rp = Reciprocal(Y.real());
  reading.Cs = -Reciprocal(omega * Z.imag());
  reading.Cp = Y.imag() / omega;
  reading.Ls = Z.imag() / omega;
  reading.Lp = -Reciprocal(omega * Y.imag());
  reading.D = Z.imag() == 0.0 ? Infinity : Rc / std::fabs(Z.imag());
  reading.Q = Reciprocal(reading.D);
}

// Where the doubt comes from decides how a user is told: a part far below the
// reference leaves almost no voltage across itself, or is lost behind the
// leads' short; one far above leaves almost none across the reference, or is
// lost behind the open terminals. Near the reference, it is the noise.
const char* DoubtReason(char mode, const TReading& reading, double amplification,
                        double reference) {
  const double ratio = std::abs(reading.Zm) / reference;
  const bool behindLeads = amplification > 3.0;
  const bool tooLow = behindLeads ? reading.AbsZ < std::abs(reading.Zm) : ratio < 1.0 / 3.0;
  const bool tooHigh = behindLeads ? !tooLow : ratio > 3.0;
  switch (mode) {
    case 'C':
      if (tooLow) return "too large for this frequency";
      if (tooHigh) return "too small";
      break;
    case 'L':
      if (tooLow) return "too small";
      if (tooHigh) return "too large for this frequency";
      break;
    default:
      if (tooLow) return "too small";
      if (tooHigh) return "too large";
      break;
  }
  return "too noisy";
}

const char* KindReason(char mode) { return mode == 'C' ? "not a capacitor" : "not an inductor"; }

// Why a value cannot be written, judged on the value alone; nothing when it can.
const char* RangeReason(char mode, double value) {
  switch (mode) {
    case 'R':
      if (!(value >= SmallestResistance)) return "too small";
      if (!(value < LargestResistance)) return "too large";
      return nullptr;
    case 'C':
      if (!(value >= SmallestCapacitance)) return "too small";
      if (!(value < LargestCapacitance)) return "too large for this frequency";
      return nullptr;
    default:
      if (!(value >= SmallestInductance)) return "too small";
      if (!(value < LargestInductance)) return "too large for this frequency";
      return nullptr;
  }
}

// One independent source of error: Z moves by Shift (ohm) at one standard
// deviation of it.
struct TTerm {
  std::complex<double> Shift;
};

// The standard deviation a quantity of Z takes from the terms, each carried
// by the quantity's slope along its shift; the slope over one standard
// deviation (within bounds) takes in how the quantity bends over it.
template <typename TQuantity>
double Deviation(std::complex<double> Z, std::span<const TTerm> terms, TQuantity quantity) {
  double variance = 0.0;
  const double size = std::abs(Z);
  for (const TTerm& term : terms) {
    const double shift = std::abs(term.Shift);
    if (shift == 0.0 || !std::isfinite(shift)) {
      if (!std::isfinite(shift)) return Infinity;
      continue;
    }
    const double t = std::clamp(1.0, 1e-6 * size / shift, 1e-2 * size / shift);
    const double up = quantity(Z + t * term.Shift);
    const double down = quantity(Z - t * term.Shift);
    const double slope = (up - down) / (2.0 * t);
    variance += slope * slope;
  }
  return std::sqrt(variance);
}

struct TLeads {
  std::complex<double> Zs;  // the short, in series
  std::complex<double> Yo;  // the open, across the terminals
};

TLeads LeadsAt(const TMeterState& state, double omega) {
  const auto finite = [](double v) { return std::isfinite(v) ? v : 0.0; };
  return {
      {finite(state.ShortRs), omega * finite(state.StrayInductance)},
      {Usable(state.OpenRp) ? 1.0 / state.OpenRp : 0.0, omega * finite(state.StrayCapacitance)}};
}

// The terms of a reading's uncertainty, by where they come from: the noise
// of the buffer (or of the mean), which averaging divides, and what stays
// until the next calibration or for good, which it does not.
struct TBudget {
  std::array<TTerm, 2> Noise;
  std::array<TTerm, 11> Fixed;
  std::array<TTerm, 13> All() const {
    std::array<TTerm, 13> all{};
    std::copy(Noise.begin(), Noise.end(), all.begin());
    std::copy(Fixed.begin(), Fixed.end(), all.begin() + Noise.size());
    return all;
  }
};

// The channels' terms: the gain and the phase of the ratio the through step
// measured at its low frequency and at its high one, four errors of their
// own. The ratio at the reading's frequency is drawn from both (a gain and a
// delay between them), and d ln Zm = -(Zm + R) / R d ln H. The open step's
// admittance was worked out anew through the low one, 1/Zm' = (H (1 + R/Zm)
// - 1) / R, so an error there moves it by (1 + R Yo) / R d ln H: the stray
// capacitance with it, and every reading of a high impedance at a higher
// frequency, the more the higher. At the open step's own frequency the two
// paths nearly cancel, as the open terminals and the part saw one ratio.
std::array<TTerm, 4> ChannelTerms(const TMeterState& state, std::complex<double> zm,
                                  std::complex<double> u, std::complex<double> k2, double omega) {
  const auto finite = [](double v) { return std::isfinite(v) ? v : 0.0; };
  const std::complex<double> j{0.0, 1.0};
  const double R = state.ReferenceResistance;
  const std::complex<double> channel = -k2 * zm * (zm + R) / R;
  // A calibration kept before it had a through step: the usual difference.
  if (state.Calibrated && state.ChannelLowHz == 0.0 && !state.Calibrations.empty())
    return {TTerm{channel * UnknownChannelGain}, TTerm{j * channel * omega * UnknownChannelDelay},
            TTerm{}, TTerm{}};
  const double hertz = omega / (2.0 * std::numbers::pi);
  const double low = state.ChannelLowHz, high = state.ChannelHighHz;
  const double here = finite(ChannelErrorAt(state, hertz));
  if (!(low > 0.0) || !(high > low))
    return {TTerm{channel * here}, TTerm{j * channel * here}, TTerm{}, TTerm{}};
  const double omegaLow = low * 2.0 * std::numbers::pi;
  const std::complex<double> a = (1.0 + R * LeadsAt(state, omegaLow).Yo) / R;
  // The open's conductance as measured; its susceptance as a capacitance,
  // carried to the reading's frequency.
  const auto open = [&](std::complex<double> shift) {
    return u * u * k2 * std::complex<double>{shift.real(), shift.imag() * omega / omegaLow};
  };
  const double lowError = finite(ChannelErrorAt(state, low));
  std::array<TTerm, 4> terms = {TTerm{open(a) * lowError}, TTerm{open(j * a) * lowError}, TTerm{},
                                TTerm{}};
  if (ChannelTableAt(state.ChannelTable, hertz)) {
    // A through sweep's own ratio here, of an error of its own.
    terms[2] = TTerm{channel * here};
    terms[3] = TTerm{j * channel * here};
    return terms;
  }
  const double at = (hertz - low) / (high - low), within = std::clamp(at, 0.0, 1.0);
  terms[0].Shift += channel * (1.0 - within) * here;
  terms[1].Shift += j * channel * (1.0 - at) * here;
  terms[2] = TTerm{channel * within * here};
  terms[3] = TTerm{j * channel * at * here};
  return terms;
}

// Each term carried to Zdut = (Zm - Zs) / (1 - (Zm - Zs) Yo) by its derivative,
// with k = 1 / (1 - (Zm - Zs) Yo): dZm gives k^2, dZs -k^2, dYo (Zm - Zs)^2 k^2.
TBudget Budget(const TMeterState& state, const TEvaluation& e, std::complex<double> Z,
               double omega) {
  const TLeads leads = LeadsAt(state, omega);
  const std::complex<double> u = e.Zm - leads.Zs;
  const std::complex<double> k = 1.0 / (1.0 - u * leads.Yo);
  const std::complex<double> k2 = k * k;
  const std::complex<double> j{0.0, 1.0};
  const auto finite = [](double v) { return std::isfinite(v) ? v : 0.0; };
  TBudget b;
  // The ratio's relative noise, alike in its real and imaginary parts.
  b.Noise = {TTerm{e.Zm * k2 * e.Noise}, TTerm{j * e.Zm * k2 * e.Noise}};
  // The reference's tolerance is a bound: uniform within it. Zdut scales with
  // the resistor, and so do the leads' values measured through it.
  const double reference = finite(state.ReferenceTolerance) / std::sqrt(3.0);
  const std::array<TTerm, 4> channels = ChannelTerms(state, e.Zm, u, k2, omega);
  b.Fixed = {channels[0], channels[1], channels[2], channels[3],
             TTerm{-k2 * finite(state.ShortRsError)},
             TTerm{-j * k2 * omega * finite(state.StrayInductanceError)},
             TTerm{u * u * k2 * finite(state.OpenConductanceError)},
             TTerm{j * u * u * k2 * omega * finite(state.StrayCapacitanceError)},
             TTerm{Z * reference}, TTerm{Z * ModelResolution},
             // Rounding without dither moves the ratio's size, never its angle.
             TTerm{e.Zm * k2 * finite(e.Rounding)}};
  return b;
}

// The relative uncertainty at the coverage factor of a quantity that is not 0.
template <typename TQuantity>
double Relative(double value, std::complex<double> Z, std::span<const TTerm> terms,
                TQuantity quantity) {
  if (value == 0.0 || !std::isfinite(value)) return Infinity;
  const double u = CoverageFactor * Deviation(Z, terms, quantity) / std::fabs(value);
  return std::isnan(u) ? Infinity : u;
}

template <typename TQuantity>
double Absolute(std::complex<double> Z, std::span<const TTerm> terms, TQuantity quantity) {
  const double u = CoverageFactor * Deviation(Z, terms, quantity);
  return std::isnan(u) ? Infinity : u;
}

void FillUncertainties(TReading& reading, const TBudget& budget, double omega) {
  const std::complex<double> Z = reading.Z;
  const auto all = budget.All();
  const auto value = [&](std::complex<double> z) {
    return PrimaryValue(z, reading.Mode, reading.Model, omega);
  };
  reading.Uncertainty = Relative(reading.Value, Z, all, value);
  reading.NoiseUncertainty = Relative(reading.Value, Z, budget.Noise, value);
  reading.ZUncertainty =
      Relative(reading.AbsZ, Z, all, [](std::complex<double> z) { return std::abs(z); });
  reading.ZNoiseUncertainty =
      Relative(reading.AbsZ, Z, budget.Noise, [](std::complex<double> z) { return std::abs(z); });
  reading.PhaseUncertainty = Absolute(Z, all, [](std::complex<double> z) { return std::arg(z); }) *
                             180.0 / std::numbers::pi;
  reading.RsUncertainty = Absolute(Z, all, [](std::complex<double> z) { return z.real(); });
  // D from Z as the reading forms it: a negative resistance is none.
  reading.DUncertainty = Absolute(Z, all, [](std::complex<double> z) {
    return z.imag() == 0.0 ? Infinity : (z.real() > 0.0 ? z.real() : 0.0) / std::fabs(z.imag());
  });
  reading.QUncertainty =
      reading.D > 0.0 ? reading.DUncertainty / (reading.D * reading.D) : Infinity;
}

}  // namespace

std::complex<double> ChannelRatio(const TMeterState& state, double hertz) {
  if (const auto point = ChannelTableAt(state.ChannelTable, hertz)) return point->Ratio;
  const double low = state.ChannelLowHz, high = state.ChannelHighHz;
  if (!(low > 0.0) || !(high > low)) return 1.0;
  const double lowPhase = std::arg(state.ChannelLow);
  double highPhase = std::arg(state.ChannelHigh);
  // A delay turns the phase in proportion to the frequency: the high one's
  // turns are counted from what the low one's delay would give.
  const double expected = lowPhase * high / low;
  highPhase +=
      2.0 * std::numbers::pi * std::round((expected - highPhase) / (2.0 * std::numbers::pi));
  const double at = (hertz - low) / (high - low);
  const double within = std::clamp(at, 0.0, 1.0);
  const double gain = std::abs(state.ChannelLow) +
                      within * (std::abs(state.ChannelHigh) - std::abs(state.ChannelLow));
  return std::polar(gain, lowPhase + at * (highPhase - lowPhase));
}

double ChannelErrorAt(const TMeterState& state, double hertz) {
  if (const auto point = ChannelTableAt(state.ChannelTable, hertz)) return point->Error;
  return state.ChannelError;
}

std::complex<double> ChannelCorrected(std::complex<double> Zm, std::complex<double> channels,
                                      double reference) {
  if (channels == 1.0) return Zm;
  // r = Zm / (Zm + R) is the left input over the right; divided by the
  // channels' own ratio, 1 / rho = channels (1 + R / Zm), and Zm = R / (1 / rho - 1).
  const std::complex<double> inverse = channels * (1.0 + reference / Zm);
  const std::complex<double> denominator = inverse - 1.0;
  if (denominator == std::complex<double>{}) return {Infinity, 0.0};
  return reference / denominator;
}

std::complex<double> CompensatedImpedance(const TMeterState& state, std::complex<double> Zm,
                                          double omega) {
  const TLeads leads = LeadsAt(state, omega);
  const std::complex<double> u = Zm - leads.Zs;
  const std::complex<double> denominator = 1.0 - u * leads.Yo;
  if (denominator == std::complex<double>{}) return {Infinity, 0.0};
  return u / denominator;
}

double PrimaryValue(std::complex<double> Z, char mode, char model, double omega) {
  const bool series = model == SeriesModel;
  switch (mode) {
    case 'R':
      if (series) return Z.real();
      return Z == std::complex<double>{} ? 0.0 : Reciprocal((1.0 / Z).real());
    case 'C': {
      if (series) return -Reciprocal(omega * Z.imag());
      const std::complex<double> Zc = Lossless(Z);
      return Zc == std::complex<double>{} ? Infinity : (1.0 / Zc).imag() / omega;
    }
    default: {
      if (series) return Z.imag() / omega;
      const std::complex<double> Zc = Lossless(Z);
      return Zc == std::complex<double>{} ? 0.0 : -Reciprocal(omega * (1.0 / Zc).imag());
    }
  }
}

char ResolvedModel(char setting, std::complex<double> Z, double reference) {
  if (setting == SeriesModel) return SeriesModel;
  if (setting == AutoModel && std::abs(Z) < reference) return SeriesModel;
  return ParallelModel;
}

void MakeReading(const TMeterState& state, const TEvaluation& measured, TReading& reading) {
  const double omega = measured.Frequency * 2.0 * std::numbers::pi;
  TEvaluation e = measured;
  e.Zm = ChannelCorrected(measured.Zm, ChannelRatio(state, measured.Frequency),
                          state.ReferenceResistance);
  reading.Mode = state.Mode;
  reading.Frequency = e.Frequency;
  reading.Zm = e.Zm;
  reading.Z = CompensatedImpedance(state, e.Zm, omega);
  reading.Model = ResolvedModel(state.Model, reading.Z, state.ReferenceResistance);
  FillEquivalents(reading, omega);
  reading.Value = PrimaryValue(reading.Z, reading.Mode, reading.Model, omega);

  // A relative error of the ratio is one of Zm; the compensation passes it on
  // with its derivative 1 / (1 - (Zm - Zs) Yo)^2.
  const TLeads leads = LeadsAt(state, omega);
  const std::complex<double> factor = 1.0 - (e.Zm - leads.Zs) * leads.Yo;
  const std::complex<double> gain = e.Zm / (factor * factor);
  const double s = e.Noise;
  const TBudget budget = Budget(state, e, reading.Z, omega);
  FillUncertainties(reading, budget, omega);

  const char* reason = nullptr;
  const bool reactive = reading.Mode == 'C' || reading.Mode == 'L';
  const bool wrongKind =
      reading.Mode == 'C' ? reading.Xs > 0.0 : (reading.Mode == 'L' && reading.Xs < 0.0);
  // How much the compensation magnifies a relative error of the ratio, and so
  // the part's own relative noise: a reactance of the wrong sign beyond it is
  // the part's, one within it may be noise.
  const double amplification = reading.AbsZ > 0.0 ? std::abs(gain) / reading.AbsZ : Infinity;
  const double partNoise = s * amplification;
  if (state.CalibrationWanted) {
    // The strays kept were measured through another resistor.
    reading.Valid = false;
    reading.Reason = state.CalibrateFor.View();
    return;
  }
  if (reading.Mode == 'R' && !Usable(state.OpenRp)) {
    // Without the open terminals' resistance the card's own input stands
    // across every part.
    reason = "calibrate first";
  } else if (reactive && wrongKind &&
             std::fabs(reading.Xs) > CoverageFactor * partNoise * reading.AbsZ) {
    reason = KindReason(reading.Mode);
  } else if (!(reading.Uncertainty <= UncertaintyLimit)) {
    // Mostly resistance is the part's own nature, unless the leads hide it
    // or the noise makes it so: a resistance within its own uncertainty of
    // the reactance says nothing of the kind.
    const bool resistive =
        reading.D > 1.0 && reading.Rs - reading.RsUncertainty > std::fabs(reading.Xs);
    reason = reactive && resistive && amplification <= 3.0
                 ? KindReason(reading.Mode)
                 : DoubtReason(reading.Mode, reading, amplification, state.ReferenceResistance);
  } else {
    reason = RangeReason(reading.Mode, reading.Value);
  }
  reading.Valid = reason == nullptr;
  reading.Reason = reason != nullptr ? std::string_view(reason) : std::string_view();
}
