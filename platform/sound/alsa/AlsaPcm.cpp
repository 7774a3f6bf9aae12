/*
 * Wraps one non-blocking alsa-lib PCM handle and turns its return codes into plain results. A
 * stream is opened, configured and then driven by repeated Transfer calls, which start capture,
 * wait briefly when the device is not ready and recover from broken streams. A null handle stands
 * for a closed stream, and the methods check for it before calling alsa-lib.
 */
#include "platform/sound/alsa/AlsaPcm.h"

#include <alsa/asoundlib.h>

#include <cerrno>
#include <mutex>
#include <utility>

namespace {

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

void SilenceAlsaErrors() {
  // The handler is global to the process, so call_once installs it a single time even when several
  // threads open devices at once.
  static std::once_flag once;
  std::call_once(once, [] { snd_lib_error_set_handler(&IgnoreAlsaError); });
}

std::string AlsaErrorText(int error) { return snd_strerror(error); }

TAlsaPcm::~TAlsaPcm() { Close(); }

// The source is left with a null handle, so its destructor closes nothing and the stream has one
// owner.
TAlsaPcm::TAlsaPcm(TAlsaPcm&& other) noexcept
    : Pcm(std::exchange(other.Pcm, nullptr)), Stream(other.Stream) {}

TAlsaPcm& TAlsaPcm::operator=(TAlsaPcm&& other) noexcept {
  // Without this test a self-assignment would close the very stream it is meant to keep.
  if (this != &other) {
    Close();
    Pcm = std::exchange(other.Pcm, nullptr);
    Stream = other.Stream;
  }
  return *this;
}

int TAlsaPcm::Open(const std::string& device, TPcmStream stream) {
  SilenceAlsaErrors();
  Close();
  Stream = stream;
  const auto direction =
      stream == TPcmStream::psPlayback ? SND_PCM_STREAM_PLAYBACK : SND_PCM_STREAM_CAPTURE;
  // The handle goes into a local first, so after a failed open the object still counts as closed.
  snd_pcm_t* pcm = nullptr;
  const int result = snd_pcm_open(&pcm, device.c_str(), direction, SND_PCM_NONBLOCK);
  if (result < 0) return result;
  Pcm = pcm;
  return 0;
}

int TAlsaPcm::Configure(TPcmFormat format, unsigned channels, unsigned rate, unsigned latencyUs) {
  if (Pcm == nullptr) return -EBADFD;
  const auto alsaFormat = format == TPcmFormat::pfU8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
  // The 1 after the rate allows alsa-lib to resample when the hardware lacks that rate.
  return snd_pcm_set_params(Pcm, alsaFormat, SND_PCM_ACCESS_RW_INTERLEAVED, channels, rate, 1,
                            latencyUs);
}

void TAlsaPcm::Close() {
  if (Pcm != nullptr) snd_pcm_close(std::exchange(Pcm, nullptr));
}

TPcmTransfer TAlsaPcm::Transfer(void* data, std::size_t frames, int waitMs) {
  TPcmTransfer result;
  if (Pcm == nullptr) {
    result.Error = -EBADFD;
    return result;
  }
  // A capture stream with its default start threshold would wait for a whole
  // buffer's worth of reads before it runs; start it by hand instead.
  if (Stream == TPcmStream::psCapture && snd_pcm_state(Pcm) == SND_PCM_STATE_PREPARED) {
    if (const int started = snd_pcm_start(Pcm); started < 0) {
      result.Error = started;
      return result;
    }
  }
  snd_pcm_sframes_t moved = Stream == TPcmStream::psPlayback ? snd_pcm_writei(Pcm, data, frames)
                                                             : snd_pcm_readi(Pcm, data, frames);
  // The wait gives 0 on timeout and 1 when the device is ready. Both return an empty result and
  // the caller tries again; a negative code goes on to the recovery below.
  if (moved == -EAGAIN) {
    const int waited = snd_pcm_wait(Pcm, waitMs);
    if (waited >= 0) return result;
    moved = waited;
  }
  if (moved >= 0) {
    result.Frames = moved;
    return result;
  }
  // These are an overrun or underrun, a suspend and an interrupted call, the three codes
  // snd_pcm_recover handles. Success reports Broken with no frames moved, so the caller must offer
  // the same frames again; other codes go straight to Error.
  if (moved == -EPIPE || moved == -ESTRPIPE || moved == -EINTR) {
    const int recovered = snd_pcm_recover(Pcm, static_cast<int>(moved), 1);
    if (recovered >= 0) {
      result.Broken = true;
      return result;
    }
    moved = recovered;
  }
  result.Error = static_cast<int>(moved);
  return result;
}

int TAlsaPcm::Prepare() { return Pcm == nullptr ? -EBADFD : snd_pcm_prepare(Pcm); }

void TAlsaPcm::Drop() {
  if (Pcm != nullptr) snd_pcm_drop(Pcm);
}

void TAlsaPcm::Start() {
  if (Pcm != nullptr && snd_pcm_state(Pcm) == SND_PCM_STATE_PREPARED) snd_pcm_start(Pcm);
}

long TAlsaPcm::Pending() {
  if (Pcm == nullptr || snd_pcm_state(Pcm) != SND_PCM_STATE_RUNNING) return 0;
  snd_pcm_sframes_t delay = 0;
  if (snd_pcm_delay(Pcm, &delay) < 0) return 0;
  // The delay can be negative after an underrun, and that counts as nothing left to hear.
  return delay > 0 ? static_cast<long>(delay) : 0;
}

int TAlsaPcm::Card() const {
  if (Pcm == nullptr) return -1;
  snd_pcm_info_t* info = nullptr;
  if (snd_pcm_info_malloc(&info) < 0) return -1;
  const int card = snd_pcm_info(Pcm, info) >= 0 ? snd_pcm_info_get_card(info) : -1;
  snd_pcm_info_free(info);
  return card;
}
