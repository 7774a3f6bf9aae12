// Mains hum beside the tone: the noise of a reading is what the hum leaves,
// not the hum itself, and it still covers the reading's real error.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "engine/BufferIntake.h"
#include "engine/Evaluation.h"
#include "engine/Fourier.h"
#include "engine/HumRejection.h"

namespace {

constexpr double Pi = std::numbers::pi;
constexpr int Frames = 16384;

// A line anywhere in the block, on a bin or between two, against the transform
// itself: its shape must hold far out, where it is a hundred dB under the top.
TEST(HumRejection, LineShapeIsTheTransformOfALine) {
  for (const double line : {1000.0, 1000.37, 1234.5, 2000.91}) {
    constexpr double Amplitude = 20000.0, Phase = 0.7;
    std::vector<std::int16_t> samples(Frames);
    std::vector<double> re(Frames), im(Frames);
    std::vector<double> exact(Frames);
    for (int n = 0; n < Frames; ++n) {
      exact[n] = Amplitude * std::cos(2.0 * Pi * line * n / Frames + Phase);
      samples[n] = 0;
    }
    // The transform of doubles, so that rounding to samples does not hide the shape.
    std::vector<double> windowed(Frames);
    for (int n = 0; n < Frames; ++n)
      windowed[n] = exact[n] * (0.42 - 0.5 * std::cos(2.0 * Pi * n / Frames) +
                                0.08 * std::cos(4.0 * Pi * n / Frames));
    Fourier::RadixTwoFFT(Frames, windowed.data(), Fourier::TwoPi, re.data(), im.data());
    const std::complex<double> amplitude = std::polar(Amplitude / 2.0, -Phase);
    const double top = std::abs(amplitude) * 0.42 * Frames;
    for (int offset = -40; offset <= 40; ++offset) {
      const int bin = static_cast<int>(std::floor(line)) + offset;
      const std::complex<double> expected = amplitude * BlackmanLineShape(bin - line, Frames);
      EXPECT_LT(std::abs(std::complex<double>{re[bin], im[bin]} - expected), 1e-10 * top)
          << "line " << line << ", bin " << bin;
    }
  }
}

struct THumCase {
  const char* Name;
  double Hertz;    // the tone
  double Mains;    // 0: no hum
  double HumDbfs;  // the fundamental; the third harmonic 6 dB under it
  // The hum's lines lie far enough from the tone to leave the reading as it
  // is without hum; nearer ones spread into it, and the noise says so.
  bool Clear = true;
};

// A part in the divider as the card records it, with its noise and, on both
// inputs alike, the mains' hum.
TBuffer HumBuffer(const THumCase& c, std::complex<double> z, unsigned seed) {
  const std::complex<double> ratio = z / (z + DefaultReferenceResistance);
  const double hum = c.Mains > 0.0 ? 32767.0 * std::sqrt(2.0) * std::pow(10.0, c.HumDbfs / 20) : 0;
  std::mt19937 random(seed);
  std::normal_distribution<double> noise(0.0, 32767.0 * std::pow(10.0, -95.0 / 20));
  const double humPhase = std::uniform_real_distribution<double>(0.0, 2.0 * Pi)(random);
  return StereoBuffer(Frames, [&](int i) {
    const double angle = 2.0 * Pi * c.Hertz * i / 44100.0;
    const double mains = 2.0 * Pi * c.Mains * i / 44100.0 + humPhase;
    const double h = hum * (std::sin(mains) + 0.5 * std::sin(3.0 * mains + 1.0));
    const double drive = 20000.0 * std::cos(angle);
    const double left = 20000.0 * std::abs(ratio) * std::cos(angle + std::arg(ratio));
    return std::pair{Quantise(left + h + noise(random)), Quantise(drive + h + noise(random))};
  });
}

// Over a few buffers: the stated noise against the scatter of the readings
// about the part, and against the stated noise without hum.
TEST(HumRejection, HumNeitherInflatesTheNoiseNorHidesTheError) {
  const THumCase cases[] = {
      {"50 Hz at -35 dBFS, tone 100 Hz", 100.0, 50.0, -35.0},
      {"50 Hz at -50 dBFS, tone 100 Hz", 100.0, 50.0, -50.0},
      {"60 Hz at -35 dBFS, tone 100 Hz", 100.0, 60.0, -35.0, false},
      {"50 Hz at -35 dBFS, tone 70 Hz", 70.0, 50.0, -35.0, false},
      {"60 Hz at -40 dBFS, tone 980 Hz", 980.0, 60.0, -40.0},
  };
  for (const THumCase& c : cases) {
    const std::complex<double> z = CapacitorImpedance(1e-6, c.Hertz) + 100.0;
    auto state = StartedMeterState();
    state->Estimator = esTransform;
    double squares = 0.0, stated = 0.0, clean = 0.0;
    constexpr int Buffers = 12;
    for (unsigned seed = 1; seed <= Buffers; ++seed) {
      THumCase quiet = c;
      quiet.Mains = 0.0;
      for (const bool withHum : {true, false}) {
        const TBuffer buffer = HumBuffer(withHum ? c : quiet, z, seed);
        SplitChannels(*state, buffer.data());
        const TEvaluation r = EvaluateBuffer(*state, c.Hertz);
        if (withHum) {
          squares += std::norm(r.Zm / z - 1.0) / 2.0;
          stated += r.Noise * r.Noise;
        } else {
          clean += r.Noise * r.Noise;
        }
      }
    }
    const double scatter = std::sqrt(squares / Buffers), noise = std::sqrt(stated / Buffers);
    if (c.Clear) {
      EXPECT_LT(noise, 2.0 * std::sqrt(clean / Buffers)) << c.Name;
    }
    EXPECT_GT(noise, 0.7 * scatter) << c.Name << ": the stated noise covers the error";
    EXPECT_LT(noise, 1.5 * scatter) << c.Name;
  }
}

// Without hum the noise is read from the same bins as ever, to the last bit:
// a line that does not stand out of the noise is left as it is.
TEST(HumRejection, NoLineStandsOutOfPlainNoise) {
  const THumCase quiet{"no hum", 100.0, 0.0, 0.0};
  auto state = StartedMeterState();
  for (unsigned seed = 1; seed <= 20; ++seed) {
    const TBuffer buffer = HumBuffer(quiet, CapacitorImpedance(1e-6, 100.0), seed);
    SplitChannels(*state, buffer.data());
    const int n = FrameCount(*state);
    for (auto [samples, re, im] :
         {std::tuple{state->LeftSamples.data(), state->LeftRe.data(), state->LeftIm.data()},
          std::tuple{state->DiffSamples.data(), state->DiffRe.data(), state->DiffIm.data()}})
      Fourier::WindowedFFT(n, Fourier::wtBlackman, samples, re, im);
    const int p = 37;
    const THumSpectrum spectrum{.LeftRe = state->LeftRe.data(),
                                .LeftIm = state->LeftIm.data(),
                                .DiffRe = state->DiffRe.data(),
                                .DiffIm = state->DiffIm.data(),
                                .Bins = n / 2,
                                .Frames = n,
                                .BinWidth = state->BinWidth,
                                .LowestBin = LowestNominalBin,
                                .Ratio = {state->LeftRe[p], state->LeftIm[p]}};
    EXPECT_EQ(StrongHumLines(spectrum, {p, NoiseNearestBin, NoiseFarthestBin}, 100.0).Count, 0)
        << "seed " << seed;
  }
}

}  // namespace
