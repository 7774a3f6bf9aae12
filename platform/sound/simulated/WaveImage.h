#pragma once
// Reading a RIFF/WAVE image handed to the sound player: PCM, 8 or 16 bits, one
// or more channels, any rate the card can reproduce.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

struct TWaveSamples {
  unsigned SampleRate = 0;
  // The first (left) channel, scaled so that full scale is 1.
  std::vector<double> Left;
};

// image points at the image's first byte. available is how many bytes may be
// read there; a sound player told only an address passes SIZE_MAX and trusts
// the chunk sizes, which the tone generator writes to match the image it
// allocates. Nothing, with a reason in error, when the image is not one the
// card can play.
std::optional<TWaveSamples> DecodeWaveImage(const unsigned char* image, std::size_t available,
                                            std::string& error);
