/*
 * Records calls, injects the failures a test has chosen, fills capture buffers on demand and
 * answers the wave output and player calls. A call that can fail notes its arguments, asks
 * Injected for a code, makes its own checks and returns through Log, so refused calls are recorded
 * as well. Fed samples wait as bytes in Pending until Fill moves them into the oldest queued
 * buffer, and Device->Recorded remembers how far that buffer has got. Capture moves only while a
 * device is open and started.
 */
#include "tests/platform_sound/scripted/ScriptedSoundSystem.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace {

// The names must match, letter for letter, those the calls pass to Injected. A new call that can
// fail has to be listed here too, or tests cannot schedule a failure for it.
bool CanFail(std::string_view name) {
  static constexpr std::string_view names[] = {"waveInOpen",
                                               "waveInPrepareHeader",
                                               "waveInUnprepareHeader",
                                               "waveInAddBuffer",
                                               "waveInStart",
                                               "waveInReset",
                                               "waveInClose",
                                               "waveOutGetDevCapsA",
                                               "waveOutGetVolume",
                                               "waveOutSetVolume",
                                               "PlaySoundA",
                                               "mixerGetLineInfoA",
                                               "mixerGetLineControlsA",
                                               "mixerGetControlDetailsA",
                                               "mixerSetControlDetails"};
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// Runs before the counters are touched, so a refused name leaves no entry behind.
void CheckCanFail(std::string_view name) {
  if (!CanFail(name)) {
    throw std::invalid_argument("the scripted card cannot fail a call named " + std::string(name));
  }
}

std::uint64_t Address(const void* pointer) { return reinterpret_cast<std::uintptr_t>(pointer); }

}  // namespace

// --- Failures and the record of calls

void ScriptedSoundSystem::FailNext(std::string_view call, MMRESULT code, unsigned count) {
  CheckCanFail(call);
  // Failures are keyed by a call's number since the card was made. After three calls, a count of 2
  // marks calls 4 and 5; a number already marked takes the new code, and a count of 0 marks
  // nothing.
  const unsigned sofar = CallsSoFar[std::string(call)];
  for (unsigned i = 1; i <= count; ++i) Failures[{std::string(call), sofar + i}] = code;
}

void ScriptedSoundSystem::FailCall(std::string_view call, unsigned nth, MMRESULT code) {
  CheckCanFail(call);
  // Number 0 would mean a call already made, so its failure would never come up.
  if (nth == 0) throw std::invalid_argument("calls are counted from 1");
  const unsigned sofar = CallsSoFar[std::string(call)];
  Failures[{std::string(call), sofar + nth}] = code;
}

// Must run exactly once per call, since it advances the count whether or not a failure is due.
// ClearCalls empties the log but not these counts, so scheduled failures stay on their numbers.
std::optional<MMRESULT> ScriptedSoundSystem::Injected(std::string_view name) {
  const unsigned ordinal = ++CallsSoFar[std::string(name)];
  auto found = Failures.find(std::pair{std::string(name), ordinal});
  if (found == Failures.end()) return std::nullopt;
  const MMRESULT code = found->second;
  Failures.erase(found);
  return code;
}

// Hands the result back so that a call can record itself and return in one statement; entries
// stand in the order calls finish.
MMRESULT ScriptedSoundSystem::Log(ScriptedCall call, MMRESULT result) {
  call.Result = result;
  CallLog.push_back(std::move(call));
  return result;
}

std::vector<std::string> ScriptedSoundSystem::CallNames() const {
  std::vector<std::string> names;
  names.reserve(CallLog.size());
  for (const auto& call : CallLog) names.push_back(call.Name);
  return names;
}

// Returns copies, which stay usable after ClearCalls.
std::vector<ScriptedCall> ScriptedSoundSystem::CallsNamed(std::string_view name) const {
  std::vector<ScriptedCall> calls;
  for (const auto& call : CallLog) {
    if (call.Name == name) calls.push_back(call);
  }
  return calls;
}

// --- Capture as the test drives it

void ScriptedSoundSystem::FeedSamples(std::span<const std::int16_t> samples) {
  for (std::int16_t sample : samples) {
    // The unsigned form keeps the bit pattern and makes the shift well defined: -2 becomes 0xFFFE
    // and is queued as FE, then FF.
    const auto bits = static_cast<std::uint16_t>(sample);
    Pending.push_back(static_cast<std::uint8_t>(bits & 0xFF));
    Pending.push_back(static_cast<std::uint8_t>(bits >> 8));
  }
}

// upTo is a position in the buffer, not a number of bytes. Nothing is checked here: the device
// must be open and upTo within dwBufferLength, as both callers ensure.
void ScriptedSoundSystem::Fill(WAVEHDR& header, DWORD upTo) {
  for (DWORD at = Device->Recorded; at < upTo; ++at) {
    std::uint8_t byte = 0;
    // Works byte by byte, so a sample split by an odd Record continues correctly with the next
    // fill. Zero bytes are silence in signed 16-bit sound.
    if (!Pending.empty()) {
      byte = Pending.front();
      Pending.pop_front();
    }
    header.lpData[at] = static_cast<char>(byte);
  }
  Device->Recorded = std::max(Device->Recorded, upTo);
}

