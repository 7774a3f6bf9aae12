#include "platform/sound/alsa/PlayImage.h"

#include <cstring>

namespace {

// Far larger than any image the tone generator makes; a size beyond it is a
// corrupt header rather than a sound.
constexpr std::uint32_t MaxRiffSize = 256u << 20;

std::uint32_t Read32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t Read16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

struct TFormatChunk {
  std::uint16_t Tag = 0;
  std::uint16_t Channels = 0;
  std::uint32_t Rate = 0;
  std::uint16_t BlockAlign = 0;
  std::uint16_t Bits = 0;
};

}  // namespace

std::optional<TPlayImage> DecodePlayImage(const unsigned char* image, std::size_t available,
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
  // Nothing past the RIFF chunk is read: the tone generator's padding lies there.
  std::size_t end = static_cast<std::size_t>(riffSize) + 8;
  if (end > available) end = available;

  std::optional<TFormatChunk> format;
  const unsigned char* data = nullptr;
  std::size_t dataSize = 0;
  for (std::size_t pos = 12; pos + 8 <= end && data == nullptr;) {
    const unsigned char* chunk = image + pos;
    const std::size_t size = Read32(chunk + 4);
    const std::size_t body = pos + 8;
    const std::size_t inside = size <= end - body ? size : end - body;
    if (std::memcmp(chunk, "fmt ", 4) == 0 && inside >= 16) {
      format = TFormatChunk{Read16(chunk + 8), Read16(chunk + 10), Read32(chunk + 12),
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
  if (format->Tag != 1 || (format->Bits != 8 && format->Bits != 16) ||
      (format->Channels != 1 && format->Channels != 2) ||
      format->BlockAlign != format->Channels * (format->Bits / 8)) {
    error = "the image is not mono or stereo 8 or 16-bit PCM";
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
  TPlayImage result;
  result.SampleRate = format->Rate;
  result.Channels = format->Channels;
  result.Samples.resize(frames * format->Channels);
  for (std::size_t i = 0; i < result.Samples.size(); ++i) {
    result.Samples[i] = format->Bits == 16
                            ? static_cast<std::int16_t>(Read16(data + 2 * i))
                            : static_cast<std::int16_t>((static_cast<int>(data[i]) - 128) * 256);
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
  std::size_t frame = first % length;
  for (std::size_t i = 0; i < frames; ++i) {
    const std::int16_t* source = &image.Samples[frame * image.Channels];
    out[2 * i] = ApplyGain(source[0], left);
    out[2 * i + 1] = ApplyGain(source[rightChannel], right);
    if (++frame == length) frame = 0;
  }
}
