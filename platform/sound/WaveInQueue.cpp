/*
 * Keeps the queue of headers for one wave input and leaves the hardware to the device it owns.
 * Headers enter at the back in AddBuffer and leave from the front through Complete, called by the
 * device as it fills them or by Reset. Lock guards the state and the header flags, and Wake tells
 * the thread in Run that a buffer came in or that it must stop. Calls go open, then prepare and
 * add, with start before or after, and a reset before close if buffers are still queued.
 */
#include "platform/sound/WaveInQueue.h"

namespace {

constexpr DWORD CallbackTypeMask = 0x00070000u;
constexpr DWORD CallbackNull = 0;
constexpr DWORD WaveFormatQuery = 0x0001u;

}  // namespace

std::mutex& TWaveInDevice::Lock() const { return Queue->Lock; }
std::condition_variable& TWaveInDevice::Wake() const { return Queue->Wake; }
void TWaveInDevice::Complete() { Queue->Complete(); }
bool TWaveInDevice::IsOpen() const { return Queue->Opened; }
bool TWaveInDevice::IsRecording() const { return Queue->Recording; }
bool TWaveInDevice::Empty() const { return Queue->Queue.empty(); }
// Needs a queue that is not empty, as front on an empty deque is undefined.
WAVEHDR* TWaveInDevice::Head() const { return Queue->Queue.front(); }
DWORD TWaveInDevice::FrameBytes() const { return Queue->BlockAlign; }

TWaveInQueue::TWaveInQueue(std::unique_ptr<TWaveInDevice> device) : Owned(std::move(device)) {
  Owned->Queue = this;
}

// The thread stops here, in the body, before any member goes: the device it
// calls is one of them.
TWaveInQueue::~TWaveInQueue() {
  std::unique_lock lock(Lock);
  StopThread(lock);
}

MMRESULT TWaveInQueue::Open(HWAVEIN* handle, UINT deviceId, const WAVEFORMATEX* format,
                            DWORD_PTR callback, DWORD flags) {
  const bool query = (flags & WaveFormatQuery) != 0;
  if (handle != nullptr && !query) *handle = 0;
  if (deviceId != WAVE_MAPPER && deviceId != 0) return MMSYSERR_BADDEVICEID;
  if (format == nullptr || (handle == nullptr && !query)) return MMSYSERR_INVALPARAM;
  const DWORD callbackType = flags & CallbackTypeMask;
  if (callbackType != CALLBACK_WINDOW && callbackType != CallbackNull) return MMSYSERR_INVALFLAG;
  if (callbackType == CALLBACK_WINDOW && callback == 0) return MMSYSERR_INVALPARAM;
  if (!Owned->Accepts(*format)) return WAVERR_BADFORMAT;

  std::lock_guard lock(Lock);
  // A query is answered ahead of the Opened test, so it reaches the device even while it is open.
  if (query) return Owned->Query(*format);
  if (Opened) return MMSYSERR_ALLOCATED;
  if (const MMRESULT opened = Owned->OpenDevice(*format); opened != MMSYSERR_NOERROR) {
    return opened;
  }
  Opened = true;
  Recording = false;
  Handle = Owned->Handles++;
  Window = callbackType == CALLBACK_WINDOW ? static_cast<HWND>(callback) : 0;
  BlockAlign = format->nBlockAlign;
  Queue.clear();
  *handle = Handle;
  return MMSYSERR_NOERROR;
}

