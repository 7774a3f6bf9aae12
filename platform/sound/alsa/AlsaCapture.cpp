#include "platform/sound/alsa/AlsaCapture.h"

#include <cerrno>

namespace {

// Room for half a second of sound in the device, so a window that is slow to
// hand a buffer back loses nothing.
constexpr unsigned CaptureLatencyUs = 500000;
// How long the thread waits for sound before it looks whether it must stop.
constexpr int WaitMs = 50;

std::atomic<HWAVEIN> CaptureHandles{0xA150};

}  // namespace

MMRESULT OpenErrorResult(int error) {
  switch (-error) {
    case EBUSY:
    case EAGAIN:
      return MMSYSERR_ALLOCATED;
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return MMSYSERR_BADDEVICEID;
    case ENOMEM:
      return MMSYSERR_NOMEM;
    case EINVAL:
      return WAVERR_BADFORMAT;
    default:
      return MMSYSERR_ERROR;
  }
}

TAlsaCaptureDevice::TAlsaCaptureDevice(std::string device)
    : TWaveInDevice(CaptureHandles), Device(std::move(device)) {}

bool TAlsaCaptureDevice::Accepts(const WAVEFORMATEX& format) const {
  const bool sizes = (format.wBitsPerSample == 8 || format.wBitsPerSample == 16) &&
                     (format.nChannels == 1 || format.nChannels == 2);
  return format.wFormatTag == WAVE_FORMAT_PCM && sizes &&
         format.nBlockAlign == format.nChannels * format.wBitsPerSample / 8 &&
         format.nSamplesPerSec >= 8000 && format.nSamplesPerSec <= 192000 &&
         format.nAvgBytesPerSec == format.nSamplesPerSec * format.nBlockAlign;
}

MMRESULT TAlsaCaptureDevice::OpenPcm(const WAVEFORMATEX& format, TAlsaPcm& pcm) const {
  if (const int opened = pcm.Open(Device, TPcmStream::Capture); opened < 0) {
    return OpenErrorResult(opened);
  }
  const auto sampleFormat = format.wBitsPerSample == 8 ? TPcmFormat::U8 : TPcmFormat::S16;
  if (pcm.Configure(sampleFormat, format.nChannels, format.nSamplesPerSec, CaptureLatencyUs) < 0) {
    return WAVERR_BADFORMAT;
  }
  return MMSYSERR_NOERROR;
}

// Only the device can say whether it takes the format, and it is ours alone
// while open.
MMRESULT TAlsaCaptureDevice::Query(const WAVEFORMATEX& format) {
  if (IsOpen()) return MMSYSERR_ALLOCATED;
  TAlsaPcm pcm;
  return OpenPcm(format, pcm);
}

MMRESULT TAlsaCaptureDevice::OpenDevice(const WAVEFORMATEX& format) {
  TAlsaPcm pcm;
  if (const MMRESULT opened = OpenPcm(format, pcm); opened != MMSYSERR_NOERROR) return opened;
  Pcm = std::move(pcm);
  Failed = false;
  return MMSYSERR_NOERROR;
}

MMRESULT TAlsaCaptureDevice::StartDevice() {
  if (Pcm.Prepare() < 0) return MMSYSERR_ERROR;
  Failed = false;
  return MMSYSERR_NOERROR;
}

// A device that has gone would keep the buffer for ever; refusing it lets the
// recorder stop.
MMRESULT TAlsaCaptureDevice::MayQueue() { return Failed ? MMSYSERR_NODRIVER : MMSYSERR_NOERROR; }

// What the head buffer has taken in so far stays in it.
void TAlsaCaptureDevice::StopDevice() { Pcm.Drop(); }

void TAlsaCaptureDevice::CloseDevice() { Pcm.Close(); }

// The sound is read without the lock: the head buffer stays queued meanwhile,
// and only this thread takes it off.
void TAlsaCaptureDevice::FillHead(std::unique_lock<std::mutex>& lock) {
  WAVEHDR* head = Head();
  const DWORD frameBytes = FrameBytes();
  const DWORD usable = head->dwBufferLength / frameBytes * frameBytes;
  const DWORD filled = head->dwBytesRecorded;
  lock.unlock();
  const TPcmTransfer moved =
      Pcm.Transfer(head->lpData + filled, (usable - filled) / frameBytes, WaitMs);
  lock.lock();
  if (moved.Error != 0) {
    Failed = true;
  } else if (moved.Broken) {
    // Sound was lost; the buffer starts over so it holds one unbroken stretch.
    head->dwBytesRecorded = 0;
  } else {
    head->dwBytesRecorded = filled + static_cast<DWORD>(moved.Frames) * frameBytes;
    if (head->dwBytesRecorded >= usable) Complete();
  }
}
