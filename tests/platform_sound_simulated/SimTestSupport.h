#pragma once
// What the simulated card's tests share: wave images made here (the tests may
// not reach the tone generator) and the single-frequency content of a recorded
// stretch; and, as for every card, a window that keeps what is posted to it.

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "SoundTestSupport.h"
#include "platform/sound/MMSystem.h"

namespace simtest {

// A RIFF/WAVE image of whole frames of a sine at share (0..1) of full scale.
inline std::vector<char> SineImage(double frequency, unsigned rate, unsigned bits,
                                   unsigned channels, std::size_t frames, double share = 1.0) {
  const unsigned bytes = bits / 8;
  const std::uint32_t data = static_cast<std::uint32_t>(frames * bytes * channels);
  std::vector<char> image = soundtest::WaveImageFrame(data, rate, bits, channels);
  for (std::size_t i = 0; i < frames; ++i) {
    const double s = std::sin(2 * std::numbers::pi * frequency * static_cast<double>(i) / rate);
    for (unsigned c = 0; c < channels; ++c) {
      const std::size_t at = 44 + (i * channels + c) * bytes;
      if (bits == 16) {
        const auto sample =
            static_cast<std::uint16_t>(static_cast<std::int16_t>(std::trunc(s * share * 32767)));
        std::memcpy(&image[at], &sample, 2);
      } else {
        image[at] = static_cast<char>(128 + static_cast<int>(std::trunc(s * share * 127)));
      }
    }
  }
  return image;
}

// The meter's test tone: 96000 per second, 16-bit mono, one second.
inline std::vector<char> MeterImage(double frequency, double share = 1.0) {
  return SineImage(frequency, 96000, 16, 1, 96000, share);
}

using soundtest::CaptureFormat;
using soundtest::TBuffer;
using soundtest::TRecordingWindow;

// The complex amplitude of frequency in samples at 44100 per second, over the
// whole stretch (exact when it holds whole periods).
inline std::complex<double> Content(const std::vector<double>& samples, double frequency) {
  std::complex<double> sum;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    sum += samples[i] *
           std::polar(1.0, -2 * std::numbers::pi * frequency * static_cast<double>(i) / 44100);
  }
  return sum * (2.0 / static_cast<double>(samples.size()));
}

}  // namespace simtest
