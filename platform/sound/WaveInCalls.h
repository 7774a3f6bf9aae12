#pragma once
// The wave input of a card as the recorder's calls see it: handles, headers
// and flags checked as a driver checks them, each queued header one block of
// the card's capture stream, and each block the stream hands back posted as
// MM_WIM_DATA (WParam the handle, LParam the header) to the window named at
// open, in the order filled.

#include <atomic>
#include <mutex>

#include "platform/sound/CaptureStream.h"
#include "platform/sound/MMTypes.h"

class TWaveInCalls {
 public:
  // Calls on a stream that must outlive them.
  explicit TWaveInCalls(TCaptureStream& stream) : Stream(stream) {}

  MMRESULT Open(HWAVEIN* handle, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
                DWORD flags);
  MMRESULT Prepare(HWAVEIN handle, WAVEHDR* header, UINT size);
  MMRESULT Unprepare(HWAVEIN handle, WAVEHDR* header, UINT size);
  MMRESULT AddBuffer(HWAVEIN handle, WAVEHDR* header, UINT size);
  MMRESULT Start(HWAVEIN handle);
  MMRESULT Reset(HWAVEIN handle);
  MMRESULT Close(HWAVEIN handle);

 private:
  bool Valid(HWAVEIN handle) const { return Handle != 0 && handle == Handle; }
  void Done(const TBlock& block, HWND window, HWAVEIN handle);

  TCaptureStream& Stream;
  // The flags of a queued header change on the thread that fills its block.
  std::mutex HeaderLock;
  HWAVEIN Handle = 0;  // 0 while closed
  DWORD BlockAlign = 0;
};

// A card's result in the recorder's codes.
MMRESULT WaveInResult(TCardError error);
