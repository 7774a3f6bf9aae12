/*
 * Adds tones, noise or a supplied wave to whatever the PCM frames already hold. Three routines
 * share that last step: a sine locked to an exact loop, a sample list repeated modulo its length,
 * and a general layer that advances period by period. Each turns its percentage share into a
 * peak-to-peak span and hands signed values to the mixer, which writes one or two channels. The
 * frames must hold valid samples, silence at first, before any routine runs.
 */
#include "tonegen/Synthesis.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

using Extended = long double;

std::int64_t Trunc(Extended value) { return static_cast<std::int64_t>(value); }

// Layers are summed without clipping; a sample wraps like the integer it is.
void AddToFrame(std::uint8_t* frame, const TWaveFormat& format, double v) {
  if (format.Is16Bit) {
    // Only the first channel is read back; in stereo the second one receives the same sum.
    const std::int64_t sum = static_cast<std::int16_t>(GetLE16(frame)) + Trunc(v);
    const auto sample = static_cast<std::uint16_t>(sum);
    PutLE16(frame, sample);
    if (format.Stereo) PutLE16(frame + 2, sample);
  } else {
    // Silence is 128 in unsigned 8-bit samples. Adding it before truncation makes negative
    // fractions round down: a square layer of share 50 has Low -63.5, which over silence is stored
    // as 64.
    const std::int64_t sum = std::int64_t{frame[0]} - 128 + Trunc(Extended{v} + 128);
    const auto sample = static_cast<std::uint8_t>(sum);
    frame[0] = sample;
    if (format.Stereo) frame[1] = sample;
  }
}

}  // namespace

// Each turn splits off the whole part of the remainder and combines it with the last two
// fractions. For 440 Hz at 44100 this gives 1/100, 4/401, 9/902 and finally 22/2205, which is
// exact.
TExactLoop ExactLoopFor(double hertz, std::uint32_t rate, std::int64_t longest) {
  if (!(hertz > 0.0) || rate == 0 || longest < 1) return {};
  const double x = hertz / rate;
  // Convergents p/q of x: p(-1) = 1, q(-1) = 0, p(-2) = 0, q(-2) = 1.
  std::int64_t p0 = 0, q0 = 1, p1 = 1, q1 = 0;
  double rest = x;
  TExactLoop best;
  for (int step = 0; step < 40; ++step) {
    const double whole = std::floor(rest);
    if (whole > 1e12) break;
    const auto a = static_cast<std::int64_t>(whole);
    const std::int64_t p = a * p1 + p0, q = a * q1 + q0;
    // Denominators never shrink, so no later fraction would fit either. The last one that did is
    // returned, or an empty loop when not even one period fits.
    if (q > longest) break;
    // For a tone below the rate the first fraction is 0/1, which holds no period and is passed
    // over.
    if (p > 0) best = {p, q};
    if (p > 0 && std::fabs(best.Hertz(rate) / hertz - 1.0) <= 1e-7) break;
    p0 = p1;
    q0 = q1;
    p1 = p;
    q1 = q;
    const double fraction = rest - whole;
    if (fraction < 1e-15) break;
    rest = 1.0 / fraction;
  }
  return best;
}

void SynthesiseExactSine(std::uint8_t* samples, std::int64_t frames, const TWaveFormat& format,
                         const TLayer& layer, const TExactLoop& loop) {
  if (layer.A <= 0 || loop.Periods <= 0 || loop.Frames <= 0) return;
  const std::int64_t A = layer.A;
  // Peak to peak: share 100 at 16 bits gives 65534, and the halved sine then peaks at 32767.
  const double Span = format.Is16Bit ? static_cast<double>(Extended(A * 65534) / 100)
                                     : static_cast<double>(Extended(A * 254) / 100);
  const int frameSize = format.FrameSize();
  std::uint8_t* frame = samples;
  // The phase is counted in whole steps of 1 / Frames turn, so the millionth
  // frame is as exact as the first.
  std::int64_t step = 0;
  for (std::int64_t i = 0; i < frames; ++i, frame += frameSize) {
    const Extended turn = Extended(step) / loop.Frames;
    AddToFrame(
        frame, format,
        static_cast<double>(Trunc(std::sin(2 * std::numbers::pi_v<Extended> * turn) / 2 * Span)));
    // The remainder keeps the sine's argument below one full turn, however many frames are
    // written.
    step = (step + loop.Periods) % loop.Frames;
  }
}

