#pragma once
// The wave input of a card that makes its own sound: buffers queued by the
// program are filled in the order queued, each with the frames that follow the
// previous one, and announced by posting MM_WIM_DATA to the window named at
// open. In real time a thread of the device's own fills each buffer once its
// last frame has passed and does nothing else; in virtual time the program's
// idle loop asks for the next buffer.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/sound/MMSystem.h"
#include "platform/sound/simulated/CaptureSource.h"
#include "platform/sound/simulated/CardClock.h"

class TCaptureDevice {
 public:
  TCaptureDevice(TFrameSource& source, TCardClock& clock);
  ~TCaptureDevice();
  TCaptureDevice(const TCaptureDevice&) = delete;
  TCaptureDevice& operator=(const TCaptureDevice&) = delete;

  MMRESULT Open(HWAVEIN* handle, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
                DWORD flags);
  MMRESULT Prepare(HWAVEIN handle, WAVEHDR* header, UINT size);
  MMRESULT Unprepare(HWAVEIN handle, WAVEHDR* header, UINT size);
  MMRESULT AddBuffer(HWAVEIN handle, WAVEHDR* header, UINT size);
  MMRESULT Start(HWAVEIN handle);
  MMRESULT Reset(HWAVEIN handle);
  MMRESULT Close(HWAVEIN handle);

  // Virtual time: fills and posts the next queued buffer; false when recording
  // does not run, nothing is queued or the source has ended.
  bool DeliverNext();

  // The source ran out before it could fill the next buffer.
  bool Ended() const;

 private:
  bool Valid(HWAVEIN handle) const { return IsOpen && handle == Handle; }
  bool DeliverHead();  // with Lock held
  void Post(WAVEHDR* header);
  void Run();
  void StopThread(std::unique_lock<std::mutex>& lock);

  TFrameSource& Source;
  TCardClock& Clock;

  mutable std::mutex Lock;
  std::condition_variable Wake;
  std::thread Worker;
  bool Stopping = false;

  bool IsOpen = false;
  bool Recording = false;
  bool SourceEnded = false;
  HWAVEIN Handle = 0;
  HWND Window = 0;
  std::deque<WAVEHDR*> Queue;
  std::int64_t Position = 0;  // the frame the head buffer starts with
};
