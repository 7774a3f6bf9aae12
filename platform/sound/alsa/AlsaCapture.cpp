#include "platform/sound/alsa/AlsaCapture.h"

#include <atomic>
#include <cerrno>

namespace {

constexpr DWORD CallbackTypeMask = 0x00070000u;
constexpr DWORD CallbackNull = 0;
constexpr DWORD WaveFormatQuery = 0x0001u;
// Room for half a second of sound in the device, so a window that is slow to
// hand a buffer back loses nothing.
constexpr unsigned CaptureLatencyUs = 500000;
// How long the thread waits for sound before it looks whether it must stop.
constexpr int WaitMs = 50;

// Handles are never reused, so a stale one is refused rather than mistaken.
HWAVEIN NewHandle() {
  static std::atomic<HWAVEIN> next{0xA150};
  return next++;
}

bool Recordable(const WAVEFORMATEX& format) {
  const bool sizes = (format.wBitsPerSample == 8 || format.wBitsPerSample == 16) &&
                     (format.nChannels == 1 || format.nChannels == 2);
  return format.wFormatTag == WAVE_FORMAT_PCM && sizes &&
         format.nBlockAlign == format.nChannels * format.wBitsPerSample / 8 &&
         format.nSamplesPerSec >= 8000 && format.nSamplesPerSec <= 192000 &&
         format.nAvgBytesPerSec == format.nSamplesPerSec * format.nBlockAlign;
}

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

TAlsaCapture::TAlsaCapture(std::string device) : Device(std::move(device)) {}

TAlsaCapture::~TAlsaCapture() {
  std::unique_lock lock(Lock);
  StopThread(lock);
}

MMRESULT TAlsaCapture::Open(HWAVEIN* handle, UINT deviceId, const WAVEFORMATEX* format,
                            DWORD_PTR callback, DWORD flags) {
  const bool query = (flags & WaveFormatQuery) != 0;
  if (handle != nullptr && !query) *handle = 0;
  if (deviceId != WAVE_MAPPER && deviceId != 0) return MMSYSERR_BADDEVICEID;
  if (format == nullptr || (handle == nullptr && !query)) return MMSYSERR_INVALPARAM;
  const DWORD callbackType = flags & CallbackTypeMask;
  if (callbackType != CALLBACK_WINDOW && callbackType != CallbackNull) return MMSYSERR_INVALFLAG;
  if (callbackType == CALLBACK_WINDOW && callback == 0) return MMSYSERR_INVALPARAM;
  if (!Recordable(*format)) return WAVERR_BADFORMAT;

  std::lock_guard lock(Lock);
  if (IsOpen) return MMSYSERR_ALLOCATED;
  TAlsaPcm pcm;
  if (const int opened = pcm.Open(Device, TPcmStream::Capture); opened < 0) {
    return OpenErrorResult(opened);
  }
  const auto sampleFormat = format->wBitsPerSample == 8 ? TPcmFormat::U8 : TPcmFormat::S16;
  if (pcm.Configure(sampleFormat, format->nChannels, format->nSamplesPerSec, CaptureLatencyUs) <
      0) {
    return WAVERR_BADFORMAT;
  }
  if (query) return MMSYSERR_NOERROR;
  Pcm = std::move(pcm);
  FrameBytes = format->nBlockAlign;
  IsOpen = true;
  Recording = false;
  Failed = false;
  Handle = NewHandle();
  Window = callbackType == CALLBACK_WINDOW ? static_cast<HWND>(callback) : 0;
  Queue.clear();
  *handle = Handle;
  return MMSYSERR_NOERROR;
}

MMRESULT TAlsaCapture::Prepare(HWAVEIN handle, WAVEHDR* header, UINT size) {
  std::lock_guard lock(Lock);
  if (!Valid(handle)) return MMSYSERR_INVALHANDLE;
  if (header == nullptr || size < sizeof(WAVEHDR) || header->lpData == nullptr ||
      header->dwBufferLength == 0) {
    return MMSYSERR_INVALPARAM;
  }
  if ((header->dwFlags & WHDR_INQUEUE) != 0) return WAVERR_STILLPLAYING;
  header->dwFlags |= WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT TAlsaCapture::Unprepare(HWAVEIN handle, WAVEHDR* header, UINT size) {
  std::lock_guard lock(Lock);
  if (!Valid(handle)) return MMSYSERR_INVALHANDLE;
  if (header == nullptr || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  if ((header->dwFlags & WHDR_INQUEUE) != 0) return WAVERR_STILLPLAYING;
  header->dwFlags &= ~WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT TAlsaCapture::AddBuffer(HWAVEIN handle, WAVEHDR* header, UINT size) {
  std::lock_guard lock(Lock);
  if (!Valid(handle)) return MMSYSERR_INVALHANDLE;
  if (header == nullptr || size < sizeof(WAVEHDR) || header->lpData == nullptr ||
      header->dwBufferLength < FrameBytes) {
    return MMSYSERR_INVALPARAM;
  }
  if ((header->dwFlags & WHDR_PREPARED) == 0) return WAVERR_UNPREPARED;
  if ((header->dwFlags & WHDR_INQUEUE) != 0) return WAVERR_STILLPLAYING;
  // A device that has gone would keep the buffer for ever; refusing it lets
  // the recorder stop.
  if (Failed) return MMSYSERR_NODRIVER;
  header->dwFlags = (header->dwFlags | WHDR_INQUEUE) & ~WHDR_DONE;
  header->dwBytesRecorded = 0;
  Queue.push_back(header);
  Wake.notify_all();
  return MMSYSERR_NOERROR;
}

MMRESULT TAlsaCapture::Start(HWAVEIN handle) {
  std::lock_guard lock(Lock);
  if (!Valid(handle)) return MMSYSERR_INVALHANDLE;
  if (Recording) return MMSYSERR_NOERROR;
  if (Pcm.Prepare() < 0) return MMSYSERR_ERROR;
  Recording = true;
  Failed = false;
  Stopping = false;
  Worker = std::thread([this] { Run(); });
  return MMSYSERR_NOERROR;
}

void TAlsaCapture::StopThread(std::unique_lock<std::mutex>& lock) {
  if (!Worker.joinable()) return;
  Stopping = true;
  Wake.notify_all();
  lock.unlock();
  Worker.join();
  lock.lock();
  Stopping = false;
}

MMRESULT TAlsaCapture::Reset(HWAVEIN handle) {
  std::unique_lock lock(Lock);
  if (!Valid(handle)) return MMSYSERR_INVALHANDLE;
  StopThread(lock);
  Pcm.Drop();
  Recording = false;
  // What the head buffer has taken in so far stays in it.
  while (!Queue.empty()) {
    WAVEHDR* header = Queue.front();
    Queue.pop_front();
    header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    Post(header);
  }
  return MMSYSERR_NOERROR;
}

MMRESULT TAlsaCapture::Close(HWAVEIN handle) {
  std::unique_lock lock(Lock);
  if (!Valid(handle)) return MMSYSERR_INVALHANDLE;
  if (!Queue.empty()) return WAVERR_STILLPLAYING;
  StopThread(lock);
  Pcm.Close();
  Recording = false;
  IsOpen = false;
  Handle = 0;
  Window = 0;
  return MMSYSERR_NOERROR;
}

// Posted with Lock held, so deliveries reach the window in the order filled,
// also those returned by a reset.
void TAlsaCapture::Post(WAVEHDR* header) {
  if (Window != 0) {
    PostMessage(Window, MM_WIM_DATA, static_cast<WPARAM>(Handle), reinterpret_cast<LPARAM>(header));
  }
}

// The head buffer stays queued while the thread reads into it without the
// lock: only this thread takes buffers off the queue, and Reset and Close stop
// it before they do.
void TAlsaCapture::Run() {
  std::unique_lock lock(Lock);
  while (!Stopping) {
    if (Queue.empty() || Failed) {
      Wake.wait(lock);
      continue;
    }
    WAVEHDR* head = Queue.front();
    const DWORD usable = head->dwBufferLength / FrameBytes * FrameBytes;
    const DWORD filled = head->dwBytesRecorded;
    lock.unlock();
    const TPcmTransfer moved =
        Pcm.Transfer(head->lpData + filled, (usable - filled) / FrameBytes, WaitMs);
    lock.lock();
    if (moved.Error != 0) {
      Failed = true;
    } else if (moved.Broken) {
      // Sound was lost; the buffer starts over so it holds one unbroken stretch.
      head->dwBytesRecorded = 0;
    } else {
      head->dwBytesRecorded = filled + static_cast<DWORD>(moved.Frames) * FrameBytes;
      if (head->dwBytesRecorded >= usable) {
        Queue.pop_front();
        head->dwFlags = (head->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
        Post(head);
      }
    }
  }
}
