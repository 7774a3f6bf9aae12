#pragma once
// What the tests of every card share: a window that keeps what is posted to
// it, capture buffers with their headers, and the header of a wave image.

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/sound/MMSystem.h"
#include "platform/ui/Messages.h"

namespace soundtest {

// A window registered with the message queue that keeps every message.
class TRecordingWindow {
 public:
  TRecordingWindow()
      : Handle(MessageQueue::RegisterWindow([this](const TMessage& m) { Messages.push_back(m); })) {
  }
  ~TRecordingWindow() {
    MessageQueue::UnregisterWindow(Handle);
    while (MessageQueue::DispatchOne()) {
    }
  }
  TRecordingWindow(const TRecordingWindow&) = delete;
  TRecordingWindow& operator=(const TRecordingWindow&) = delete;

  // Dispatches until count messages have come, or 10 s have passed.
  bool WaitFor(std::size_t count) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Messages.size() < count && std::chrono::steady_clock::now() < until) {
      if (MessageQueue::WaitForMessage(std::chrono::milliseconds(20))) MessageQueue::DispatchOne();
    }
    return Messages.size() >= count;
  }
  void DispatchAll() {
    while (MessageQueue::DispatchOne()) {
    }
  }

  HWND Handle;
  std::vector<TMessage> Messages;
};

// What the meter records: stereo 16-bit at 44100 per second.
inline WAVEFORMATEX CaptureFormat() {
  return WAVEFORMATEX{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
}

// One capture buffer with its header.
struct TBuffer {
  explicit TBuffer(std::size_t bytes) : Data(bytes) {
    Header.lpData = Data.data();
    Header.dwBufferLength = static_cast<DWORD>(bytes);
  }
  std::vector<char> Data;
  WAVEHDR Header;

  // A sample of a stereo 16-bit frame (channel 0 left, 1 right).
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

// A RIFF/WAVE image of dataBytes of sound with the tone generator's layout:
// the 44-byte header, the sound (silence until the caller writes it), then 32
// bytes of padding after the RIFF chunk.
inline std::vector<char> WaveImageFrame(std::uint32_t dataBytes, unsigned rate, unsigned bits,
                                        unsigned channels) {
  const unsigned bytes = bits / 8;
  std::vector<char> image(44 + dataBytes + 32, static_cast<char>(bits == 8 ? 128 : 0));
  auto put32 = [&](std::size_t at, std::uint32_t v) { std::memcpy(&image[at], &v, 4); };
  auto put16 = [&](std::size_t at, std::uint16_t v) { std::memcpy(&image[at], &v, 2); };
  std::memcpy(&image[0], "RIFF", 4);
  put32(4, dataBytes + 36);
  std::memcpy(&image[8], "WAVEfmt ", 8);
  put32(16, 16);
  put16(20, 1);
  put16(22, static_cast<std::uint16_t>(channels));
  put32(24, rate);
  put32(28, rate * bytes * channels);
  put16(32, static_cast<std::uint16_t>(bytes * channels));
  put16(34, static_cast<std::uint16_t>(bits));
  std::memcpy(&image[36], "data", 4);
  put32(40, dataBytes);
  return image;
}

}  // namespace soundtest
