#include "platform/sound/alsa/AlsaCapture.h"

#include <cerrno>

namespace {

// Room for half a second of sound in the device, so a window that is slow to
// hand a block back loses nothing.
constexpr unsigned CaptureLatencyUs = 500000;
// How long the thread waits for sound before it looks whether it must stop.
constexpr int WaitMs = 50;

}  // namespace

TCardError OpenErrorResult(int error) {
  switch (-error) {
    case EBUSY:
    case EAGAIN:
      return TCardError::ceBusy;
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return TCardError::ceNoDevice;
    case ENOMEM:
      return TCardError::ceNoMemory;
    case EINVAL:
      return TCardError::ceBadFormat;
    default:
      return TCardError::ceFailed;
  }
}

TAlsaCaptureDevice::TAlsaCaptureDevice(std::string device) : Device(std::move(device)) {}

bool TAlsaCaptureDevice::Accepts(const TAudioFormat& format) const {
  const bool sizes =
      (format.Bits == 8 || format.Bits == 16) && (format.Channels == 1 || format.Channels == 2);
  return format.Pcm && sizes && format.FrameBytes == format.Channels * format.Bits / 8 &&
         format.Rate >= 8000 && format.Rate <= 192000 &&
         format.BytesPerSecond == format.Rate * format.FrameBytes;
}

TCardError TAlsaCaptureDevice::OpenPcm(const TAudioFormat& format, TAlsaPcm& pcm) const {
  if (const int opened = pcm.Open(Device, TPcmStream::psCapture); opened < 0) {
    return OpenErrorResult(opened);
  }
  const auto sampleFormat = format.Bits == 8 ? TPcmFormat::pfU8 : TPcmFormat::pfS16;
  if (pcm.Configure(sampleFormat, format.Channels, format.Rate, CaptureLatencyUs) < 0) {
    return TCardError::ceBadFormat;
  }
  return TCardError::ceNone;
}

// Only the device can say whether it takes the format, and it is ours alone
// while open.
TCardError TAlsaCaptureDevice::Query(const TAudioFormat& format) {
  if (IsOpen()) return TCardError::ceBusy;
  TAlsaPcm pcm;
  return OpenPcm(format, pcm);
}

TCardError TAlsaCaptureDevice::OpenDevice(const TAudioFormat& format) {
  TAlsaPcm pcm;
  if (const TCardError opened = OpenPcm(format, pcm); opened != TCardError::ceNone) return opened;
  Pcm = std::move(pcm);
  Failed = false;
  return TCardError::ceNone;
}

TCardError TAlsaCaptureDevice::StartDevice() {
  if (Pcm.Prepare() < 0) return TCardError::ceFailed;
  Failed = false;
  return TCardError::ceNone;
}

// A device that has gone would keep the block for ever; refusing it lets the
// recorder stop.
TCardError TAlsaCaptureDevice::MayQueue() {
  return Failed ? TCardError::ceGone : TCardError::ceNone;
}

// What the head block has taken in so far stays in it.
void TAlsaCaptureDevice::StopDevice() { Pcm.Drop(); }

void TAlsaCaptureDevice::CloseDevice() { Pcm.Close(); }

// The sound is read without the lock: the head block stays queued meanwhile,
// and only this thread takes it off.
void TAlsaCaptureDevice::FillHead(std::unique_lock<std::mutex>& lock) {
  TBlock& head = Head();
  const std::size_t frameBytes = FrameBytes();
  const std::size_t usable = head.Size / frameBytes * frameBytes;
  const std::size_t filled = head.Filled;
  lock.unlock();
  const TPcmTransfer moved =
      Pcm.Transfer(head.Data + filled, (usable - filled) / frameBytes, WaitMs);
  lock.lock();
  if (moved.Error != 0) {
    Failed = true;
  } else if (moved.Broken) {
    // Sound was lost; the block starts over so it holds one unbroken stretch.
    head.Filled = 0;
  } else {
    head.Filled = filled + static_cast<std::size_t>(moved.Frames) * frameBytes;
    if (head.Filled >= usable) Complete();
  }
}
