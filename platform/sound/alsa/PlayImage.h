#pragma once
// A RIFF/WAVE image handed to the sound player, taken apart into what the
// output needs, and the software gain the output volume stands for.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TPlayImage {
  unsigned SampleRate = 0;
  unsigned Channels = 0;  // 1 or 2
  // Interleaved, 8-bit images widened to 16 bits so the gain keeps their detail.
  std::vector<std::int16_t> Samples;

  std::size_t Frames() const { return Channels == 0 ? 0 : Samples.size() / Channels; }
};

// image points at the image's first byte; available is how many bytes may be
// read there (SIZE_MAX when the caller gave only an address and the chunk sizes
// are trusted). The samples are copied, so the image may go once this returns.
// Nothing, with a reason in error, when the image is not mono or stereo 8 or
// 16-bit PCM.
std::optional<TPlayImage> DecodePlayImage(const unsigned char* image, std::size_t available,
                                          std::string& error);

// sample x volume / 65535, rounded to the nearest integer; 65535 leaves the
// sample as it is, 0 silences it.
inline std::int16_t ApplyGain(std::int16_t sample, std::uint16_t volume) {
  const std::int64_t product = static_cast<std::int64_t>(sample) * volume;
  // 65535 is odd, so no quotient ends in exactly one half.
  const std::int64_t rounded = (product + (product >= 0 ? 32767 : -32767)) / 65535;
  return static_cast<std::int16_t>(rounded);
}

// Fills out with frames stereo frames of image from frame first on, wrapping
// at the image's end, with the left and right gains of volume (left in the low
// word). A mono image feeds both channels, each with its own gain.
void RenderStereo(const TPlayImage& image, std::size_t first, std::size_t frames,
                  std::uint32_t volume, std::int16_t* out);
