#pragma once
// The recorder: a fixed ring of equal buffers kept queued on the wave input.
// The device posts MM_WIM_DATA to the owner window for every filled buffer;
// the owner reads it and calls AddNextBuffer, which hands the ring's next
// buffer back. No thread and no callback of its own: everything happens inside
// calls made on the owner window's thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/sound/MMSystem.h"
#include "platform/ui/Messages.h"

// The wave-input service's text for a nonzero result code.
std::string WaveInErrorText(MMRESULT code);

// What the meter records: 16-bit stereo PCM at the given rate.
WAVEFORMATEX StereoPcm16Format(std::int32_t samplesPerSecond);

// The samples a recorded buffer's message carries; none when it carries no
// buffer header.
struct TRecordedBuffer {
  const char* Data = nullptr;
  long Bytes = 0;
};
TRecordedBuffer RecordedBufferOf(const TMessage& message);

class TWaveIn {
 public:
  static constexpr std::int32_t MaxBuffers = 8;

  // With no recording device, or a BufferCount outside 1..MaxBuffers, or
  // buffers that cannot be had, the recorder exists with its format only:
  // the error is reported and every later Open fails with the same text.
  TWaveIn(HWND OwnerWindow, std::int32_t BufferSize, std::int32_t BufferCount);
  // Stops a recorder that is still open first, so that no buffer is freed
  // while the device holds it. Errors of that stop go to LastError only: the
  // owner that is letting go of the recorder is not called back.
  virtual ~TWaveIn();
  TWaveIn(const TWaveIn&) = delete;
  TWaveIn& operator=(const TWaveIn&) = delete;

  // Opens the device with Format and prepares every header; queues nothing.
  // Whatever state the recorder was in, it is stopped and closed first.
  bool Open();
  // Starts recording and queues every buffer but one.
  bool Start();
  // Queues the ring's next header; the owner calls it once per delivered buffer.
  bool AddNextBuffer();
  // Ends recording: every queued buffer comes back as MM_WIM_DATA, then Close.
  void Stop();
  // Unprepares every header and closes the device. Only when nothing is queued.
  void Close();

  // The format Open passes to the device. The owner may change it before
  // Open; whoever changes channels or sample size also sets nBlockAlign and
  // nAvgBytesPerSec to match.
  WAVEFORMATEX Format{};
  // Called with the text of every reported error, when set.
  std::function<void(const std::string&)> OnError;

  const std::string& LastError() const { return LastErrorText; }
  bool IsOpen() const { return Opened; }
  bool IsRecording() const { return Recording; }
  std::int32_t NextIndex() const { return Next; }
  std::int32_t BufferSize() const { return Size; }
  std::int32_t BufferCount() const { return Count; }
  // BufferSize rounded down to whole sample frames, written into every header.
  std::int32_t BufferLength() const { return Length; }
  HWND OwnerWindow() const { return Owner; }
  HWAVEIN DeviceHandle() const { return Device; }
  // The header and buffer of ring index i; null when the ring was not made.
  const WAVEHDR* Header(std::int32_t i) const;
  const char* Buffer(std::int32_t i) const;

 private:
  void ReportError(const std::string& text);

  HWND Owner = 0;
  std::int32_t Size = 0;
  std::int32_t Count = 0;
  std::int32_t Length = 0;
  std::int32_t Next = 0;
  bool Opened = false;
  bool Recording = false;
  HWAVEIN Device = 0;
  std::string LastErrorText;
  // Empty while the ring is complete; otherwise why it is not, for Open.
  std::string RingError;
  // Made once at construction and never resized: the device holds their addresses.
  std::vector<std::unique_ptr<WAVEHDR>> Headers;
  std::vector<std::unique_ptr<char[]>> Buffers;
};
