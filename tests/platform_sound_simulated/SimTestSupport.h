#pragma once
// What the simulated card's tests share: wave images made here (the tests may
// not reach the tone generator), a window that keeps what is posted to it, and
// the single-frequency content of a recorded stretch.

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "platform/sound/MMSystem.h"
#include "platform/ui/Messages.h"

namespace simtest {

// A RIFF/WAVE image of whole frames of a sine at share (0..1) of full scale.
inline std::vector<char> SineImage(double frequency, unsigned rate, unsigned bits,
                                   unsigned channels, std::size_t frames, double share = 1.0) {
  const unsigned bytes = bits / 8;
  const std::uint32_t data = static_cast<std::uint32_t>(frames * bytes * channels);
  std::vector<char> image(44 + data + 32, static_cast<char>(bits == 8 ? 128 : 0));
  auto put32 = [&](std::size_t at, std::uint32_t v) { std::memcpy(&image[at], &v, 4); };
  auto put16 = [&](std::size_t at, std::uint16_t v) { std::memcpy(&image[at], &v, 2); };
  std::memcpy(&image[0], "RIFF", 4);
  put32(4, data + 36);
  std::memcpy(&image[8], "WAVEfmt ", 8);
  put32(16, 16);
  put16(20, 1);
  put16(22, static_cast<std::uint16_t>(channels));
  put32(24, rate);
  put32(28, rate * bytes * channels);
  put16(32, static_cast<std::uint16_t>(bytes * channels));
  put16(34, static_cast<std::uint16_t>(bits));
  std::memcpy(&image[36], "data", 4);
  put32(40, data);
  for (std::size_t i = 0; i < frames; ++i) {
    const double s = std::sin(2 * std::numbers::pi * frequency * static_cast<double>(i) / rate);
    for (unsigned c = 0; c < channels; ++c) {
      const std::size_t at = 44 + (i * channels + c) * bytes;
      if (bits == 16) {
        put16(at, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::trunc(s * share * 32767))));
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

// A window registered with the message queue that keeps every message.
class TRecordingWindow {
 public:
  TRecordingWindow()
      : Handle(MessageQueue::RegisterWindow([this](const TMessage& m) { Messages.push_back(m); })) {}
  ~TRecordingWindow() {
    MessageQueue::UnregisterWindow(Handle);
    while (MessageQueue::DispatchOne()) {
    }
  }
  TRecordingWindow(const TRecordingWindow&) = delete;
  TRecordingWindow& operator=(const TRecordingWindow&) = delete;

  void DispatchAll() {
    while (MessageQueue::DispatchOne()) {
    }
  }

  HWND Handle;
  std::vector<TMessage> Messages;
};

inline WAVEFORMATEX CaptureFormat() { return WAVEFORMATEX{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0}; }

// One capture buffer with its header.
struct TBuffer {
  explicit TBuffer(std::size_t bytes) : Data(bytes) {
    Header.lpData = Data.data();
    Header.dwBufferLength = static_cast<DWORD>(bytes);
  }
  std::vector<char> Data;
  WAVEHDR Header;

  std::int16_t Sample(std::size_t frame, int channel) const {
    std::int16_t s;
    std::memcpy(&s, &Data[frame * 4 + static_cast<std::size_t>(channel) * 2], 2);
    return s;
  }
  std::vector<double> Channel(int channel) const {
    std::vector<double> out(Header.dwBytesRecorded / 4);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = Sample(i, channel);
    return out;
  }
};

// The complex amplitude of frequency in samples at 44100 per second, over the
// whole stretch (exact when it holds whole periods).
inline std::complex<double> Content(const std::vector<double>& samples, double frequency) {
  std::complex<double> sum;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    sum += samples[i] * std::polar(1.0, -2 * std::numbers::pi * frequency * static_cast<double>(i) / 44100);
  }
  return sum * (2.0 / static_cast<double>(samples.size()));
}

}  // namespace simtest
