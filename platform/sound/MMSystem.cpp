/*
 * Gives the sound calls their plain function form and sends them to the active sound system. The
 * system is looked up anew on each call, so a change of system takes effect from the next call,
 * and a handle opened on the old one is then passed to the new one. The error text is the
 * exception: it is worked out here from the result code alone, without asking any card.
 */
#include "platform/sound/MMSystem.h"

#include <cstdio>

#include "platform/sound/CardSystem.h"

UINT waveInGetNumDevs() { return ActiveSoundSystem().WaveInGetNumDevs(); }
MMRESULT waveInOpen(HWAVEIN* handle, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
                    DWORD_PTR instance, DWORD flags) {
  return ActiveSoundSystem().WaveInOpen(handle, deviceId, format, callback, instance, flags);
}
MMRESULT waveInPrepareHeader(HWAVEIN handle, WAVEHDR* header, UINT size) {
  return ActiveSoundSystem().WaveInPrepareHeader(handle, header, size);
}
MMRESULT waveInUnprepareHeader(HWAVEIN handle, WAVEHDR* header, UINT size) {
  return ActiveSoundSystem().WaveInUnprepareHeader(handle, header, size);
}
MMRESULT waveInAddBuffer(HWAVEIN handle, WAVEHDR* header, UINT size) {
  return ActiveSoundSystem().WaveInAddBuffer(handle, header, size);
}
MMRESULT waveInStart(HWAVEIN handle) { return ActiveSoundSystem().WaveInStart(handle); }
MMRESULT waveInReset(HWAVEIN handle) { return ActiveSoundSystem().WaveInReset(handle); }
MMRESULT waveInClose(HWAVEIN handle) { return ActiveSoundSystem().WaveInClose(handle); }

// Chooses a fixed sentence for the code and copies it into the caller's buffer; a code without a
// sentence still gets a text, with its number in it.
MMRESULT waveInGetErrorTextA(MMRESULT result, char* text, UINT size) {
  // A size of 0 leaves no room even for the terminating zero.
  if (text == nullptr || size == 0) return MMSYSERR_INVALPARAM;
  const char* meaning = nullptr;
  switch (result) {
    case MMSYSERR_NOERROR:
      meaning = "no error";
      break;
    case MMSYSERR_ERROR:
      meaning = "the sound device reported an unspecified error";
      break;
    case MMSYSERR_BADDEVICEID:
      meaning = "there is no recording device with that number";
      break;
    case MMSYSERR_NOTENABLED:
      meaning = "the sound driver could not be loaded";
      break;
    case MMSYSERR_ALLOCATED:
      meaning = "the recording device is in use by another program";
      break;
    case MMSYSERR_INVALHANDLE:
      meaning = "the recording device is not open";
      break;
    case MMSYSERR_NODRIVER:
      meaning = "no sound driver is installed";
      break;
    case MMSYSERR_NOMEM:
      meaning = "not enough memory for the recording device";
      break;
    case MMSYSERR_NOTSUPPORTED:
      meaning = "the recording device does not support this request";
      break;
    case MMSYSERR_INVALFLAG:
      meaning = "an invalid flag was passed to the recording device";
      break;
    case MMSYSERR_INVALPARAM:
      meaning = "an invalid parameter was passed to the recording device";
      break;
    case WAVERR_BADFORMAT:
      meaning = "the recording device does not support this sample format";
      break;
    case WAVERR_STILLPLAYING:
      meaning = "the buffer is still queued with the recording device";
      break;
    case WAVERR_UNPREPARED:
      meaning = "the buffer was not prepared";
      break;
    // Leaves meaning null, which marks the code as unknown below. Mixer results end up here too:
    // MIXERR_INVALLINE gives "sound device error 1024".
    default:
      break;
  }
  if (meaning != nullptr) {
    // snprintf cuts the text to fit and always ends it with a zero: "no error" needs a size of 9,
    // and a size of 8 gives "no erro".
    std::snprintf(text, size, "%s", meaning);
  } else {
    std::snprintf(text, size, "sound device error %u", static_cast<unsigned>(result));
  }
  // An unknown code is reported as a failure although text has been filled in, so a caller may
  // show the text whatever the result.
  return meaning != nullptr ? MMSYSERR_NOERROR : MMSYSERR_BADDEVICEID;
}

UINT waveOutGetNumDevs() { return ActiveSoundSystem().WaveOutGetNumDevs(); }
MMRESULT waveOutGetDevCapsA(UINT_PTR deviceId, WAVEOUTCAPSA* caps, UINT size) {
  return ActiveSoundSystem().WaveOutGetDevCaps(deviceId, caps, size);
}
MMRESULT waveOutGetVolume(HWAVEOUT device, DWORD* volume) {
  return ActiveSoundSystem().WaveOutGetVolume(device, volume);
}
MMRESULT waveOutSetVolume(HWAVEOUT device, DWORD volume) {
  return ActiveSoundSystem().WaveOutSetVolume(device, volume);
}
// Despite its type, sound may point to a sound image in memory rather than a string; SND_MEMORY in
// flags says so, and TCardSystem passes that on to the card. TCardSystem ignores module.
BOOL PlaySoundA(const char* sound, HMODULE module, DWORD flags) {
  return ActiveSoundSystem().PlaySound(sound, module, flags);
}

UINT mixerGetNumDevs() { return ActiveSoundSystem().MixerGetNumDevs(); }
MMRESULT mixerGetLineInfoA(HMIXEROBJ mixer, MIXERLINEA* line, DWORD flags) {
  return ActiveSoundSystem().MixerGetLineInfo(mixer, line, flags);
}
MMRESULT mixerGetLineControlsA(HMIXEROBJ mixer, MIXERLINECONTROLSA* controls, DWORD flags) {
  return ActiveSoundSystem().MixerGetLineControls(mixer, controls, flags);
}
MMRESULT mixerGetControlDetailsA(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DWORD flags) {
  return ActiveSoundSystem().MixerGetControlDetails(mixer, details, flags);
}
// With a TCardSystem active, a successful call also tells the card that its mixer has changed, so
// settings should be written this way rather than behind its back.
MMRESULT mixerSetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DWORD flags) {
  return ActiveSoundSystem().MixerSetControlDetails(mixer, details, flags);
}
