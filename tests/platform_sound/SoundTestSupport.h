#pragma once
// What the tests of every card share: a window that keeps what is posted to
// it, capture buffers with their headers, and the header of a wave image.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/sound/CaptureStream.h"
#include "platform/sound/MMSystem.h"
#include "platform/sound/MixerCalls.h"
#include "platform/sound/MixerModel.h"
#include "platform/sound/WaveInCalls.h"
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

// A card's capture stream with the recorder's calls over it, made in place;
// the calls are answered as the facade answers them for the card.
template <class Stream>
class TWaveInRig {
 public:
  template <class... Arguments>
  explicit TWaveInRig(Arguments&&... arguments)
      : Capture(std::forward<Arguments>(arguments)...), Calls(Capture) {}
  ~TWaveInRig() { Capture.Detach(); }
  TWaveInRig(const TWaveInRig&) = delete;
  TWaveInRig& operator=(const TWaveInRig&) = delete;

  auto& Own() { return Capture.Own(); }

  MMRESULT Open(HWAVEIN* handle, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
                DWORD flags) {
    return Calls.Open(handle, deviceId, format, callback, flags);
  }
  MMRESULT Prepare(HWAVEIN handle, WAVEHDR* header, UINT size) {
    return Calls.Prepare(handle, header, size);
  }
  MMRESULT Unprepare(HWAVEIN handle, WAVEHDR* header, UINT size) {
    return Calls.Unprepare(handle, header, size);
  }
  MMRESULT AddBuffer(HWAVEIN handle, WAVEHDR* header, UINT size) {
    return Calls.AddBuffer(handle, header, size);
  }
  MMRESULT Start(HWAVEIN handle) { return Calls.Start(handle); }
  MMRESULT Reset(HWAVEIN handle) { return Calls.Reset(handle); }
  MMRESULT Close(HWAVEIN handle) { return Calls.Close(handle); }

  Stream Capture;

 private:
  TWaveInCalls Calls;
};

// A mixer line's kind from the mixer calls' name for it (ComponentTypeOf the other way).
inline TLineKind KindOf(DWORD componentType) {
  for (TLineKind kind : {TLineKind::lkSpeakers, TLineKind::lkWaveOut, TLineKind::lkLineIn,
                         TLineKind::lkMicrophone}) {
    if (ComponentTypeOf(kind) == componentType) return kind;
  }
  ADD_FAILURE() << "no line kind for component type " << componentType;
  return TLineKind::lkSpeakers;
}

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
