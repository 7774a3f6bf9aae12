#include "platform/sound/simulated/WaveImage.h"

#include <cstdint>
#include <cstring>

namespace {

// Larger than any image the tone generator makes, by far; a size beyond it is
// a corrupt header, not a sound.
constexpr std::uint32_t MaxRiffSize = 256u << 20;

std::uint32_t Read32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t Read16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

struct TFormat {
  std::uint16_t Tag = 0;
  std::uint16_t Channels = 0;
  std::uint32_t Rate = 0;
  std::uint16_t BlockAlign = 0;
  std::uint16_t Bits = 0;
};

}  // namespace

std::optional<TWaveSamples> DecodeWaveImage(const unsigned char* image, std::size_t available,
                                            std::string& error) {
  if (image == nullptr || available < 12 || std::memcmp(image, "RIFF", 4) != 0 ||
      std::memcmp(image + 8, "WAVE", 4) != 0) {
    error = "not a RIFF/WAVE image";
    return std::nullopt;
  }
  const std::uint32_t riffSize = Read32(image + 4);
  if (riffSize < 4 || riffSize > MaxRiffSize) {
    error = "the image's RIFF size is out of range";
    return std::nullopt;
  }
  // Everything read lies within the RIFF chunk and within what is available.
  std::size_t end = static_cast<std::size_t>(riffSize) + 8;
  if (end > available) end = available;

  std::optional<TFormat> format;
  const unsigned char* data = nullptr;
  std::size_t dataSize = 0;
  std::size_t pos = 12;
  while (pos + 8 <= end && data == nullptr) {
    const unsigned char* chunk = image + pos;
    const std::size_t size = Read32(chunk + 4);
    const std::size_t body = pos + 8;
    const std::size_t inside = size <= end - body ? size : end - body;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (inside < 16) break;
      format = TFormat{Read16(chunk + 8), Read16(chunk + 10), Read32(chunk + 12),
                       Read16(chunk + 20), Read16(chunk + 22)};
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      data = chunk + 8;
      dataSize = inside;
    }
    if (size > end - body) break;
    pos = body + size + (size & 1);
  }
  if (!format) {
    error = "the image has no format chunk";
    return std::nullopt;
  }
  if (format->Tag != 1 || (format->Bits != 8 && format->Bits != 16) || format->Channels == 0 ||
      format->BlockAlign != format->Channels * (format->Bits / 8)) {
    error = "the image is not 8 or 16-bit PCM";
    return std::nullopt;
  }
  if (format->Rate < 1000 || format->Rate > 384000) {
    error = "the image's sample rate is out of range";
    return std::nullopt;
  }
  if (data == nullptr) {
    error = "the image has no data chunk";
    return std::nullopt;
  }
  const std::size_t frames = dataSize / format->BlockAlign;
  if (frames == 0) {
    error = "the image holds no sound";
    return std::nullopt;
  }
  TWaveSamples samples;
  samples.SampleRate = format->Rate;
  samples.Left.resize(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    const unsigned char* frame = data + i * format->BlockAlign;
    samples.Left[i] = format->Bits == 16
                          ? static_cast<std::int16_t>(Read16(frame)) / 32767.0
                          : (static_cast<int>(frame[0]) - 128) / 127.0;
  }
  return samples;
}
