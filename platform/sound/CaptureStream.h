#pragma once
// The capture side of a card: the bookkeeping every card's capture does the
// same way. Blocks queued by the program are filled in the order queued and
// handed, filled, to the sink named at open; a stop hands back every queued
// block the same way, still in order, with what it holds so far.
//
// What is the card's own is its driver (TCaptureDriver): which formats it
// records, what opening, starting, stopping and closing the device take, and
// how the block at the head of the queue is filled. A driver may fill blocks
// from a thread of the stream's (FillHead, with the lock held on entry and on
// return) or from its own calls (taking Lock and calling Complete).
//
// The stream owns the thread and the driver the thread calls, and the driver
// is not a base of the stream but a member of it: the stream's destructor
// stops the thread before the driver goes, whatever kind of driver it is, so
// no card has to remember to stop it first.

#include <concepts>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/sound/SoundCard.h"

// A block of the caller's memory to record into. Tag is the caller's, handed
// back unchanged.
struct TBlock {
  char* Data = nullptr;
  std::size_t Size = 0;
  std::size_t Filled = 0;  // bytes recorded so far
  std::uintptr_t Tag = 0;
};

// Called with the stream's lock held, on whichever thread filled the block,
// so blocks reach it in the order filled.
using TBlockSink = std::function<void(const TBlock&)>;

class TCaptureStream;

class TCaptureDriver {
 public:
  virtual ~TCaptureDriver() = default;
  TCaptureDriver(const TCaptureDriver&) = delete;
  TCaptureDriver& operator=(const TCaptureDriver&) = delete;

  // Every hook but Accepts is called with Lock held.
  virtual bool Accepts(const TAudioFormat& format) const = 0;
  // Whether the device would open with the format, whether it is open or not.
  virtual TCardError Query(const TAudioFormat& format) = 0;
  virtual TCardError OpenDevice(const TAudioFormat& format) = 0;
  virtual TCardError StartDevice() = 0;
  // Recording starts a thread of the stream's that fills the head block.
  virtual bool FillsFromThread() const = 0;
  // Whether a block may be queued now; why not otherwise.
  virtual TCardError MayQueue() { return TCardError::ceNone; }
  // Recording stops (the thread has ended): what the head block has taken in
  // so far is to stay in it.
  virtual void StopDevice() {}
  virtual void CloseDevice() {}
  // The thread: whether there is anything to fill from, and the filling of
  // the head block, which may wait on Wake or leave the lock meanwhile.
  virtual bool CanFill() const { return true; }
  virtual void FillHead(std::unique_lock<std::mutex>& lock) = 0;

 protected:
  TCaptureDriver() = default;

  // The stream the driver belongs to, as its hooks see it.
  std::mutex& Lock() const;
  std::condition_variable& Wake() const;
  // Takes the head block off the queue and hands it to the sink.
  void Complete();
  bool IsOpen() const;
  bool IsRecording() const;
  bool Empty() const;
  TBlock& Head() const;
  unsigned FrameBytes() const;

 private:
  friend class TCaptureStream;
  TCaptureStream* Stream = nullptr;  // set by the stream that owns the driver
};

class TCaptureStream {
 public:
  explicit TCaptureStream(std::unique_ptr<TCaptureDriver> driver);
  ~TCaptureStream();
  TCaptureStream(const TCaptureStream&) = delete;
  TCaptureStream& operator=(const TCaptureStream&) = delete;

  bool Accepts(const TAudioFormat& format) const { return Owned->Accepts(format); }
  TCardError Query(const TAudioFormat& format);
  // Busy while open.
  TCardError Open(const TAudioFormat& format, TBlockSink sink);
  // A block shorter than a frame is the caller's fault, not the card's: the
  // caller checks that before.
  TCardError Queue(const TBlock& block);
  TCardError Start();
  // Stops recording and hands back every queued block.
  void Stop();
  // StillQueued while blocks are queued.
  TCardError Close();
  // Stops the thread and forgets the sink, handing back nothing: for an
  // owner that goes before the stream does.
  void Detach();

 private:
  friend class TCaptureDriver;

  void Complete();
  void Run();
  void StopThread(std::unique_lock<std::mutex>& lock);

  mutable std::mutex Lock;
  std::condition_variable Wake;

  bool Opened = false;
  bool Recording = false;
  unsigned FrameBytes = 0;
  TBlockSink Sink;
  std::deque<TBlock> Queued;

  const std::unique_ptr<TCaptureDriver> Owned;
  std::thread Worker;
  bool Stopping = false;
};

// A card's capture on a driver of its own kind, made in place; the card
// reaches the driver's own calls (a step in virtual time, say) through Own.
template <std::derived_from<TCaptureDriver> Driver>
class TCardCapture final : public TCaptureStream {
 public:
  template <class... Arguments>
  explicit TCardCapture(Arguments&&... arguments)
      : TCardCapture(TMade{}, std::make_unique<Driver>(std::forward<Arguments>(arguments)...)) {}

  Driver& Own() { return Typed; }
  const Driver& Own() const { return Typed; }

 private:
  struct TMade {};
  TCardCapture(TMade, std::unique_ptr<Driver> driver)
      : TCardCapture(TMade{}, *driver, std::move(driver)) {}
  TCardCapture(TMade, Driver& typed, std::unique_ptr<Driver>&& driver)
      : TCaptureStream(std::move(driver)), Typed(typed) {}

  Driver& Typed;  // the driver the stream owns
};
