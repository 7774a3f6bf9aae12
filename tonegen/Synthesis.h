#pragma once
// Layer synthesis: each layer (the main tone or one partial) is added frame by
// frame into the sample area, in whole periods whose boundaries follow the
// exact period on average. Floating-point values are kept in double between
// steps and worked in long double (the x87 extended format on x86-64), so
// that images come out the same to the bit on every build.

#include <cstdint>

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

// A sine of the layer's share and frequency whose phase at frame n is exactly
// 2 pi f n / rate: an image of a whole number of seconds then holds a whole
// number of periods and loops without a seam at any whole frequency. Written,
// not added, with the rounding of the layered sine.
void SynthesiseExactSine(std::uint8_t* samples, std::int64_t frames, const TWaveFormat& format,
                         const TLayer& layer);

// Adds one layer into the frames at samples. A layer with A <= 0 or f <= 0
// adds nothing, and so does a triangle too fast to have a rising half.
void SynthesiseLayer(std::uint8_t* samples, std::int64_t frames, const TWaveFormat& format,
                     const TLayer& layer, TNoiseGenerator& noise);
