#pragma once
// The sound player behind PlaySoundA on an alsa-lib playback device: an image
// from memory, once or in a loop, always as stereo 16-bit frames at the
// image's own rate so that the output volume can be applied to each channel
// exactly, in software, as the samples go out.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/sound/alsa/AlsaPcm.h"
#include "platform/sound/alsa/PlayImage.h"

class TAlsaPlayer {
 public:
  // volume is the output volume word (left in the low 16 bits), read again
  // for every few milliseconds of sound so a change is heard promptly.
  TAlsaPlayer(std::string device, const std::atomic<std::uint32_t>& volume);
  ~TAlsaPlayer();
  TAlsaPlayer(const TAlsaPlayer&) = delete;
  TAlsaPlayer& operator=(const TAlsaPlayer&) = delete;

  // Stops what plays, then plays image: in the background when async (always
  // for a loop, which lasts until Stop), otherwise before returning. False when
  // the device cannot be opened or cannot play at the image's rate; Fault
  // then says which.
  bool Play(TPlayImage image, bool async, bool loop);
  void Stop();

  // Why the last Play did not start or what it started stopped by itself (the
  // device refused a transfer); empty while it plays, after Stop and before
  // any sound. Safe from any thread.
  std::string Fault() const;

 private:
  struct TJob {
    TAlsaPcm Pcm;
    TPlayImage Image;
    bool Loop = false;
  };
  void Run(TJob& job);
  bool Stopped() const { return StopRequested.load(); }
  void SetFault(std::string text);

  const std::string Device;
  const std::atomic<std::uint32_t>& Volume;
  std::unique_ptr<TJob> Current;
  std::thread Worker;
  std::atomic<bool> StopRequested{false};
  mutable std::mutex FaultLock;
  std::string FaultText;
};
