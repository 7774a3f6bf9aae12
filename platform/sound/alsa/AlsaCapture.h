#pragma once
// The capture on an alsa-lib capture device. Blocks queued by the program are
// filled in the order queued, each with the sound that follows the previous
// one, and handed to the stream's sink. A thread of the stream's reads the
// sound into the block at the head of the queue and does nothing else.

#include <string>

#include "platform/sound/CaptureStream.h"
#include "platform/sound/alsa/AlsaPcm.h"

class TAlsaCaptureDevice final : public TCaptureDriver {
 public:
  explicit TAlsaCaptureDevice(std::string device);

 private:
  bool Accepts(const TAudioFormat& format) const override;
  TCardError Query(const TAudioFormat& format) override;
  TCardError OpenDevice(const TAudioFormat& format) override;
  TCardError StartDevice() override;
  bool FillsFromThread() const override { return true; }
  TCardError MayQueue() override;
  void StopDevice() override;
  void CloseDevice() override;
  bool CanFill() const override { return !Failed; }
  void FillHead(std::unique_lock<std::mutex>& lock) override;

  TCardError OpenPcm(const TAudioFormat& format, TAlsaPcm& pcm) const;

  const std::string Device;
  TAlsaPcm Pcm;         // used by the thread while it runs, by the calls otherwise
  bool Failed = false;  // the device stopped for good (unplugged, say)
};

// The capture on the capture device named.
using TAlsaCapture = TCardCapture<TAlsaCaptureDevice>;

// What an alsa-lib error met while opening a device means for the card.
TCardError OpenErrorResult(int error);
