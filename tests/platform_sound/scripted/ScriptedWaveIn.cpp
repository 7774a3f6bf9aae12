// The wave-input calls of the scripted card. They check what a real driver
// checks, so that a caller's mistake (a header queued twice, a buffer freed
// while queued, a format whose sizes disagree) fails here as it would there.

#include "tests/platform_sound/scripted/ScriptedSoundSystem.h"

namespace {

// Widened to 64 bits so that pointers fit in the same list of logged words as lengths, flags and
// handles.
std::uint64_t Address(const void* pointer) { return reinterpret_cast<std::uintptr_t>(pointer); }

// Copies the fields by value, so the log keeps what the caller passed even after the call has
// changed dwFlags or dwBytesRecorded. A null header gives an empty list, which lets the callers
// build their log entry before they check the pointer.
std::vector<std::uint64_t> HeaderContents(const WAVEHDR* header) {
  if (header == nullptr) return {};
  return {Address(header->lpData), header->dwBufferLength, header->dwBytesRecorded,
          header->dwUser,          header->dwFlags,        header->dwLoops,
          Address(header->lpNext), header->reserved};
}

bool FormatIsPlayable(const WAVEFORMATEX& format) {
  if (format.wFormatTag != WAVE_FORMAT_PCM) return false;
  if (format.nChannels != 1 && format.nChannels != 2) return false;
  if (format.wBitsPerSample != 8 && format.wBitsPerSample != 16) return false;
  if (format.nSamplesPerSec == 0) return false;
  // The two derived sizes must agree with the basic fields: 2 channels of 16 bits give 2 * 16 / 8
  // = 4 bytes per frame, and at 44100 frames per second nAvgBytesPerSec must then be 176400.
  // cbSize is logged by WaveInOpen but not checked.
  const DWORD align = format.nChannels * format.wBitsPerSample / 8u;
  return format.nBlockAlign == align && format.nAvgBytesPerSec == format.nSamplesPerSec * align;
}

// Picks out the bits of the open flags that name the kind of callback; WaveInOpen ignores the
// other bits.
constexpr DWORD CallbackTypeMask = 0x00070000u;

}  // namespace

UINT ScriptedSoundSystem::WaveInGetNumDevs() {
  Log({"waveInGetNumDevs", {}, {}}, WaveInDevices);
  return WaveInDevices;
}

// The order of the checks decides which code a caller with several mistakes gets: an injected
// code, then null pointers, device number, callback kind, format, and last whether the device is
// already open. A bad format is therefore reported as such even while the device is in use.
MMRESULT ScriptedSoundSystem::WaveInOpen(HWAVEIN* handle, UINT deviceId, const WAVEFORMATEX* format,
                                         DWORD_PTR callback, DWORD_PTR instance, DWORD flags) {
  ScriptedCall call{
      "waveInOpen", {Address(handle), deviceId, Address(format), callback, instance, flags}, {}};
  // The entry is built before the pointers are checked, so a refused call is logged too; a null
  // format leaves Contents empty.
  if (format != nullptr) {
    call.Contents = {format->wFormatTag,      format->nChannels,   format->nSamplesPerSec,
                     format->nAvgBytesPerSec, format->nBlockAlign, format->wBitsPerSample,
                     format->cbSize};
  }
  // Zeroes the caller's handle, so a failed open leaves no earlier value in it. It moves call into
  // the log, so it has to be the last thing done on its path.
  auto refuse = [&](MMRESULT code) {
    if (handle != nullptr) *handle = 0;
    return Log(std::move(call), code);
  };
  if (auto code = Injected(call.Name)) return refuse(*code);
  if (handle == nullptr || format == nullptr) return refuse(MMSYSERR_INVALPARAM);
  // With one device, number 0 and WAVE_MAPPER pass and 1 is refused. With none, even WAVE_MAPPER
  // is.
  if (WaveInDevices == 0 || (deviceId != WAVE_MAPPER && deviceId >= WaveInDevices)) {
    return refuse(MMSYSERR_BADDEVICEID);
  }
  const DWORD callbackType = flags & CallbackTypeMask;
  if (callbackType != CALLBACK_WINDOW && callbackType != 0) return refuse(MMSYSERR_INVALFLAG);
  if (!FormatIsPlayable(*format)) return refuse(WAVERR_BADFORMAT);
  if (Device) return refuse(MMSYSERR_ALLOCATED);

  Device.emplace();
  // Counting up gives a reopened device a different number from the one before it.
  Device->Handle = NextHandle++;
  // The callback is a window only when the flags say so; without a callback kind the value passed
  // is dropped and Window stays 0.
  Device->Window = callbackType == CALLBACK_WINDOW ? static_cast<HWND>(callback) : 0;
  *handle = Device->Handle;
  return Log(std::move(call), MMSYSERR_NOERROR);
}

