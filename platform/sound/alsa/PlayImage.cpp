/*
 * Turns a wave image into 16-bit samples once, then renders stretches of them as an endless stereo
 * loop. DecodePlayImage parses and copies; RenderStereo keeps no position of its own, so its
 * caller says where each block starts.
 */
#include "platform/sound/alsa/PlayImage.h"

#include <cstring>

#include "platform/sound/RiffImage.h"

std::optional<TPlayImage> DecodePlayImage(const unsigned char* image, std::size_t available,
                                          std::string& error) {
  const auto riff = ReadRiffImage(image, available, 2, error);
  if (!riff) return std::nullopt;
  TPlayImage result;
  result.SampleRate = riff->SampleRate;
  result.Channels = riff->Channels;
  result.Samples.resize(riff->Frames * riff->Channels);
  std::size_t at = 0;
  for (std::size_t frame = 0; frame < riff->Frames; ++frame) {
    for (unsigned channel = 0; channel < riff->Channels; ++channel) {
      const int sample = riff->Sample(frame, channel);
      // Times 256 takes -128 to -32768 and 127 to 32512, both within 16 bits.
      result.Samples[at++] = static_cast<std::int16_t>(riff->Bits == 16 ? sample : sample * 256);
    }
  }
  return result;
}

void RenderStereo(const TPlayImage& image, std::size_t first, std::size_t frames,
                  std::uint32_t volume, std::int16_t* out) {
  const std::size_t length = image.Frames();
  if (length == 0) {
    std::memset(out, 0, frames * 2 * sizeof(std::int16_t));
    return;
  }
  const auto left = static_cast<std::uint16_t>(volume & 0xFFFFu);
  const auto right = static_cast<std::uint16_t>(volume >> 16);
  const std::size_t rightChannel = image.Channels == 2 ? 1 : 0;
  // first may lie past the end: in an image of 100 frames, 250 starts at frame 50. The empty image
  // has to return before this, as its length would be a zero divisor.
  std::size_t frame = first % length;
  for (std::size_t i = 0; i < frames; ++i) {
    const std::int16_t* source = &image.Samples[frame * image.Channels];
    out[2 * i] = ApplyGain(source[0], left);
    out[2 * i + 1] = ApplyGain(source[rightChannel], right);
    if (++frame == length) frame = 0;
  }
}
