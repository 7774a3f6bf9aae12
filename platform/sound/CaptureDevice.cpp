#include "platform/sound/CaptureDevice.h"

#include <algorithm>
#include <atomic>

namespace {

constexpr DWORD StereoFrameBytes = 4;

std::atomic<HWAVEIN> CaptureHandles{0x5100};

}  // namespace

TCaptureDevice::TCaptureDevice(TFrameSource& source, TCardClock& clock)
    : TWaveInDevice(CaptureHandles), Source(source), Clock(clock) {}

bool TCaptureDevice::Accepts(const WAVEFORMATEX& format) const {
  return format.wFormatTag == WAVE_FORMAT_PCM && format.nChannels == 2 &&
         format.nSamplesPerSec == InputRate && format.wBitsPerSample == 16 &&
         format.nBlockAlign == StereoFrameBytes &&
         format.nAvgBytesPerSec == InputRate * StereoFrameBytes;
}

MMRESULT TCaptureDevice::StartDevice() {
  Position = Clock.Now();
  return MMSYSERR_NOERROR;
}

// A real card that ran out of buffers has lost what passed meanwhile.
MMRESULT TCaptureDevice::MayQueue() {
  if (Clock.Seconds() >= FailsAt) return MMSYSERR_NODRIVER;
  if (Empty() && IsRecording() && !Clock.IsVirtual()) Position = std::max(Position, Clock.Now());
  return MMSYSERR_NOERROR;
}

// What the head buffer has taken in so far stays in it.
void TCaptureDevice::StopDevice() {
  if (!IsRecording() || Empty() || SourceEnded) return;
  WAVEHDR* head = Head();
  const std::int64_t room = head->dwBufferLength / StereoFrameBytes;
  const std::int64_t passed = std::clamp<std::int64_t>(Clock.Now() - Position, 0, room);
  if (passed > 0) {
    const auto got = Source.Render(Position, reinterpret_cast<std::int16_t*>(head->lpData),
                                   static_cast<std::size_t>(passed));
    head->dwBytesRecorded = static_cast<DWORD>(got * StereoFrameBytes);
    Position += static_cast<std::int64_t>(got);
  }
}

bool TCaptureDevice::DeliverNext() {
  std::lock_guard lock(Lock());
  if (!Clock.IsVirtual() || !IsRecording() || Empty() || SourceEnded) return false;
  return DeliverHead();
}

bool TCaptureDevice::Ended() const {
  std::lock_guard lock(Lock());
  return SourceEnded;
}

bool TCaptureDevice::DeliverHead() {
  WAVEHDR* head = Head();
  const std::size_t frames = head->dwBufferLength / StereoFrameBytes;
  const std::size_t got =
      Source.Render(Position, reinterpret_cast<std::int16_t*>(head->lpData), frames);
  if (got < frames) {
    // Only whole buffers are delivered; a tail too short for one is dropped.
    SourceEnded = true;
    return false;
  }
  Position += static_cast<std::int64_t>(frames);
  Clock.AdvanceTo(Position);
  head->dwBytesRecorded = static_cast<DWORD>(frames * StereoFrameBytes);
  Complete();
  return true;
}

// The head buffer is due once its last frame has passed.
void TCaptureDevice::FillHead(std::unique_lock<std::mutex>& lock) {
  const std::int64_t frames = Head()->dwBufferLength / StereoFrameBytes;
  const auto due = Clock.TimeOf(Position + frames);
  if (std::chrono::steady_clock::now() < due) {
    Wake().wait_until(lock, due);
    return;
  }
  DeliverHead();
}