DWORD ScriptedSoundSystem::Record(DWORD bytes) {
  if (!Started() || Device->Queue.empty()) return 0;
  WAVEHDR& header = *Device->Queue.front();
  const DWORD before = Device->Recorded;
  // Compares with the room left instead of adding first, so a huge request cannot overflow. With
  // 900 of 1000 bytes recorded, 50 gives 950 and 0xFFFFFFFF gives 1000.
  const DWORD upTo =
      header.dwBufferLength - before < bytes ? header.dwBufferLength : before + bytes;
  Fill(header, upTo);
  return Device->Recorded - before;
}

// Sets the flags before posting, so the receiver finds the buffer done; the other flag bits are
// kept. Without a window the buffer is still marked.
void ScriptedSoundSystem::Post(WAVEHDR& header) {
  header.dwFlags = (header.dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
  if (Device->Window != 0) {
    PostMessage(Device->Window, MM_WIM_DATA, Device->Handle, reinterpret_cast<LPARAM>(&header));
  }
}

bool ScriptedSoundSystem::DeliverNext() {
  if (!Started() || Device->Queue.empty()) return false;
  WAVEHDR& header = *Device->Queue.front();
  Fill(header, header.dwBufferLength);
  header.dwBytesRecorded = header.dwBufferLength;
  // Recorded counts for the front buffer only, so it goes back to 0 with the pop; otherwise the
  // next buffer would be filled from the middle.
  Device->Queue.pop_front();
  Device->Recorded = 0;
  Post(header);
  return true;
}

// Stops early when the queue runs empty, so the result may be less than count.
unsigned ScriptedSoundSystem::Deliver(unsigned count) {
  unsigned delivered = 0;
  while (delivered < count && DeliverNext()) ++delivered;
  return delivered;
}

const WAVEHDR* ScriptedSoundSystem::QueuedBuffer(std::size_t index) const {
  if (!Device || index >= Device->Queue.size()) return nullptr;
  return Device->Queue[index];
}

// --- Wave output and the sound player

UINT ScriptedSoundSystem::WaveOutGetNumDevs() {
  Log({"waveOutGetNumDevs", {}, {}}, WaveOutDevices);
  return WaveOutDevices;
}

MMRESULT ScriptedSoundSystem::WaveOutGetDevCaps(UINT_PTR deviceId, WAVEOUTCAPSA* caps, UINT size) {
  ScriptedCall call{"waveOutGetDevCapsA", {deviceId, Address(caps), size}, {}};
  if (auto code = Injected(call.Name)) return Log(std::move(call), *code);
  if (deviceId >= WaveOutDevices) return Log(std::move(call), MMSYSERR_BADDEVICEID);
  if (caps == nullptr || size != sizeof(WAVEOUTCAPSA)) {
    return Log(std::move(call), MMSYSERR_INVALPARAM);
  }
  *caps = WAVEOUTCAPSA{};
  std::snprintf(caps->szPname, sizeof caps->szPname, "Scripted output %u",
                static_cast<unsigned>(deviceId));
  caps->wChannels = 2;
  // Only the support flag follows OutputLeftRight; the channel count stays 2 either way.
  caps->dwSupport = WAVECAPS_VOLUME | (OutputLeftRight ? WAVECAPS_LRVOLUME : 0);
  return Log(std::move(call), MMSYSERR_NOERROR);
}

MMRESULT ScriptedSoundSystem::WaveOutGetVolume(HWAVEOUT device, DWORD* volume) {
  ScriptedCall call{"waveOutGetVolume", {device, Address(volume)}, {}};
  if (auto code = Injected(call.Name)) return Log(std::move(call), *code);
  // The handle is taken as a device number, so no output has to be opened first.
  if (device >= WaveOutDevices) return Log(std::move(call), MMSYSERR_BADDEVICEID);
  if (volume == nullptr) return Log(std::move(call), MMSYSERR_INVALPARAM);
  *volume = OutputLeftRight ? OutputVolume : (OutputVolume & 0xFFFFu);
  return Log(std::move(call), MMSYSERR_NOERROR);
}

MMRESULT ScriptedSoundSystem::WaveOutSetVolume(HWAVEOUT device, DWORD volume) {
  ScriptedCall call{"waveOutSetVolume", {device, volume}, {}};
  if (auto code = Injected(call.Name)) return Log(std::move(call), *code);
  if (device >= WaveOutDevices) return Log(std::move(call), MMSYSERR_BADDEVICEID);
  // Without separate sides the high word is dropped on storing: 0x80004000 is kept as 0x4000.
  OutputVolume = OutputLeftRight ? volume : (volume & 0xFFFFu);
  return Log(std::move(call), MMSYSERR_NOERROR);
}

BOOL ScriptedSoundSystem::PlaySound(const char* image, HMODULE module, DWORD flags) {
  ScriptedCall call{"PlaySoundA", {Address(image), module, flags}, {}};
  // Only the presence of a failure matters, as the chosen code has no place in a BOOL; a sound
  // already playing goes on.
  if (Injected(call.Name)) return static_cast<BOOL>(Log(std::move(call), 0));
  // A null image stops the sound, and does so even with no output device, since that check comes
  // later. Looping may keep its old value because SoundLooping also asks for Playing.
  if (image == nullptr) {
    Playing = false;
    return static_cast<BOOL>(Log(std::move(call), 1));
  }
  if (WaveOutDevices == 0) return static_cast<BOOL>(Log(std::move(call), 0));
  // A synchronous sound has ended by the time the call returns.
  Playing = (flags & SND_ASYNC) != 0;
  Looping = (flags & SND_LOOP) != 0;
  return static_cast<BOOL>(Log(std::move(call), 1));
}
