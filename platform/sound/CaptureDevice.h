#pragma once
// The capture of a card that makes its own sound (the simulated card, the
// replay card): blocks queued by the program are filled in the order queued,
// each with the frames that follow the previous one, and handed to the
// stream's sink. In real time a thread of the stream's fills each block once
// its last frame has passed and does nothing else; in virtual time the
// program's idle loop asks for the next block.

#include <cstdint>
#include <limits>

#include "platform/sound/CaptureSource.h"
#include "platform/sound/CaptureStream.h"
#include "platform/sound/CardClock.h"

class TCaptureDevice final : public TCaptureDriver {
 public:
  TCaptureDevice(TFrameSource& source, TCardClock& clock);

  // Virtual time: fills and hands on the next queued block; false when recording
  // does not run, nothing is queued or the source has ended.
  bool DeliverNext();

  // The source ran out before it could fill the next block.
  bool Ended() const;

  // From this second of the card's clock on, every block is refused, as a
  // device that went away refuses them.
  double FailsAt = std::numeric_limits<double>::infinity();

 private:
  bool Accepts(const TAudioFormat& format) const override;
  TCardError Query(const TAudioFormat&) override { return TCardError::ceNone; }
  TCardError OpenDevice(const TAudioFormat&) override { return TCardError::ceNone; }
  TCardError StartDevice() override;
  bool FillsFromThread() const override { return !Clock.IsVirtual(); }
  TCardError MayQueue() override;
  void StopDevice() override;
  bool CanFill() const override { return !SourceEnded; }
  void FillHead(std::unique_lock<std::mutex>& lock) override;

  bool DeliverHead();  // with Lock held

  TFrameSource& Source;
  TCardClock& Clock;
  bool SourceEnded = false;
  std::int64_t Position = 0;  // the frame the head block starts with
};

// A card's capture that records what a source makes.
using TSourceCapture = TCardCapture<TCaptureDevice>;
