#pragma once
// A sound card that a test builds and drives by hand: how many devices it has,
// which mixer lines with which controls, which calls fail with which code, and
// the moment each queued capture buffer fills. Every call is recorded in order
// with its arguments. Nothing runs in the background: a buffer is filled and
// posted only when the test says so, so a test decides exactly what the
// program sees and when. Meant for one thread, the test's.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sound/CardSystem.h"
#include "platform/sound/TestCircuit.h"

// One call as the card saw it.
//
// Arguments: every argument in order; a pointer as its address.
// Contents: what the call found behind its pointer arguments on entry:
//   waveInOpen                   the format: wFormatTag, nChannels, nSamplesPerSec,
//                                nAvgBytesPerSec, nBlockAlign, wBitsPerSample, cbSize
//   waveInPrepareHeader,         the header: lpData, dwBufferLength, dwBytesRecorded,
//   waveInUnprepareHeader,       dwUser, dwFlags, dwLoops, lpNext, reserved
//   waveInAddBuffer
//   mixerGetLineInfoA            cbStruct, dwDestination, dwSource, dwLineID, fdwLine,
//                                dwUser, dwComponentType, cChannels, cConnections, cControls
//   mixerGetLineControlsA        cbStruct, dwLineID, dwControlType, cControls, cbmxctrl,
//                                pamxctrl
//   mixerGetControlDetailsA,     cbStruct, dwControlID, cChannels, cMultipleItems,
//   mixerSetControlDetails       cbDetails, paDetails; a set adds the values passed
//   any other call               nothing
// Result: the call's result; for PlaySoundA its BOOL, for the counts the count.
struct ScriptedCall {
  std::string Name;
  std::vector<std::uint64_t> Arguments;
  std::vector<std::uint64_t> Contents;
  MMRESULT Result = MMSYSERR_NOERROR;
};

// One line of mixer 0 with its settings as the card holds them.
struct ScriptedLine {
  DWORD ComponentType = 0;
  DWORD Channels = 2;  // 1: one volume for the whole line; two channels are refused
  bool HasMute = true;
  bool HasVolume = true;
  // The settings; a test may preset them. A mute holds the value last written
  // (the program writes all bits set for on). A one-channel line uses Volume[0].
  DWORD Mute = 0;
  std::array<DWORD, 2> Volume{};
  // Given by AddLine.
  DWORD LineID = 0;
  DWORD MuteControlID = 0;
  DWORD VolumeControlID = 0;
};

class ScriptedSoundSystem final : public SoundSystem, public TTestCircuitControls {
 public:
  // What the card has. Every kind of device is there once unless the test says
  // otherwise; mixer 0 starts without lines.
  UINT WaveInDevices = 1;
  UINT WaveOutDevices = 1;
  UINT MixerDevices = 1;
  // The output's volume word: low 16 bits left, high 16 bits right. Without
  // separate left and right volume the device keeps the low word only.
  bool OutputLeftRight = true;
  DWORD OutputVolume = 0xFFFFFFFFu;
  // Lets the program's idle loop deliver the next buffer, as a card in virtual
  // time would; off, only the test delivers.
  bool DeliverWhenIdle = false;

  // --- Mixer lines. Lines of one type are found in the order they were added.
  DWORD AddLine(ScriptedLine line);  // returns the line's ID; throws unless 1 or 2 channels
  ScriptedLine& Line(DWORD lineId);  // throws std::out_of_range for an unknown ID

  // --- Failures. The chosen call returns code and changes nothing (a failed
  // waveInOpen sets the handle to 0, a failed PlaySoundA returns 0). Counting
  // starts with the next call of that name. An unknown name or a count call
  // throws std::invalid_argument: a typo must not leave a test without its fault.
  void FailNext(std::string_view call, MMRESULT code, unsigned count = 1);
  void FailCall(std::string_view call, unsigned nth, MMRESULT code);  // nth 1 = the next

  // --- The record of calls.
  const std::vector<ScriptedCall>& Calls() const { return CallLog; }
  std::vector<std::string> CallNames() const;
  std::vector<ScriptedCall> CallsNamed(std::string_view name) const;
  void ClearCalls() { CallLog.clear(); }

