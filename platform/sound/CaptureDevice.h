#pragma once
// The wave input of a card that makes its own sound (the simulated card, the
// replay card): buffers queued by the program are filled in the order queued,
// each with the frames that follow the previous one, and announced by posting
// MM_WIM_DATA to the window named at open. In real time a thread of the
// queue's fills each buffer once its last frame has passed and does nothing
// else; in virtual time the program's idle loop asks for the next buffer.

#include <atomic>
#include <cstdint>
#include <limits>

#include "platform/sound/CaptureSource.h"
#include "platform/sound/CardClock.h"
#include "platform/sound/MMSystem.h"
#include "platform/sound/WaveInQueue.h"

class TCaptureDevice final : public TWaveInDevice {
 public:
  TCaptureDevice(TFrameSource& source, TCardClock& clock);

  // Virtual time: fills and posts the next queued buffer; false when recording
  // does not run, nothing is queued or the source has ended.
  bool DeliverNext();

  // The source ran out before it could fill the next buffer.
  bool Ended() const;

  // From this second of the card's clock on, every buffer is refused, as a
  // device that went away refuses them.
  double FailsAt = std::numeric_limits<double>::infinity();

 private:
  bool Accepts(const WAVEFORMATEX& format) const override;
  MMRESULT Query(const WAVEFORMATEX&) override { return MMSYSERR_NOERROR; }
  MMRESULT OpenDevice(const WAVEFORMATEX&) override { return MMSYSERR_NOERROR; }
  MMRESULT StartDevice() override;
  bool FillsFromThread() const override { return !Clock.IsVirtual(); }
  MMRESULT MayQueue() override;
  void StopDevice() override;
  bool CanFill() const override { return !SourceEnded; }
  void FillHead(std::unique_lock<std::mutex>& lock) override;

  bool DeliverHead();  // with Lock held

  TFrameSource& Source;
  TCardClock& Clock;
  bool SourceEnded = false;
  std::int64_t Position = 0;  // the frame the head buffer starts with
};

// A card's wave input that records what a source makes.
using TCaptureWaveIn = TCardWaveIn<TCaptureDevice>;
