#include "platform/sound/alsa/AlsaPlayer.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

// Sound held in the device: enough to ride out a busy moment, little enough
// that a new output volume is heard within a fifth of a second.
constexpr unsigned PlaybackLatencyUs = 200000;
// The gain is read again for every chunk of this many milliseconds of sound.
constexpr unsigned ChunkMs = 10;
constexpr int WaitMs = 20;

}  // namespace

TAlsaPlayer::TAlsaPlayer(std::string device, const std::atomic<std::uint32_t>& volume)
    : Device(std::move(device)), Volume(volume) {}

TAlsaPlayer::~TAlsaPlayer() { Stop(); }

void TAlsaPlayer::Stop() {
  StopRequested = true;
  if (Worker.joinable()) Worker.join();
  Current.reset();  // closing the device drops what it still holds
  StopRequested = false;
  SetFault({});
}

std::string TAlsaPlayer::Fault() const {
  const std::lock_guard<std::mutex> lock(FaultLock);
  return FaultText;
}

void TAlsaPlayer::SetFault(std::string text) {
  const std::lock_guard<std::mutex> lock(FaultLock);
  FaultText = std::move(text);
}

bool TAlsaPlayer::Play(TPlayImage image, bool async, bool loop) {
  Stop();
  auto job = std::make_unique<TJob>();
  if (const int opened = job->Pcm.Open(Device, TPcmStream::psPlayback); opened < 0) {
    SetFault("cannot open " + Device + " for playback: " + AlsaErrorText(opened));
    return false;
  }
  if (const int configured =
          job->Pcm.Configure(TPcmFormat::pfS16, 2, image.SampleRate, PlaybackLatencyUs);
      configured < 0) {
    SetFault(Device + " cannot play " + std::to_string(image.SampleRate) +
             " Hz stereo: " + AlsaErrorText(configured));
    return false;
  }
  job->Image = std::move(image);
  job->Loop = loop;
  Current = std::move(job);
  if (async || loop) {
    Worker = std::thread([this, job = Current.get()] { Run(*job); });
  } else {
    Run(*Current);
    Current.reset();
  }
  return true;
}

void TAlsaPlayer::Run(TJob& job) {
  const std::size_t length = job.Image.Frames();
  const std::size_t chunk = std::max<std::size_t>(64, job.Image.SampleRate * ChunkMs / 1000);
  std::vector<std::int16_t> frames(chunk * 2);
  std::size_t position = 0;  // frames of the image sent so far, counting repeats
  std::size_t rendered = 0;  // frames waiting in the chunk, from its start
  std::size_t sent = 0;      // of those, frames the device has taken
  while (!Stopped()) {
    if (sent == rendered) {
      const std::size_t left = job.Loop ? chunk : std::min(chunk, length - position);
      if (left == 0) break;
      RenderStereo(job.Image, position, left, Volume.load(), frames.data());
      rendered = left;
      sent = 0;
    }
    const TPcmTransfer moved = job.Pcm.Transfer(&frames[sent * 2], rendered - sent, WaitMs);
    if (moved.Error != 0) {
      SetFault(Device + " stopped playing: " + AlsaErrorText(moved.Error));
      return;
    }
    sent += static_cast<std::size_t>(moved.Frames);
    position += static_cast<std::size_t>(moved.Frames);
    if (job.Loop && position >= length) position %= length;
  }
  if (Stopped()) return;
  // A sound shorter than the device's buffer has not started by itself.
  job.Pcm.Start();
  // A device that stalls must not hold a synchronous caller for ever: what it
  // holds plays out within its buffer's length.
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::microseconds(PlaybackLatencyUs) + std::chrono::seconds(1);
  while (!Stopped() && job.Pcm.Pending() > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(WaitMs / 2));
  }
}
