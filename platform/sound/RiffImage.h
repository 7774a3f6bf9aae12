#pragma once
// A RIFF/WAVE image in memory, as a card's sound player is handed it: the PCM
// format and where its sound lies. Every card reads images the same way; what
// it makes of the samples is its own.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

struct TRiffImage {
  unsigned SampleRate = 0;
  unsigned Channels = 0;
  unsigned Bits = 0;  // 8 or 16
  unsigned BlockAlign = 0;
  const unsigned char* Data = nullptr;  // still the caller's bytes
  std::size_t Frames = 0;

  // The sample as stored, centred on 0: -32768..32767 for 16 bits,
  // -128..127 for 8 bits.
  int Sample(std::size_t frame, unsigned channel) const {
    const unsigned char* at = Data + frame * BlockAlign + channel * (Bits / 8);
    if (Bits == 8) return static_cast<int>(at[0]) - 128;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(at[0] | at[1] << 8));
  }
};

// image points at the image's first byte; available is how many bytes may be
// read there (SIZE_MAX when the caller gave only an address and the chunk
// sizes are trusted). Nothing is read past the RIFF chunk or what is
// available. Nothing, with a reason in error, when the image is not 8 or
// 16-bit PCM with 1 to maxChannels channels, a rate of 1000 to 384000 and at
// least one whole frame.
std::optional<TRiffImage> ReadRiffImage(const unsigned char* image, std::size_t available,
                                        unsigned maxChannels, std::string& error);
