#pragma once
// The wave input of a card: the bookkeeping every card's wave input does the
// same way. Buffers queued by the program are filled in the order queued and
// announced by posting MM_WIM_DATA (WParam the handle, LParam the header) to
// the window named at open; a reset returns every queued buffer the same way,
// still in order. The checks on handles, headers and flags are a driver's.
//
// What is the card's own is its device (TWaveInDevice): which formats it
// records, what opening, starting, stopping and closing it take, and how the
// buffer at the head of the queue is filled. A device may fill buffers from a
// thread of the queue's (FillHead, with the lock held on entry and on return)
// or from its own calls (taking Lock and calling Complete).
//
// The queue owns the thread and the device the thread calls, and the device is
// not a base of the queue but a member of it: the queue's destructor stops the
// thread before the device goes, whatever kind of device it is, so no card has
// to remember to stop it first.

#include <atomic>
#include <concepts>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/sound/MMSystem.h"

class TWaveInQueue;

class TWaveInDevice {
 public:
  virtual ~TWaveInDevice() = default;
  TWaveInDevice(const TWaveInDevice&) = delete;
  TWaveInDevice& operator=(const TWaveInDevice&) = delete;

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

 protected:
  // Handles count on from handles, which the device shares among all devices
  // of its kind: a handle is never reused, so a stale one is refused rather
  // than mistaken.
  explicit TWaveInDevice(std::atomic<HWAVEIN>& handles) : Handles(handles) {}

  // The queue the device belongs to, as its hooks see it.
  std::mutex& Lock() const;
  std::condition_variable& Wake() const;
  // Takes the head buffer off the queue, marks it done and posts it.
  void Complete();
  bool IsOpen() const;
  bool IsRecording() const;
  bool Empty() const;
  WAVEHDR* Head() const;
  DWORD FrameBytes() const;

 private:
  friend class TWaveInQueue;
  std::atomic<HWAVEIN>& Handles;
  TWaveInQueue* Queue = nullptr;  // set by the queue that owns the device
};

class TWaveInQueue {
 public:
  explicit TWaveInQueue(std::unique_ptr<TWaveInDevice> device);
  ~TWaveInQueue();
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

 private:
  friend class TWaveInDevice;

  bool Valid(HWAVEIN handle) const { return Opened && handle == Handle; }
  void Complete();
  void Post(WAVEHDR* header);
  void Run();
  void StopThread(std::unique_lock<std::mutex>& lock);

  mutable std::mutex Lock;
  std::condition_variable Wake;

  bool Opened = false;
  bool Recording = false;
  HWAVEIN Handle = 0;
  HWND Window = 0;
  DWORD BlockAlign = 0;
  std::deque<WAVEHDR*> Queue;

  const std::unique_ptr<TWaveInDevice> Owned;
  std::thread Worker;
  bool Stopping = false;
};

// A card's wave input on a device of its own kind, made in place; the card
// reaches the device's own calls (a step in virtual time, say) through Own.
template <std::derived_from<TWaveInDevice> Device>
class TCardWaveIn final : public TWaveInQueue {
 public:
  template <class... Arguments>
  explicit TCardWaveIn(Arguments&&... arguments)
      : TCardWaveIn(TMade{}, std::make_unique<Device>(std::forward<Arguments>(arguments)...)) {}

  Device& Own() { return Typed; }
  const Device& Own() const { return Typed; }

 private:
  struct TMade {};
  TCardWaveIn(TMade, std::unique_ptr<Device> device)
      : TCardWaveIn(TMade{}, *device, std::move(device)) {}
  TCardWaveIn(TMade, Device& typed, std::unique_ptr<Device>&& device)
      : TWaveInQueue(std::move(device)), Typed(typed) {}

  Device& Typed;  // the device the queue owns
};
