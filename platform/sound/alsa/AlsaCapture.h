#pragma once
// The wave input on an alsa-lib capture device. Buffers queued by the program
// are filled in the order queued, each with the sound that follows the previous
// one, and announced by posting MM_WIM_DATA to the window named at open. A
// thread of the queue's reads the sound into the buffer at the head of the
// queue and does nothing else.

#include <string>

#include "platform/sound/MMSystem.h"
#include "platform/sound/WaveInQueue.h"
#include "platform/sound/alsa/AlsaPcm.h"

class TAlsaCaptureDevice final : public TWaveInDevice {
 public:
  explicit TAlsaCaptureDevice(std::string device);

 private:
  bool Accepts(const WAVEFORMATEX& format) const override;
  MMRESULT Query(const WAVEFORMATEX& format) override;
  MMRESULT OpenDevice(const WAVEFORMATEX& format) override;
  MMRESULT StartDevice() override;
  bool FillsFromThread() const override { return true; }
  MMRESULT MayQueue() override;
  void StopDevice() override;
  void CloseDevice() override;
  bool CanFill() const override { return !Failed; }
  void FillHead(std::unique_lock<std::mutex>& lock) override;

  MMRESULT OpenPcm(const WAVEFORMATEX& format, TAlsaPcm& pcm) const;

  const std::string Device;
  TAlsaPcm Pcm;         // used by the thread while it runs, by the calls otherwise
  bool Failed = false;  // the device stopped for good (unplugged, say)
};

// The wave input on the capture device named.
using TAlsaCapture = TCardWaveIn<TAlsaCaptureDevice>;

// The wave-input result for an alsa-lib error met while opening a device.
MMRESULT OpenErrorResult(int error);