MMRESULT TWaveInQueue::Prepare(HWAVEIN handle, WAVEHDR* header, UINT size) {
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

MMRESULT TWaveInQueue::Unprepare(HWAVEIN handle, WAVEHDR* header, UINT size) {
  std::lock_guard lock(Lock);
  if (!Valid(handle)) return MMSYSERR_INVALHANDLE;
  if (header == nullptr || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  if ((header->dwFlags & WHDR_INQUEUE) != 0) return WAVERR_STILLPLAYING;
  header->dwFlags &= ~WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT TWaveInQueue::AddBuffer(HWAVEIN handle, WAVEHDR* header, UINT size) {
  std::lock_guard lock(Lock);
  if (!Valid(handle)) return MMSYSERR_INVALHANDLE;
  if (header == nullptr || size < sizeof(WAVEHDR) || header->lpData == nullptr ||
      header->dwBufferLength < BlockAlign) {
    return MMSYSERR_INVALPARAM;
  }
  if ((header->dwFlags & WHDR_PREPARED) == 0) return WAVERR_UNPREPARED;
  if ((header->dwFlags & WHDR_INQUEUE) != 0) return WAVERR_STILLPLAYING;
  // The device is asked last, while the header is still untouched, so a refusal needs nothing
  // undone.
  if (const MMRESULT refused = Owned->MayQueue(); refused != MMSYSERR_NOERROR) return refused;
  header->dwFlags = (header->dwFlags | WHDR_INQUEUE) & ~WHDR_DONE;
  header->dwBytesRecorded = 0;
  // Only the pointer is queued, so the header and its data must stay in place until it is marked
  // done.
  Queue.push_back(header);
  Wake.notify_all();
  return MMSYSERR_NOERROR;
}

MMRESULT TWaveInQueue::Start(HWAVEIN handle) {
  std::lock_guard lock(Lock);
  if (!Valid(handle)) return MMSYSERR_INVALHANDLE;
  // A second start does nothing; assigning to Worker while it is still joinable would end the
  // program.
  if (Recording) return MMSYSERR_NOERROR;
  if (const MMRESULT started = Owned->StartDevice(); started != MMSYSERR_NOERROR) return started;
  Recording = true;
  if (Owned->FillsFromThread()) {
    Stopping = false;
    Worker = std::thread([this] { Run(); });
  }
  return MMSYSERR_NOERROR;
}

// Lock must be held on entry and is held again on return. It is let go for the join because Run
// needs it to leave its wait and see Stopping.
void TWaveInQueue::StopThread(std::unique_lock<std::mutex>& lock) {
  if (!Worker.joinable()) return;
  Stopping = true;
  Wake.notify_all();
  lock.unlock();
  Worker.join();
  lock.lock();
  Stopping = false;
}

MMRESULT TWaveInQueue::Reset(HWAVEIN handle) {
  std::unique_lock lock(Lock);
  if (!Valid(handle)) return MMSYSERR_INVALHANDLE;
  StopThread(lock);
  // With the thread ended, nothing is writing to the head through it, so the partly filled buffer
  // can be returned first and then the rest in order.
  Owned->StopDevice();
  Recording = false;
  while (!Queue.empty()) Complete();
  return MMSYSERR_NOERROR;
}

MMRESULT TWaveInQueue::Close(HWAVEIN handle) {
  std::unique_lock lock(Lock);
  if (!Valid(handle)) return MMSYSERR_INVALHANDLE;
  if (!Queue.empty()) return WAVERR_STILLPLAYING;
  // A thread that is idle on an empty queue may still be running if no reset came first.
  StopThread(lock);
  Owned->CloseDevice();
  Recording = false;
  Opened = false;
  Handle = 0;
  Window = 0;
  return MMSYSERR_NOERROR;
}

void TWaveInQueue::Complete() {
  // The queue must not be empty. dwBytesRecorded is left as the device set it.
  WAVEHDR* head = Queue.front();
  Queue.pop_front();
  head->dwFlags = (head->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
  Post(head);
}

// Posted with Lock held, so deliveries reach the window in the order filled,
// also those returned by a reset that overtakes the thread.
void TWaveInQueue::Post(WAVEHDR* header) {
  if (Window != 0) {
    PostMessage(Window, MM_WIM_DATA, static_cast<WPARAM>(Handle), reinterpret_cast<LPARAM>(header));
  }
}

// The head buffer stays queued while a device fills it, so a reset finds it:
// only this thread takes buffers off the queue while it runs, and Reset and
// Close stop it before they do.
void TWaveInQueue::Run() {
  std::unique_lock lock(Lock);
  while (!Stopping) {
    if (!Recording || Queue.empty() || !Owned->CanFill()) {
      Wake.wait(lock);
      continue;
    }
    // One call need not finish the buffer; the loop comes back until the device calls Complete.
    Owned->FillHead(lock);
  }
}
