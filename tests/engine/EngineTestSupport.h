#pragma once
// What the engine's tests share: a started meter state and recorded buffers
// made from a known circuit.

#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "engine/DisplayModel.h"
#include "engine/Evaluation.h"
#include "engine/Impedance.h"
#include "engine/MeterState.h"

inline std::unique_ptr<TMeterState> StartedMeterState() {
  auto state = std::make_unique<TMeterState>();
  ApplyStartValues(*state);
  return state;
}

// A buffer of 16-bit little-endian stereo frames, left sample first.
using TBuffer = std::vector<char>;

inline void PutSample(TBuffer& buffer, std::size_t at, int value) {
  const auto word = static_cast<std::uint16_t>(static_cast<std::int16_t>(value));
  buffer[at] = static_cast<char>(word & 0xFF);
  buffer[at + 1] = static_cast<char>(word >> 8);
}

inline TBuffer StereoBuffer(int frames, const std::function<std::pair<int, int>(int)>& frame) {
  TBuffer buffer(static_cast<std::size_t>(frames) * 4);
  for (int i = 0; i < frames; ++i) {
    const auto [left, right] = frame(i);
    PutSample(buffer, 4 * static_cast<std::size_t>(i), left);
    PutSample(buffer, 4 * static_cast<std::size_t>(i) + 2, right);
  }
  return buffer;
}

inline int Quantise(double v) {
  const double r = std::round(v);
  return static_cast<int>(r > 32767 ? 32767 : (r < -32768 ? -32768 : r));
}

// The divider as the card records it: the right input sees the drive, a cosine
// of `amplitude` counts at `phase`; the left input sees the part, which takes
// Z / (Z + reference) of it. A card's own noise (here one count, triangular) keeps
// the rounding from locking to the tone: 11025 Hz repeats every four samples.
inline TBuffer DividerBuffer(std::complex<double> z, double frequency, double amplitude,
                             double phase, int frames = 16384, unsigned seed = 1,
                             double reference = DefaultReferenceResistance) {
  const std::complex<double> ratio = z / (z + reference);
  const double gain = std::abs(ratio);
  const double shift = std::arg(ratio);
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> half(-0.5, 0.5);
  auto noise = [&] { return half(random) + half(random); };
  return StereoBuffer(frames, [&](int i) {
    const double angle = 2.0 * std::numbers::pi * frequency * i / 44100.0 + phase;
    const int left = Quantise(amplitude * gain * std::cos(angle + shift) + noise());
    const int right = Quantise(amplitude * std::cos(angle) + noise());
    return std::pair{left, right};
  });
}

inline std::complex<double> Parallel(std::complex<double> a, std::complex<double> b) {
  return a * b / (a + b);
}
inline std::complex<double> CapacitorImpedance(double farad, double hertz) {
  return {0.0, -1.0 / (2.0 * std::numbers::pi * hertz * farad)};
}
inline std::complex<double> InductorImpedance(double henry, double hertz) {
  return {0.0, 2.0 * std::numbers::pi * hertz * henry};
}

// What the divider sees of `part` through leads whose strays are the state's
// calibration values: the short in series, the open across the terminals.
inline std::complex<double> ThroughLeads(const TMeterState& state, std::complex<double> part,
                                         double hertz) {
  const double omega = 2.0 * std::numbers::pi * hertz;
  const std::complex<double> Zs{state.ShortRs, omega * state.StrayInductance};
  const std::complex<double> Yo{state.OpenRp > 0.0 ? 1.0 / state.OpenRp : 0.0,
                                omega * state.StrayCapacitance};
  return Zs + 1.0 / (1.0 / part + Yo);
}

// The reading of a divider impedance with the given relative noise in each channel.
inline TReading ReadingOf(const TMeterState& state, std::complex<double> Zm, double hertz,
                          double noise = 1e-5) {
  TEvaluation e;
  e.Zm = Zm;
  e.Frequency = hertz;
  e.Noise = noise;
  TReading reading;
  MakeReading(state, e, reading);
  return reading;
}
