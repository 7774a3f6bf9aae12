/*
 * Checks each wave input call and passes it on to the capture stream, turning the stream's errors
 * into multimedia codes. Open yields the handle the other calls must show; a header is prepared,
 * added, filled by the stream and then returned through Done, which marks it done and posts it.
 * HeaderLock guards the header flags, which the caller's thread and the filling thread both
 * change. Done runs under the stream's lock, so no call here holds HeaderLock while calling the
 * stream.
 */
#include "platform/sound/WaveInCalls.h"

namespace {

constexpr DWORD CallbackTypeMask = 0x00070000u;
constexpr DWORD CallbackNull = 0;
constexpr DWORD WaveFormatQuery = 0x0001u;

// Handles are never reused, whichever card gave them, so a stale one is
// refused rather than mistaken.
std::atomic<HWAVEIN> NextHandle{0x5100};

TAudioFormat FormatOf(const WAVEFORMATEX& format) {
  return {.Pcm = format.wFormatTag == WAVE_FORMAT_PCM,
          .Channels = format.nChannels,
          .Rate = format.nSamplesPerSec,
          .Bits = format.wBitsPerSample,
          .FrameBytes = format.nBlockAlign,
          .BytesPerSecond = format.nAvgBytesPerSec};
}

}  // namespace

MMRESULT WaveInResult(TCardError error) {
  switch (error) {
    case TCardError::ceNone:
      return MMSYSERR_NOERROR;
    case TCardError::ceFailed:
      return MMSYSERR_ERROR;
    case TCardError::ceNoDevice:
      return MMSYSERR_BADDEVICEID;
    case TCardError::ceBusy:
      return MMSYSERR_ALLOCATED;
    case TCardError::ceNoMemory:
      return MMSYSERR_NOMEM;
    case TCardError::ceBadFormat:
      return WAVERR_BADFORMAT;
    case TCardError::ceGone:
      return MMSYSERR_NODRIVER;
    case TCardError::ceStillQueued:
      return WAVERR_STILLPLAYING;
  }
  // Reached only with a value outside the enumerators; without a default label the compiler can
  // warn when a new one lacks its case.
  return MMSYSERR_ERROR;
}

MMRESULT TWaveInCalls::Open(HWAVEIN* handle, UINT deviceId, const WAVEFORMATEX* format,
                            DWORD_PTR callback, DWORD flags) {
  const bool query = (flags & WaveFormatQuery) != 0;
  // Cleared before the checks, so a failed open leaves 0, which Valid refuses; a query leaves the
  // caller's handle alone.
  if (handle != nullptr && !query) *handle = 0;
  if (deviceId != WAVE_MAPPER && deviceId != 0) return MMSYSERR_BADDEVICEID;
  if (format == nullptr || (handle == nullptr && !query)) return MMSYSERR_INVALPARAM;
  const DWORD callbackType = flags & CallbackTypeMask;
  if (callbackType != CALLBACK_WINDOW && callbackType != CallbackNull) return MMSYSERR_INVALFLAG;
  if (callbackType == CALLBACK_WINDOW && callback == 0) return MMSYSERR_INVALPARAM;
  const TAudioFormat wanted = FormatOf(*format);
  if (query) return WaveInResult(Stream.Query(wanted));

  // The callback must know the handle before the stream opens, so it is read here but counted on
  // only after success: a first open gives 0x5100, the next 0x5101, and a refused one uses up no
  // number.
  const HWAVEIN opened = NextHandle.load();
  const HWND window = callbackType == CALLBACK_WINDOW ? static_cast<HWND>(callback) : 0;
  const TCardError error = Stream.Open(
      wanted, [this, window, opened](const TBlock& block) { Done(block, window, opened); });
  if (error != TCardError::ceNone) return WaveInResult(error);
  ++NextHandle;
  Handle = opened;
  BlockAlign = format->nBlockAlign;
  *handle = Handle;
  return MMSYSERR_NOERROR;
}

