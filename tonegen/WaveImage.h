#pragma once
// The tone generator's signal lives in one block laid out like a RIFF/WAVE
// file: the sound player plays it straight from memory and ExportFile writes
// the same bytes to disk.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "tonegen/ToneTypes.h"

inline constexpr std::size_t WaveHeaderSize = 44;
// Bias bytes after the data chunk: outside the RIFF chunk, so a reader that
// follows the chunk sizes never sees them.
inline constexpr std::size_t WavePaddingSize = 32;

// The high quality's frames per second: 96000 unless a program that records
// faster raises it, before any image is made, so that its tones reach as high.
inline std::uint32_t HighQualityRate = 96000;

struct TWaveFormat {
  bool Stereo = false;
  bool Is16Bit = true;
  bool HighQuality = true;

  std::uint32_t SampleRate() const { return HighQuality ? HighQualityRate : 44100u; }
  int BytesPerSample() const { return Is16Bit ? 2 : 1; }
  int Channels() const { return Stereo ? 2 : 1; }
  int FrameSize() const { return BytesPerSample() * Channels(); }
  std::uint8_t Bias() const { return Is16Bit ? 0 : 128; }
};

// Any resolution other than tg16Bit counts as 8-bit, any quality other than
// tgHiQ as 44100 per second.
TWaveFormat WaveFormatOf(TTGResolution resolution, TTGQuality quality, bool stereo);

// Frames in a signal of duration milliseconds, truncated.
std::int64_t FrameCount(std::int64_t duration, std::uint32_t sampleRate);

void WriteWaveHeader(bool Stereo, bool Is16Bit, bool HighQuality, std::uint8_t* header,
                     std::uint32_t D);

// Little-endian access to the image and to the stored blocks.
inline void PutLE32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}
inline void PutLE16(std::uint8_t* at, std::uint16_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}
inline std::uint32_t GetLE32(const std::uint8_t* at) {
  return std::uint32_t{at[0]} | std::uint32_t{at[1]} << 8 | std::uint32_t{at[2]} << 16 |
         std::uint32_t{at[3]} << 24;
}
inline std::uint16_t GetLE16(const std::uint8_t* at) {
  return static_cast<std::uint16_t>(at[0] | at[1] << 8);
}

// Where image memory comes from. Tests replace it to see how a build behaves
// when the memory cannot be obtained; null means "not obtained".
using TImageAllocator = std::unique_ptr<std::uint8_t[]> (*)(std::size_t size);
std::unique_ptr<std::uint8_t[]> DefaultImageAllocator(std::size_t size);
