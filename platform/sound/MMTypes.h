/*
 * Declares the vocabulary shared by the sound calls, their callers and the cards, with the names
 * and numbers Windows uses for them. Integer types have fixed widths, except that handles and the
 * DWORD_PTR kind are as wide as a pointer, so they can carry an address. Structure members start
 * at zero or null, so a caller fills in just what its call needs.
 */
#pragma once
// The types, result codes and flags of the sound-card calls (MMSystem.h), in
// the names the recorder, the mixer unit and the tone generator are written
// in. Sizes passed in cbStruct and size arguments are this program's own
// sizeofs.

#include <cstdint>

#include "platform/ui/Messages.h"

// NOLINTBEGIN(readability-identifier-naming): the calls' own names, kept as written.

using DWORD = std::uint32_t;
using WORD = std::uint16_t;
using BOOL = std::int32_t;
using MMRESULT = std::uint32_t;
using DWORD_PTR = std::uintptr_t;
using UINT_PTR = std::uintptr_t;
using HWAVEIN = std::uintptr_t;    // 0 is never a valid handle
using HWAVEOUT = std::uintptr_t;   // a device index is accepted in its place
using HMIXEROBJ = std::uintptr_t;  // mixer identifier with MIXER_OBJECTF_MIXER
using HMODULE = std::uintptr_t;

// Results
inline constexpr MMRESULT MMSYSERR_NOERROR = 0;
// Results fall into separate ranges, general ones from 0, wave ones from 32 and mixer ones from
// 1024, so a code has one meaning whichever call returned it. The general range skips 9 here.
inline constexpr MMRESULT MMSYSERR_ERROR = 1;
inline constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
inline constexpr MMRESULT MMSYSERR_NOTENABLED = 3;
inline constexpr MMRESULT MMSYSERR_ALLOCATED = 4;
inline constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
inline constexpr MMRESULT MMSYSERR_NODRIVER = 6;
inline constexpr MMRESULT MMSYSERR_NOMEM = 7;
inline constexpr MMRESULT MMSYSERR_NOTSUPPORTED = 8;
inline constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
inline constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
inline constexpr MMRESULT WAVERR_BADFORMAT = 32;
inline constexpr MMRESULT WAVERR_STILLPLAYING = 33;
inline constexpr MMRESULT WAVERR_UNPREPARED = 34;
inline constexpr MMRESULT MIXERR_INVALLINE = 1024;
inline constexpr MMRESULT MIXERR_INVALCONTROL = 1025;
inline constexpr MMRESULT MIXERR_INVALVALUE = 1026;

// Wave input
inline constexpr UINT WAVE_MAPPER = 0xFFFFFFFFu;
// Passed in the flags of waveInOpen, it says that the callback argument is a window handle, to
// which the MM_WIM messages below are sent.
inline constexpr DWORD CALLBACK_WINDOW = 0x00010000u;
inline constexpr UINT MM_WIM_OPEN = 0x3BE;
inline constexpr UINT MM_WIM_CLOSE = 0x3BF;
inline constexpr UINT MM_WIM_DATA = 0x3C0;
inline constexpr WORD WAVE_FORMAT_PCM = 1;
// The WHDR values are separate bits combined in dwFlags: a prepared buffer waiting in the queue
// has 0x12, and a prepared one that has been handed back has 0x03.
inline constexpr DWORD WHDR_DONE = 0x00000001u;
inline constexpr DWORD WHDR_PREPARED = 0x00000002u;
inline constexpr DWORD WHDR_INQUEUE = 0x00000010u;
// A buffer of this size holds any text waveInGetErrorTextA writes without cutting it.
inline constexpr UINT MAXERRORLENGTH = 256;

// For PCM two members follow from the others: nBlockAlign is channels times bits over 8, and
// nAvgBytesPerSec is that times the rate. Stereo 16-bit at 44100 gives 4 and 176400.
struct WAVEFORMATEX {
  WORD wFormatTag = 0;
  WORD nChannels = 0;
  DWORD nSamplesPerSec = 0;
  DWORD nAvgBytesPerSec = 0;
  WORD nBlockAlign = 0;
  WORD wBitsPerSample = 0;
  WORD cbSize = 0;
};

// The caller owns both the header and the memory at lpData, and must keep them in place while the
// buffer is queued. dwBufferLength is the room there is, dwBytesRecorded how much of it was
// filled.
struct WAVEHDR {
  char* lpData = nullptr;
  DWORD dwBufferLength = 0;
  DWORD dwBytesRecorded = 0;
  DWORD_PTR dwUser = 0;
  DWORD dwFlags = 0;
  DWORD dwLoops = 0;
  WAVEHDR* lpNext = nullptr;
  DWORD_PTR reserved = 0;
};

