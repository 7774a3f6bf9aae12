#pragma once
// One alsa-lib PCM stream, open for as long as the object lives. It is opened
// without blocking (a device busy elsewhere is refused rather than waited for)
// and moves samples without blocking, so the thread that drives it can always
// look up within a short wait and be told to stop.

#include <cstddef>
#include <string>

struct _snd_pcm;

enum class TPcmStream { psPlayback, psCapture };
enum class TPcmFormat { pfU8, pfS16 };

// What one transfer did: frames moved, or an overrun or underrun the stream
// has already recovered from (the sound around it is broken), or a failure the
// stream cannot go on from (negative errno).
struct TPcmTransfer {
  long Frames = 0;
  bool Broken = false;
  int Error = 0;
};

class TAlsaPcm {
 public:
  TAlsaPcm() = default;
  ~TAlsaPcm();
  TAlsaPcm(TAlsaPcm&& other) noexcept;
  TAlsaPcm& operator=(TAlsaPcm&& other) noexcept;
  TAlsaPcm(const TAlsaPcm&) = delete;
  TAlsaPcm& operator=(const TAlsaPcm&) = delete;

  // 0 or a negative errno (-ENOENT for a name that names nothing, -EBUSY for a
  // device in use).
  int Open(const std::string& device, TPcmStream stream);
  // Interleaved samples at rate with resampling where the device offers it,
  // latencyUs of sound held in the device's buffer. 0 or a negative errno.
  int Configure(TPcmFormat format, unsigned channels, unsigned rate, unsigned latencyUs);
  void Close();
  bool IsOpen() const { return Pcm != nullptr; }

  // Moves up to frames frames to or from data. When the device has no room or
  // no data it waits at most waitMs first and may move nothing.
  TPcmTransfer Transfer(void* data, std::size_t frames, int waitMs);
  // Makes the stream ready to move samples again after Drop.
  int Prepare();
  // Stops at once; what the device held is thrown away.
  void Drop();
  // Lets a playback stream that has not filled its buffer yet play what it holds.
  void Start();
  // Frames written but not yet heard; 0 when the stream does not run.
  long Pending();
  // The number of the card behind the device, or -1 when none is known.
  int Card() const;

 private:
  _snd_pcm* Pcm = nullptr;
  TPcmStream Stream = TPcmStream::psPlayback;
};

// alsa-lib's words for a negative errno it returned.
std::string AlsaErrorText(int error);

// alsa-lib writes its own complaints to standard error; this program reports
// device failures through its results instead. Safe to call any number of times.
void SilenceAlsaErrors();
