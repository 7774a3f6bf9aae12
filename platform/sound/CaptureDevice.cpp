#include "platform/sound/CaptureDevice.h"

#include <algorithm>

namespace {

constexpr unsigned StereoFrameBytes = 4;

}  // namespace

TCaptureDevice::TCaptureDevice(TFrameSource& source, TCardClock& clock)
    : Source(source), Clock(clock) {}

bool TCaptureDevice::Accepts(const TAudioFormat& format) const {
  return format.Pcm && format.Channels == 2 && format.Rate == InputRate && format.Bits == 16 &&
         format.FrameBytes == StereoFrameBytes &&
         format.BytesPerSecond == InputRate * StereoFrameBytes;
}

TCardError TCaptureDevice::StartDevice() {
  Position = Clock.Now();
  return TCardError::ceNone;
}

// A real card that ran out of blocks has lost what passed meanwhile.
TCardError TCaptureDevice::MayQueue() {
  if (Clock.Seconds() >= FailsAt) return TCardError::ceGone;
  if (Empty() && IsRecording() && !Clock.IsVirtual()) Position = std::max(Position, Clock.Now());
  return TCardError::ceNone;
}

// What the head block has taken in so far stays in it.
void TCaptureDevice::StopDevice() {
  if (!IsRecording() || Empty() || SourceEnded) return;
  TBlock& head = Head();
  const auto room = static_cast<std::int64_t>(head.Size / StereoFrameBytes);
  const std::int64_t passed = std::clamp<std::int64_t>(Clock.Now() - Position, 0, room);
  if (passed > 0) {
    const auto got = Source.Render(Position, reinterpret_cast<std::int16_t*>(head.Data),
                                   static_cast<std::size_t>(passed));
    head.Filled = got * StereoFrameBytes;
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
  TBlock& head = Head();
  const std::size_t frames = head.Size / StereoFrameBytes;
  const std::size_t got =
      Source.Render(Position, reinterpret_cast<std::int16_t*>(head.Data), frames);
  if (got < frames) {
    // Only whole blocks are delivered; a tail too short for one is dropped.
    SourceEnded = true;
    return false;
  }
  Position += static_cast<std::int64_t>(frames);
  Clock.AdvanceTo(Position);
  head.Filled = frames * StereoFrameBytes;
  Complete();
  return true;
}

// The head block is due once its last frame has passed.
void TCaptureDevice::FillHead(std::unique_lock<std::mutex>& lock) {
  const auto frames = static_cast<std::int64_t>(Head().Size / StereoFrameBytes);
  const auto due = Clock.TimeOf(Position + frames);
  if (std::chrono::steady_clock::now() < due) {
    Wake().wait_until(lock, due);
    return;
  }
  DeliverHead();
}
