/*
 * Plays the part of a waveIn device whose frames come from a TFrameSource. The program opens it,
 * prepares and adds buffers, starts it, and resets it before closing, since Close refuses while
 * buffers are queued. Full buffers leave through DeliverHead, which the worker thread calls in
 * real time and DeliverNext in virtual time. Lock guards the queue, the position and the flags,
 * and Wake rouses the worker when a buffer arrives or a stop is wanted. Queue holds bare pointers,
 * so a header must stay alive until it has been handed back.
 */
#include "platform/sound/simulated/CaptureDevice.h"

#include <algorithm>
#include <atomic>

namespace {

constexpr DWORD CallbackTypeMask = 0x00070000u;
constexpr DWORD CallbackNull = 0;
constexpr DWORD WaveFormatQuery = 0x0001u;
constexpr DWORD FrameBytes = 4;

// Handles are never reused, so a stale one is refused rather than mistaken.
HWAVEIN NewHandle() {
  static std::atomic<HWAVEIN> next{0x5100};
  return next++;
}

bool CaptureFormat(const WAVEFORMATEX& format) {
  return format.wFormatTag == WAVE_FORMAT_PCM && format.nChannels == 2 &&
         format.nSamplesPerSec == InputRate && format.wBitsPerSample == 16 &&
         format.nBlockAlign == FrameBytes && format.nAvgBytesPerSec == InputRate * FrameBytes;
}

}  // namespace

TCaptureDevice::TCaptureDevice(TFrameSource& source, TCardClock& clock)
    : Source(source), Clock(clock) {}

TCaptureDevice::~TCaptureDevice() {
  std::unique_lock lock(Lock);
  StopThread(lock);
}

MMRESULT TCaptureDevice::Open(HWAVEIN* handle, UINT deviceId, const WAVEFORMATEX* format,
                              DWORD_PTR callback, DWORD flags) {
  const bool query = (flags & WaveFormatQuery) != 0;
  // Cleared ahead of the checks, so a failed open leaves zero behind rather than an old handle.
  if (handle != nullptr && !query) *handle = 0;
  if (deviceId != WAVE_MAPPER && deviceId != 0) return MMSYSERR_BADDEVICEID;
  if (format == nullptr || (handle == nullptr && !query)) return MMSYSERR_INVALPARAM;
  const DWORD callbackType = flags & CallbackTypeMask;
  if (callbackType != CALLBACK_WINDOW && callbackType != CallbackNull) return MMSYSERR_INVALFLAG;
  if (callbackType == CALLBACK_WINDOW && callback == 0) return MMSYSERR_INVALPARAM;
  if (!CaptureFormat(*format)) return WAVERR_BADFORMAT;
  // A query is answered from its arguments alone, so it succeeds even while the device is open.
  if (query) return MMSYSERR_NOERROR;

  std::lock_guard lock(Lock);
  if (IsOpen) return MMSYSERR_ALLOCATED;
  IsOpen = true;
  Recording = false;
  Handle = NewHandle();
  Window = callbackType == CALLBACK_WINDOW ? static_cast<HWND>(callback) : 0;
  Queue.clear();
  *handle = Handle;
  return MMSYSERR_NOERROR;
}

