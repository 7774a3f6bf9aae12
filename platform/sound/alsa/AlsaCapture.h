#pragma once
// The wave input on an alsa-lib capture device. Buffers queued by the program
// are filled in the order queued, each with the sound that follows the previous
// one, and announced by posting MM_WIM_DATA to the window named at open. A
// thread of the device's own reads the sound into the buffer at the head of
// the queue and does nothing else.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "platform/sound/MMSystem.h"
#include "platform/sound/alsa/AlsaPcm.h"

class TAlsaCapture {
 public:
  explicit TAlsaCapture(std::string device);
  ~TAlsaCapture();
  TAlsaCapture(const TAlsaCapture&) = delete;
  TAlsaCapture& operator=(const TAlsaCapture&) = delete;

  MMRESULT Open(HWAVEIN* handle, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
                DWORD flags);
  MMRESULT Prepare(HWAVEIN handle, WAVEHDR* header, UINT size);
  MMRESULT Unprepare(HWAVEIN handle, WAVEHDR* header, UINT size);
  MMRESULT AddBuffer(HWAVEIN handle, WAVEHDR* header, UINT size);
  MMRESULT Start(HWAVEIN handle);
  MMRESULT Reset(HWAVEIN handle);
  MMRESULT Close(HWAVEIN handle);

 private:
  bool Valid(HWAVEIN handle) const { return IsOpen && handle == Handle; }
  void Post(WAVEHDR* header);  // with Lock held
  void Run();
  void StopThread(std::unique_lock<std::mutex>& lock);

  const std::string Device;
  TAlsaPcm Pcm;  // used by the thread while it runs, by the calls otherwise
  DWORD FrameBytes = 0;

  std::mutex Lock;
  std::condition_variable Wake;
  std::thread Worker;
  bool Stopping = false;

  bool IsOpen = false;
  bool Recording = false;
  bool Failed = false;  // the device stopped for good (unplugged, say)
  HWAVEIN Handle = 0;
  HWND Window = 0;
  std::deque<WAVEHDR*> Queue;
};

// The wave-input result for an alsa-lib error met while opening a device.
MMRESULT OpenErrorResult(int error);
