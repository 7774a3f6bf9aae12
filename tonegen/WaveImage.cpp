/*
 * Settles the format, length, header and memory of a wave image. The header writer works out rate
 * and frame size again from the three flags, so its rules must stay in step with TWaveFormat.
 */
#include "tonegen/WaveImage.h"

#include <cstring>
#include <new>

TWaveFormat WaveFormatOf(TTGResolution resolution, TTGQuality quality, bool stereo) {
  TWaveFormat format;
  format.Stereo = stereo;
  format.Is16Bit = resolution == tg16Bit;
  format.HighQuality = quality == tgHiQ;
  return format;
}

// 15 ms at 44100 gives 15 * 441 / 10 = 661, the half frame being dropped.
std::int64_t FrameCount(std::int64_t duration, std::uint32_t sampleRate) {
  // Both rates are whole hundreds, so this is exact and stays in 64 bits.
  return duration * (sampleRate / 100) / 10;
}

void WriteWaveHeader(bool Stereo, bool Is16Bit, bool HighQuality, std::uint8_t* header,
                     std::uint32_t D) {
  const std::uint32_t channels = Stereo ? 2 : 1;
  const std::uint32_t bits = Is16Bit ? 16 : 8;
  const std::uint32_t rate = HighQuality ? HighQualityRate : 44100;
  std::memcpy(header + 0, "RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus the samples.
  PutLE32(header + 4, D + 36);
  std::memcpy(header + 8, "WAVE", 4);
  std::memcpy(header + 12, "fmt ", 4);
  PutLE32(header + 16, 16);
  PutLE16(header + 20, 1);
  PutLE16(header + 22, static_cast<std::uint16_t>(channels));
  PutLE32(header + 24, rate);
  PutLE32(header + 28, channels * rate * (bits / 8));
  PutLE16(header + 32, static_cast<std::uint16_t>((bits / 8) * channels));
  PutLE16(header + 34, static_cast<std::uint16_t>(bits));
  std::memcpy(header + 36, "data", 4);
  PutLE32(header + 40, D);
}

// Returns null instead of throwing, which BuildImage turns into false. The bytes are
// uninitialised, so the caller must fill them.
std::unique_ptr<std::uint8_t[]> DefaultImageAllocator(std::size_t size) {
  return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[size]);
}
