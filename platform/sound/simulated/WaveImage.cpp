#include "platform/sound/simulated/WaveImage.h"

#include <cstdint>
#include <limits>

#include "platform/sound/RiffImage.h"

std::optional<TWaveSamples> DecodeWaveImage(const unsigned char* image, std::size_t available,
                                            std::string& error) {
  // The card listens to the first channel only, so any number of them will do.
  const auto riff =
      ReadRiffImage(image, available, std::numeric_limits<std::uint16_t>::max(), error);
  if (!riff) return std::nullopt;
  TWaveSamples samples;
  samples.SampleRate = riff->SampleRate;
  samples.Left.resize(riff->Frames);
  const double fullScale = riff->Bits == 16 ? 32767.0 : 127.0;
  for (std::size_t i = 0; i < riff->Frames; ++i) samples.Left[i] = riff->Sample(i, 0) / fullScale;
  return samples;
}
