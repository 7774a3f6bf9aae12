#pragma once
// Layer synthesis: each layer (the main tone or one partial) is added frame by
// frame into the sample area, in whole periods whose boundaries follow the
// exact period on average. Floating-point values are kept in double between
// steps and worked in long double (the x87 extended format on x86-64), so
// that images come out the same to the bit on every build.

#include <cstdint>
#include <vector>

#include "tonegen/ToneTypes.h"
#include "tonegen/WaveImage.h"

// The component's private noise source: a 32-bit linear congruential
// generator, restarted at every build so that equal settings give equal images.
class TNoiseGenerator {
 public:
  void Reset() { Seed = 1; }
  // A whole number from 0 to m - 1.
  std::uint32_t Random(std::uint32_t m) {
    Seed = Seed * 134775813u + 1u;
    return static_cast<std::uint32_t>((std::uint64_t{Seed} * m) >> 32);
  }

 private:
  std::uint32_t Seed = 1;
};

struct TLayer {
  std::int32_t A = 0;  // share, whole percent of full scale
  std::int32_t f = 0;  // whole hertz  NOLINT(readability-identifier-naming): the synthesis' letter
  TTGWave W = tgSine;
};

// A loop of Frames frames that holds exactly Periods periods: the tone it
// plays is Periods / Frames times the rate.
struct TExactLoop {
  std::int64_t Periods = 0;
  std::int64_t Frames = 0;
  double Hertz(std::uint32_t rate) const {
    return Frames > 0 ? static_cast<double>(Periods) * rate / static_cast<double>(Frames) : 0.0;
  }
};

// The shortest loop of at most `longest` frames whose tone is within a part in
// ten million of `hertz` (or the nearest such loop can come), from the
// continued fraction of hertz / rate.
TExactLoop ExactLoopFor(double hertz, std::uint32_t rate, std::int64_t longest);

// A sine of the layer's share whose phase at frame n is exactly
// 2 pi n Periods / Frames: the loop's frames hold a whole number of periods
// and loop without a seam at any frequency. The layer's own frequency is not
// used. Added with the rounding of the layered sine.
void SynthesiseExactSine(std::uint8_t* samples, std::int64_t frames, const TWaveFormat& format,
                         const TLayer& layer, const TExactLoop& loop);

// A loop given sample by sample, each in [-1, 1], at the layer's share: 1
// plays as the crest of the layer's sine would. The wave repeats when the
// frames are longer; the layer's own frequency is not used. Many tones at
// once are built this way, their sum worked out by whoever asks for them.
void SynthesiseWave(std::uint8_t* samples, std::int64_t frames, const TWaveFormat& format,
                    const TLayer& layer, const std::vector<double>& wave);

// Adds one layer into the frames at samples. A layer with A <= 0 or f <= 0
// adds nothing, and so does a triangle too fast to have a rising half.
void SynthesiseLayer(std::uint8_t* samples, std::int64_t frames, const TWaveFormat& format,
                     const TLayer& layer, TNoiseGenerator& noise);
