#pragma once
// The wave input of a card: the bookkeeping every card's wave input does the
// same way. Buffers queued by the program are filled in the order queued and
// announced by posting MM_WIM_DATA (WParam the handle, LParam the header) to
// the window named at open; a reset returns every queued buffer the same way,
// still in order. The checks on handles, headers and flags are a driver's.
//
// What is the card's own comes through the hooks: which formats it records,
// what opening, starting, stopping and closing its device take, and how the
// buffer at the head of the queue is filled. A card may fill buffers from a
// thread of the queue's (FillHead, with the lock held on entry and on return)
// or from its own calls (taking Lock and calling Complete). A card's
// destructor calls Shutdown before its own members go, as the thread may be
// in one of its hooks.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/sound/MMSystem.h"

class TWaveInQueue {
 public:
  virtual ~TWaveInQueue();
  TWaveInQueue(const TWaveInQueue&) = delete;
  TWaveInQueue& operator=(const TWaveInQueue&) = delete;

  MMRESULT Open(HWAVEIN* handle, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
                DWORD flags);
  MMRESULT Prepare(HWAVEIN handle, WAVEHDR* header, UINT size);
  MMRESULT Unprepare(HWAVEIN handle, WAVEHDR* header, UINT size);
  MMRESULT AddBuffer(HWAVEIN handle, WAVEHDR* header, UINT size);
  MMRESULT Start(HWAVEIN handle);
  MMRESULT Reset(HWAVEIN handle);
  MMRESULT Close(HWAVEIN handle);

 protected:
  // Handles count on from handles, which the card shares among all its
  // devices: a handle is never reused, so a stale one is refused rather than
  // mistaken.
  explicit TWaveInQueue(std::atomic<HWAVEIN>& handles);

  // Every hook but Accepts is called with Lock held.
  virtual bool Accepts(const WAVEFORMATEX& format) const = 0;
  // A format query (WAVE_FORMAT_QUERY), whether the device is open or not.
  virtual MMRESULT Query(const WAVEFORMATEX& format) = 0;
  virtual MMRESULT OpenDevice(const WAVEFORMATEX& format) = 0;
  virtual MMRESULT StartDevice() = 0;
  // Recording starts a thread of the queue's that fills the head buffer.
  virtual bool FillsFromThread() const = 0;
  // Whether a buffer may be queued now; the code to refuse it with otherwise.
  virtual MMRESULT MayQueue() { return MMSYSERR_NOERROR; }
  // Recording stops (the thread has ended): what the head buffer has taken in
  // so far is to stay in it.
  virtual void StopDevice() {}
  virtual void CloseDevice() {}
  // The thread: whether there is anything to fill from, and the filling of
  // the head buffer, which may wait on Wake or leave the lock meanwhile.
  virtual bool CanFill() const { return true; }
  virtual void FillHead(std::unique_lock<std::mutex>& lock) = 0;

  // Takes the head buffer off the queue, marks it done and posts it.
  void Complete();
  // Ends the thread, if it runs; the first thing a card's destructor does.
  void Shutdown();

  bool IsOpen() const { return Opened; }
  bool IsRecording() const { return Recording; }
  bool Empty() const { return Queue.empty(); }
  WAVEHDR* Head() const { return Queue.front(); }
  DWORD FrameBytes() const { return BlockAlign; }

  mutable std::mutex Lock;
  std::condition_variable Wake;

 private:
  bool Valid(HWAVEIN handle) const { return Opened && handle == Handle; }
  void Post(WAVEHDR* header);
  void Run();
  void StopThread(std::unique_lock<std::mutex>& lock);

  std::atomic<HWAVEIN>& Handles;
  std::thread Worker;
  bool Stopping = false;

  bool Opened = false;
  bool Recording = false;
  HWAVEIN Handle = 0;
  HWND Window = 0;
  DWORD BlockAlign = 0;
  std::deque<WAVEHDR*> Queue;
};