MMRESULT TWaveInCalls::Prepare(HWAVEIN handle, WAVEHDR* header, UINT size) {
  std::lock_guard lock(HeaderLock);
  if (!Valid(handle)) return MMSYSERR_INVALHANDLE;
  if (header == nullptr || size < sizeof(WAVEHDR) || header->lpData == nullptr ||
      header->dwBufferLength == 0) {
    return MMSYSERR_INVALPARAM;
  }
  if ((header->dwFlags & WHDR_INQUEUE) != 0) return WAVERR_STILLPLAYING;
  header->dwFlags |= WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT TWaveInCalls::Unprepare(HWAVEIN handle, WAVEHDR* header, UINT size) {
  std::lock_guard lock(HeaderLock);
  if (!Valid(handle)) return MMSYSERR_INVALHANDLE;
  if (header == nullptr || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  if ((header->dwFlags & WHDR_INQUEUE) != 0) return WAVERR_STILLPLAYING;
  header->dwFlags &= ~WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

// The header is marked queued before its block is, as the block may come back
// at once; a refused block leaves it as it was.
MMRESULT TWaveInCalls::AddBuffer(HWAVEIN handle, WAVEHDR* header, UINT size) {
  DWORD flags = 0;
  {
    std::lock_guard lock(HeaderLock);
    if (!Valid(handle)) return MMSYSERR_INVALHANDLE;
    // One whole frame must fit: with 16-bit stereo BlockAlign is 4, so 3 bytes are refused and 4
    // taken.
    if (header == nullptr || size < sizeof(WAVEHDR) || header->lpData == nullptr ||
        header->dwBufferLength < BlockAlign) {
      return MMSYSERR_INVALPARAM;
    }
    if ((header->dwFlags & WHDR_PREPARED) == 0) return WAVERR_UNPREPARED;
    if ((header->dwFlags & WHDR_INQUEUE) != 0) return WAVERR_STILLPLAYING;
    flags = header->dwFlags;
    header->dwFlags = (flags | WHDR_INQUEUE) & ~WHDR_DONE;
    header->dwBytesRecorded = 0;
  }
  // The header's address travels as the block's tag, so Done can find it; HeaderLock is free by
  // now because a block coming back takes it.
  const TCardError queued = Stream.Queue(
      {header->lpData, header->dwBufferLength, 0, reinterpret_cast<std::uintptr_t>(header)});
  if (queued == TCardError::ceNone) return MMSYSERR_NOERROR;
  std::lock_guard lock(HeaderLock);
  header->dwFlags = flags;
  return WaveInResult(queued);
}

MMRESULT TWaveInCalls::Start(HWAVEIN handle) {
  if (!Valid(handle)) return MMSYSERR_INVALHANDLE;
  return WaveInResult(Stream.Start());
}

MMRESULT TWaveInCalls::Reset(HWAVEIN handle) {
  if (!Valid(handle)) return MMSYSERR_INVALHANDLE;
  Stream.Stop();
  return MMSYSERR_NOERROR;
}

MMRESULT TWaveInCalls::Close(HWAVEIN handle) {
  if (!Valid(handle)) return MMSYSERR_INVALHANDLE;
  // A refused close keeps the handle valid, so the caller can reset and try again.
  if (const TCardError closed = Stream.Close(); closed != TCardError::ceNone) {
    return WaveInResult(closed);
  }
  Handle = 0;
  BlockAlign = 0;
  return MMSYSERR_NOERROR;
}

// On the thread that filled the block, with the stream's lock held.
void TWaveInCalls::Done(const TBlock& block, HWND window, HWAVEIN handle) {
  auto* header = reinterpret_cast<WAVEHDR*>(block.Tag);
  {
    std::lock_guard lock(HeaderLock);
    // The count and flags are settled before the message goes out, so the window finds the header
    // complete when it reads it.
    header->dwBytesRecorded = static_cast<DWORD>(block.Filled);
    header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
  }
  // With no window the done flag is the only sign that the header is back.
  if (window != 0) {
    PostMessage(window, MM_WIM_DATA, static_cast<WPARAM>(handle), reinterpret_cast<LPARAM>(header));
  }
}