MMRESULT ScriptedSoundSystem::WaveInPrepareHeader(HWAVEIN handle, WAVEHDR* header, UINT size) {
  ScriptedCall call{"waveInPrepareHeader", {handle, Address(header), size}, HeaderContents(header)};
  if (auto code = Injected(call.Name)) return Log(std::move(call), *code);
  if (!OwnsHandle(handle)) return Log(std::move(call), MMSYSERR_INVALHANDLE);
  // The data pointer is required here but not looked at again when the header is queued or
  // unprepared.
  if (header == nullptr || size != sizeof(WAVEHDR) || header->lpData == nullptr) {
    return Log(std::move(call), MMSYSERR_INVALPARAM);
  }
  header->dwFlags |= WHDR_PREPARED;
  return Log(std::move(call), MMSYSERR_NOERROR);
}

MMRESULT ScriptedSoundSystem::WaveInUnprepareHeader(HWAVEIN handle, WAVEHDR* header, UINT size) {
  ScriptedCall call{
      "waveInUnprepareHeader", {handle, Address(header), size}, HeaderContents(header)};
  if (auto code = Injected(call.Name)) return Log(std::move(call), *code);
  if (!OwnsHandle(handle)) return Log(std::move(call), MMSYSERR_INVALHANDLE);
  if (header == nullptr || size != sizeof(WAVEHDR)) {
    return Log(std::move(call), MMSYSERR_INVALPARAM);
  }
  // The queue still points at this header, so the caller must get it back, by delivery or
  // WaveInReset, before unpreparing and freeing it.
  if ((header->dwFlags & WHDR_INQUEUE) != 0) return Log(std::move(call), WAVERR_STILLPLAYING);
  // A header that was never prepared is unprepared without complaint.
  header->dwFlags &= ~WHDR_PREPARED;
  return Log(std::move(call), MMSYSERR_NOERROR);
}

// The queue stores the caller's pointer, not a copy, so header and data must stay alive until they
// are handed back.
MMRESULT ScriptedSoundSystem::WaveInAddBuffer(HWAVEIN handle, WAVEHDR* header, UINT size) {
  ScriptedCall call{"waveInAddBuffer", {handle, Address(header), size}, HeaderContents(header)};
  if (auto code = Injected(call.Name)) return Log(std::move(call), *code);
  if (!OwnsHandle(handle)) return Log(std::move(call), MMSYSERR_INVALHANDLE);
  if (header == nullptr || size != sizeof(WAVEHDR)) {
    return Log(std::move(call), MMSYSERR_INVALPARAM);
  }
  if ((header->dwFlags & WHDR_PREPARED) == 0) return Log(std::move(call), WAVERR_UNPREPARED);
  if ((header->dwFlags & WHDR_INQUEUE) != 0) return Log(std::move(call), WAVERR_STILLPLAYING);
  // Clears the mark of the last delivery and leaves WHDR_PREPARED alone, so a returned header can
  // be queued again without a new prepare.
  header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
  header->dwBytesRecorded = 0;
  Device->Queue.push_back(header);
  return Log(std::move(call), MMSYSERR_NOERROR);
}

MMRESULT ScriptedSoundSystem::WaveInStart(HWAVEIN handle) {
  ScriptedCall call{"waveInStart", {handle}, {}};
  if (auto code = Injected(call.Name)) return Log(std::move(call), *code);
  if (!OwnsHandle(handle)) return Log(std::move(call), MMSYSERR_INVALHANDLE);
  // Leaves the queue untouched: buffers may be added before or after the start.
  Device->Started = true;
  return Log(std::move(call), MMSYSERR_NOERROR);
}

MMRESULT ScriptedSoundSystem::WaveInReset(HWAVEIN handle) {
  ScriptedCall call{"waveInReset", {handle}, {}};
  if (auto code = Injected(call.Name)) return Log(std::move(call), *code);
  if (!OwnsHandle(handle)) return Log(std::move(call), MMSYSERR_INVALHANDLE);
  Device->Started = false;
  // The oldest buffer keeps what was recorded into it; the rest come back empty.
  DWORD recorded = Device->Recorded;
  // With three buffers queued and 1200 bytes recorded, they are posted oldest first with 1200, 0
  // and 0. The reference outlives pop_front because the queue holds pointers.
  while (!Device->Queue.empty()) {
    WAVEHDR& header = *Device->Queue.front();
    Device->Queue.pop_front();
    header.dwBytesRecorded = recorded;
    recorded = 0;
    Post(header);
  }
  // The count belonged to the front buffer just returned; left standing, it would be credited to
  // the next one queued.
  Device->Recorded = 0;
  return Log(std::move(call), MMSYSERR_NOERROR);
}

MMRESULT ScriptedSoundSystem::WaveInClose(HWAVEIN handle) {
  ScriptedCall call{"waveInClose", {handle}, {}};
  if (auto code = Injected(call.Name)) return Log(std::move(call), *code);
  if (!OwnsHandle(handle)) return Log(std::move(call), MMSYSERR_INVALHANDLE);
  // WaveInReset empties the queue, so it goes before the close whenever buffers are still out.
  if (!Device->Queue.empty()) return Log(std::move(call), WAVERR_STILLPLAYING);
  Device.reset();
  return Log(std::move(call), MMSYSERR_NOERROR);
}
