#include "platform/sound/RiffImage.h"

#include <cstring>

namespace {

// Far larger than any image the tone generator makes; a size beyond it is a
// corrupt header rather than a sound.
constexpr std::uint32_t MaxRiffSize = 256u << 20;
constexpr std::size_t FormatBytes = 16;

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

std::optional<TRiffImage> ReadRiffImage(const unsigned char* image, std::size_t available,
                                        unsigned maxChannels, std::string& error) {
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
    // A chunk that claims more than there is holds what there is.
    const std::size_t inside = size <= end - body ? size : end - body;
    // A format chunk too short to hold a format is passed over like any other.
    if (std::memcmp(chunk, "fmt ", 4) == 0 && inside >= FormatBytes) {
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
  if (format->Tag != 1 || (format->Bits != 8 && format->Bits != 16) || format->Channels == 0 ||
      format->BlockAlign != format->Channels * (format->Bits / 8)) {
    error = "the image is not 8 or 16-bit PCM";
    return std::nullopt;
  }
  if (format->Channels > maxChannels) {
    error = "the image has more channels than the card plays";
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
  return TRiffImage{format->Rate, format->Channels, format->Bits, format->BlockAlign, data, frames};
}