// Wave output
inline constexpr DWORD WAVECAPS_VOLUME = 0x0004u;
// Left and right can be set apart. TCardSystem reports it together with WAVECAPS_VOLUME, as
// 0x000C.
inline constexpr DWORD WAVECAPS_LRVOLUME = 0x0008u;

struct WAVEOUTCAPSA {
  WORD wMid = 0;
  WORD wPid = 0;
  DWORD vDriverVersion = 0;
  // The 32 bytes include the terminating zero, so a name has at most 31 characters.
  char szPname[32] = {};
  DWORD dwFormats = 0;
  WORD wChannels = 0;
  WORD wReserved1 = 0;
  DWORD dwSupport = 0;
};

// Sound player
inline constexpr DWORD SND_SYNC = 0x0000u;
inline constexpr DWORD SND_ASYNC = 0x0001u;
inline constexpr DWORD SND_MEMORY = 0x0004u;
inline constexpr DWORD SND_LOOP = 0x0008u;

// Mixer
inline constexpr DWORD MIXER_OBJECTF_MIXER = 0x00000000u;
// These four are values of one choice, not bits: COMPONENTTYPE is 3, which also equals SOURCE |
// LINEID, so they must be compared whole and not tested one bit at a time.
inline constexpr DWORD MIXER_GETLINEINFOF_DESTINATION = 0x00000000u;
inline constexpr DWORD MIXER_GETLINEINFOF_SOURCE = 0x00000001u;
inline constexpr DWORD MIXER_GETLINEINFOF_LINEID = 0x00000002u;
inline constexpr DWORD MIXER_GETLINEINFOF_COMPONENTTYPE = 0x00000003u;
inline constexpr DWORD MIXER_GETLINECONTROLSF_ALL = 0x00000000u;
inline constexpr DWORD MIXER_GETLINECONTROLSF_ONEBYID = 0x00000001u;
inline constexpr DWORD MIXER_GETLINECONTROLSF_ONEBYTYPE = 0x00000002u;
inline constexpr DWORD MIXER_GETCONTROLDETAILSF_VALUE = 0x00000000u;
inline constexpr DWORD MIXER_SETCONTROLDETAILSF_VALUE = 0x00000000u;

// Destinations start at 0 and sources at 0x1000, so the type alone tells which a line is. FIRST
// and LAST bound each range: the microphone, 0x1003, lies between 0x1000 and 0x100A.
inline constexpr DWORD MIXERLINE_COMPONENTTYPE_DST_FIRST = 0x0000u;
inline constexpr DWORD MIXERLINE_COMPONENTTYPE_DST_SPEAKERS = 0x0004u;
inline constexpr DWORD MIXERLINE_COMPONENTTYPE_DST_LAST = 0x0008u;
inline constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_FIRST = 0x1000u;
inline constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_LINE = 0x1002u;
inline constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE = 0x1003u;
inline constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT = 0x1008u;
inline constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_LAST = 0x100Au;

inline constexpr DWORD MIXERCONTROL_CONTROLTYPE_MUTE = 0x20010002u;
inline constexpr DWORD MIXERCONTROL_CONTROLTYPE_VOLUME = 0x50030001u;

struct MIXERLINEA {
  DWORD cbStruct = 0;
  DWORD dwDestination = 0;
  DWORD dwSource = 0;
  DWORD dwLineID = 0;
  DWORD fdwLine = 0;
  DWORD_PTR dwUser = 0;
  DWORD dwComponentType = 0;
  DWORD cChannels = 0;
  DWORD cConnections = 0;
  DWORD cControls = 0;
  char szShortName[16] = {};
  char szName[64] = {};
};

struct MIXERCONTROLA {
  DWORD cbStruct = 0;
  DWORD dwControlID = 0;
  DWORD dwControlType = 0;
  DWORD fdwControl = 0;
  DWORD cMultipleItems = 0;
  char szShortName[16] = {};
  char szName[64] = {};
  DWORD dwMinimum = 0;
  DWORD dwMaximum = 0;
};

// pamxctrl points to the caller's array, with room for cControls entries of cbmxctrl bytes each.
struct MIXERLINECONTROLSA {
  DWORD cbStruct = 0;
  DWORD dwLineID = 0;
  DWORD dwControlType = 0;  // with ONEBYTYPE; the control's ID with ONEBYID
  DWORD cControls = 0;
  DWORD cbmxctrl = 0;
  MIXERCONTROLA* pamxctrl = nullptr;
};

// paDetails points to the caller's array of values, cbDetails bytes for each: a volume for two
// channels in 4-byte values takes 8 bytes.
struct MIXERCONTROLDETAILS {
  DWORD cbStruct = 0;
  DWORD dwControlID = 0;
  DWORD cChannels = 0;
  DWORD cMultipleItems = 0;
  DWORD cbDetails = 0;
  void* paDetails = nullptr;
};
// NOLINTEND(readability-identifier-naming)