MMRESULT TCaptureDevice::Prepare(HWAVEIN handle, WAVEHDR* header, UINT size) {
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

MMRESULT TCaptureDevice::Unprepare(HWAVEIN handle, WAVEHDR* header, UINT size) {
  std::lock_guard lock(Lock);
  if (!Valid(handle)) return MMSYSERR_INVALHANDLE;
  if (header == nullptr || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  if ((header->dwFlags & WHDR_INQUEUE) != 0) return WAVERR_STILLPLAYING;
  header->dwFlags &= ~WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT TCaptureDevice::AddBuffer(HWAVEIN handle, WAVEHDR* header, UINT size) {
  std::lock_guard lock(Lock);
  if (!Valid(handle)) return MMSYSERR_INVALHANDLE;
  if (header == nullptr || size < sizeof(WAVEHDR) || header->lpData == nullptr ||
      header->dwBufferLength < FrameBytes) {
    return MMSYSERR_INVALPARAM;
  }
  if ((header->dwFlags & WHDR_PREPARED) == 0) return WAVERR_UNPREPARED;
  if ((header->dwFlags & WHDR_INQUEUE) != 0) return WAVERR_STILLPLAYING;
  // A real card that ran out of buffers has lost what passed meanwhile.
  if (Queue.empty() && Recording && !Clock.IsVirtual()) Position = std::max(Position, Clock.Now());
  // Dropping WHDR_DONE here lets a returned header be queued again without another Prepare.
  header->dwFlags = (header->dwFlags | WHDR_INQUEUE) & ~WHDR_DONE;
  header->dwBytesRecorded = 0;
  Queue.push_back(header);
  Wake.notify_all();
  return MMSYSERR_NOERROR;
}

MMRESULT TCaptureDevice::Start(HWAVEIN handle) {
  std::lock_guard lock(Lock);
  if (!Valid(handle)) return MMSYSERR_INVALHANDLE;
  // A second Start must not get as far as the assignment to Worker: assigning to a std::thread
  // that is still joinable terminates the program.
  if (Recording) return MMSYSERR_NOERROR;
  Recording = true;
  Position = Clock.Now();
  if (!Clock.IsVirtual()) {
    Stopping = false;
    Worker = std::thread([this] { Run(); });
  }
  return MMSYSERR_NOERROR;
}

// Takes Lock held and returns with it held, but lets go of it for the join, because Run needs it
// to wake, see Stopping and leave. Stopping is set before the unlock, so the worker delivers
// nothing more. Other calls can run in that gap, so callers must look at the queue and the flags
// after this returns, as Reset does.
void TCaptureDevice::StopThread(std::unique_lock<std::mutex>& lock) {
  if (!Worker.joinable()) return;
  Stopping = true;
  Wake.notify_all();
  lock.unlock();
  Worker.join();
  lock.lock();
  Stopping = false;
}

MMRESULT TCaptureDevice::Reset(HWAVEIN handle) {
  std::unique_lock lock(Lock);
  if (!Valid(handle)) return MMSYSERR_INVALHANDLE;
  StopThread(lock);
  if (Recording && !Queue.empty() && !SourceEnded) {
    // What the head buffer has taken in so far stays in it.
    WAVEHDR* head = Queue.front();
    const std::int64_t room = head->dwBufferLength / FrameBytes;
    // With a buffer of 4096 bytes, room is 1024 frames. If the clock stands 300 frames past
    // Position, 300 are rendered and 1200 bytes recorded; a late reset is held to the 1024 that
    // fit.
    const std::int64_t passed = std::clamp<std::int64_t>(Clock.Now() - Position, 0, room);
    if (passed > 0) {
      const auto got = Source.Render(Position, reinterpret_cast<std::int16_t*>(head->lpData),
                                     static_cast<std::size_t>(passed));
      head->dwBytesRecorded = static_cast<DWORD>(got * FrameBytes);
      Position += static_cast<std::int64_t>(got);
    }
  }
  Recording = false;
  // Every queued header goes back, oldest first. Those behind the head still have the zero
  // dwBytesRecorded that AddBuffer gave them.
  while (!Queue.empty()) {
    WAVEHDR* header = Queue.front();
    Queue.pop_front();
    header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    Post(header);
  }
  return MMSYSERR_NOERROR;
}

MMRESULT TCaptureDevice::Close(HWAVEIN handle) {
  std::unique_lock lock(Lock);
  if (!Valid(handle)) return MMSYSERR_INVALHANDLE;
  if (!Queue.empty()) return WAVERR_STILLPLAYING;
  StopThread(lock);
  Recording = false;
  IsOpen = false;
  Handle = 0;
  Window = 0;
  return MMSYSERR_NOERROR;
}

bool TCaptureDevice::DeliverNext() {
  std::lock_guard lock(Lock);
  if (!Clock.IsVirtual() || !Recording || Queue.empty() || SourceEnded) return false;
  return DeliverHead();
}

bool TCaptureDevice::Ended() const {
  std::lock_guard lock(Lock);
  return SourceEnded;
}

// Needs a queue that is not empty. When the source comes up short, the head stays queued and is
// not posted; it goes back to the program with the next Reset, which renders nothing more once
// SourceEnded is set.
bool TCaptureDevice::DeliverHead() {
  WAVEHDR* head = Queue.front();
  const std::size_t frames = head->dwBufferLength / FrameBytes;
  const std::size_t got =
      Source.Render(Position, reinterpret_cast<std::int16_t*>(head->lpData), frames);
  if (got < frames) {
    // Only whole buffers are delivered; a tail too short for one is dropped.
    SourceEnded = true;
    return false;
  }
  Position += static_cast<std::int64_t>(frames);
  Clock.AdvanceTo(Position);
  head->dwBytesRecorded = static_cast<DWORD>(frames * FrameBytes);
  // The byte count and the flags must be final before Post, as the window may look at the header
  // as soon as the message arrives.
  head->dwFlags = (head->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
  Queue.pop_front();
  Post(head);
  return true;
}

// Posted with Lock held, so deliveries reach the window in the order filled,
// also those returned by a reset that overtakes the thread.
void TCaptureDevice::Post(WAVEHDR* header) {
  if (Window != 0) {
    PostMessage(Window, MM_WIM_DATA, static_cast<WPARAM>(Handle), reinterpret_cast<LPARAM>(header));
  }
}

void TCaptureDevice::Run() {
  std::unique_lock lock(Lock);
  while (!Stopping) {
    // Sleeps without a deadline until AddBuffer or StopThread signals Wake.
    if (!Recording || Queue.empty() || SourceEnded) {
      Wake.wait(lock);
      continue;
    }
    const std::int64_t frames = Queue.front()->dwBufferLength / FrameBytes;
    // A buffer is due once its last frame has passed: with Position 44100 and 4410 frames in the
    // head, at the time of frame 48510.
    const auto due = Clock.TimeOf(Position + frames);
    if (std::chrono::steady_clock::now() < due) {
      // The wait may end early, through a signal or for no reason, so the loop checks the stop
      // flag, the queue and the due time afresh instead of delivering straight away.
      Wake.wait_until(lock, due);
      continue;
    }
    DeliverHead();
  }
}