  // --- Capture. Samples the test feeds are recorded in order, as 16-bit
  // little-endian values, into whatever buffers are queued; when they run out
  // the card records silence.
  void FeedSamples(std::span<const std::int16_t> samples);
  std::size_t SamplesWaiting() const { return Pending.size() / 2; }
  // Records up to bytes into the oldest queued buffer without delivering it,
  // no further than its end; returns the bytes recorded. Needs a started device.
  DWORD Record(DWORD bytes);
  // Fills the oldest queued buffer to its end, marks it done and posts
  // MM_WIM_DATA (WParam the handle, LParam the header) to the window given to
  // waveInOpen. False when the device is not open and started or nothing is queued.
  bool DeliverNext();
  unsigned Deliver(unsigned count);  // returns how many were delivered
  HWAVEIN OpenHandle() const { return Device ? Device->Handle : 0; }
  bool Started() const { return Device && Device->Started; }
  std::size_t QueuedBuffers() const { return Device ? Device->Queue.size() : 0; }
  const WAVEHDR* QueuedBuffer(std::size_t index) const;  // 0 = the next to fill

  // --- The sound player.
  bool SoundPlaying() const { return Playing; }
  bool SoundLooping() const { return Playing && Looping; }

  // The calls.
  UINT WaveInGetNumDevs() override;
  MMRESULT WaveInOpen(HWAVEIN* handle, UINT deviceId, const WAVEFORMATEX* format,
                      DWORD_PTR callback, DWORD_PTR instance, DWORD flags) override;
  MMRESULT WaveInPrepareHeader(HWAVEIN handle, WAVEHDR* header, UINT size) override;
  MMRESULT WaveInUnprepareHeader(HWAVEIN handle, WAVEHDR* header, UINT size) override;
  MMRESULT WaveInAddBuffer(HWAVEIN handle, WAVEHDR* header, UINT size) override;
  MMRESULT WaveInStart(HWAVEIN handle) override;
  MMRESULT WaveInReset(HWAVEIN handle) override;
  MMRESULT WaveInClose(HWAVEIN handle) override;

  UINT WaveOutGetNumDevs() override;
  MMRESULT WaveOutGetDevCaps(UINT_PTR deviceId, WAVEOUTCAPSA* caps, UINT size) override;
  MMRESULT WaveOutGetVolume(HWAVEOUT device, DWORD* volume) override;
  MMRESULT WaveOutSetVolume(HWAVEOUT device, DWORD volume) override;
  BOOL PlaySound(const char* image, HMODULE module, DWORD flags) override;

  UINT MixerGetNumDevs() override;
  MMRESULT MixerGetLineInfo(HMIXEROBJ mixer, MIXERLINEA* line, DWORD flags) override;
  MMRESULT MixerGetLineControls(HMIXEROBJ mixer, MIXERLINECONTROLSA* controls,
                                DWORD flags) override;
  MMRESULT MixerGetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details,
                                  DWORD flags) override;
  MMRESULT MixerSetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details,
                                  DWORD flags) override;

  bool RunIdle() override { return DeliverWhenIdle && DeliverNext(); }

 private:
  struct OpenDevice {
    HWAVEIN Handle = 0;
    HWND Window = 0;  // 0: nobody is told about filled buffers
    bool Started = false;
    std::deque<WAVEHDR*> Queue;
    DWORD Recorded = 0;  // bytes already in the oldest queued buffer
  };

  // Counts the call and gives the code a test chose for it, if any.
  std::optional<MMRESULT> Injected(std::string_view name);
  MMRESULT Log(ScriptedCall call, MMRESULT result);
  bool OwnsHandle(HWAVEIN handle) const { return Device && Device->Handle == handle; }
  void Fill(WAVEHDR& header, DWORD upTo);
  void Post(WAVEHDR& header);
  MMRESULT CheckMixer(HMIXEROBJ mixer, DWORD flags) const;
  // A control-details call checked as far as the line and control it names.
  MMRESULT CheckDetails(HMIXEROBJ mixer, const MIXERCONTROLDETAILS* details, DWORD flags,
                        DWORD query, ScriptedLine*& line, bool& mute);
  ScriptedLine* FindLine(DWORD lineId);
  // The line and whether the ID names its mute (else its volume) control.
  ScriptedLine* FindControl(DWORD controlId, bool& isMute);

  std::vector<ScriptedCall> CallLog;
  std::map<std::string, unsigned, std::less<>> CallsSoFar;
  std::map<std::pair<std::string, unsigned>, MMRESULT, std::less<>> Failures;

  std::optional<OpenDevice> Device;
  HWAVEIN NextHandle = 0x100;
  std::deque<std::uint8_t> Pending;

  std::deque<ScriptedLine> Lines;

  bool Playing = false;
  bool Looping = false;
};