void SynthesiseWave(std::uint8_t* samples, std::int64_t frames, const TWaveFormat& format,
                    const TLayer& layer, const std::vector<double>& wave) {
  if (layer.A <= 0 || wave.empty()) return;
  const std::int64_t A = layer.A;
  const double Span = format.Is16Bit ? static_cast<double>(Extended(A * 65534) / 100)
                                     : static_cast<double>(Extended(A * 254) / 100);
  const auto length = static_cast<std::int64_t>(wave.size());
  const int frameSize = format.FrameSize();
  std::uint8_t* frame = samples;
  for (std::int64_t i = 0; i < frames; ++i, frame += frameSize) {
    const double v = std::clamp(wave[static_cast<std::size_t>(i % length)], -1.0, 1.0);
    AddToFrame(frame, format, static_cast<double>(Trunc(Extended(v) / 2 * Span)));
  }
}

void SynthesiseLayer(std::uint8_t* samples, std::int64_t frames, const TWaveFormat& format,
                     const TLayer& layer, TNoiseGenerator& noise) {
  if (layer.A <= 0 || layer.f <= 0) return;

  const std::int64_t A = layer.A;
  double Span = format.Is16Bit ? static_cast<double>(Extended(A * 65534) / 100)
                               : static_cast<double>(Extended(A * 254) / 100);
  const double Low = format.Is16Bit ? static_cast<double>(Extended(A * -32767) / 100)
                                    : static_cast<double>(Extended(A * -127) / 100);
  // The square uses Span directly as its high level, so it is halved here: at 16 bits, share 50
  // swings between -16383.5 and 16383.5.
  if (layer.W == tgSquare) Span = static_cast<double>(Extended{Span} / 2);

  const auto P = static_cast<double>(Extended(format.SampleRate()) / layer.f);
  std::int64_t L = Trunc(P);
  // The period is rounded to whole frames before halving, and Half then stays fixed while L
  // varies: a period of 100.23 gives 50.
  const std::int64_t Half = Trunc(Extended{P} + 0.5L) / 2;
  // Rates and whole-hertz frequencies up to 32767 keep L at 1 or more; a
  // shorter period would have no frame to start on.
  if (L < 1) return;

  double w = 0;
  double R = Low;
  double S = 0;
  switch (layer.W) {
    case tgSine:
      // The step comes from the first period's length. If a later period is one frame longer, its
      // extra frame falls on a full turn, close to zero.
      w = static_cast<double>(2 * std::numbers::pi_v<Extended> / L);
      break;
    case tgTriangle:
      // Half 0 would make the ramp step infinite: such a layer adds nothing.
      if (Half == 0) return;
      S = static_cast<double>(Extended{Span} / Half);
      break;
    case tgSawtooth:
      S = static_cast<double>(Extended{Span} / L);
      break;
    default:
      break;
  }
  // One more than the span, so that both ends can occur: at 16 bits, share 100 gives 65535 values,
  // from -32767 to 32767.
  const auto m = static_cast<std::uint32_t>(Trunc(Extended{Span} + 1));

  const int frameSize = format.FrameSize();
  std::int64_t n = 1;
  std::int64_t j = 0;
  std::uint8_t* frame = samples;
  for (std::int64_t i = 0; i < frames; ++i, frame += frameSize) {
    double v;
    switch (layer.W) {
      case tgSine:
        v = static_cast<double>(Trunc(std::sin(Extended(j) * w) / 2 * Span));
        break;
      case tgSquare:
        v = j < Half ? Low : Span;
        break;
      case tgTriangle:
        v = static_cast<double>(Trunc(R));
        if (j < Half) {
          R = static_cast<double>(Extended{R} + S);
        } else {
          R = static_cast<double>(Extended{R} - S);
          // The falling half can have more steps than the rising one, so the ramp is held at its
          // floor.
          if (R < Low) R = Low;
        }
        break;
      case tgSawtooth:
        v = static_cast<double>(Trunc(R));
        R = static_cast<double>(Extended{R} + S);
        break;
      default:
        v = static_cast<double>(Extended(noise.Random(m)) + Low);
        break;
    }
    AddToFrame(frame, format, v);

    if (++j == L) {
      j = 0;
      ++n;
      // The next length is the difference of two truncated multiples of P, so rounding never
      // accumulates. At 44100 / 440 four periods of 100 frames are followed by one of 101.
      L = Trunc(Extended(n) * P - Extended(Trunc(Extended(n - 1) * P)));
      if (layer.W != tgSine) R = Low;
    }
  }
}
