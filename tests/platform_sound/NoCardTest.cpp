/*
 * Checks the waveIn, waveOut, mixer and PlaySoundA functions when there is no sound card, by
 * making a TNoCard the active card and calling them as a program would. Besides the refusals, it
 * checks what is left in the caller's handle and volume. A second test covers the error texts,
 * including the cut to a small buffer.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/sound/CardSystem.h"
#include "platform/sound/MMSystem.h"
#include "platform/sound/NoCard.h"

namespace {

TEST(NoSoundCard, CountsAreZeroAndEveryRequestIsRefused) {
  SetActiveCard(std::make_unique<TNoCard>());
  EXPECT_EQ(waveInGetNumDevs(), 0u);
  EXPECT_EQ(waveOutGetNumDevs(), 0u);
  EXPECT_EQ(mixerGetNumDevs(), 0u);

  // Starts at a value other than zero, so the check for 0 proves that a refused open clears the
  // handle.
  HWAVEIN handle = 77;
  // The format agrees with itself, 2 * 16 / 8 = 4 bytes a frame and 44100 * 4 = 176400 bytes a
  // second, so it gives no reason for the refusal.
  WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
  EXPECT_NE(waveInOpen(&handle, WAVE_MAPPER, &format, 1, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
  EXPECT_EQ(handle, 0u);
  WAVEHDR header;
  EXPECT_EQ(waveInPrepareHeader(handle, &header, sizeof header), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(waveInStart(handle), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(waveInAddBuffer(handle, &header, sizeof header), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(waveInReset(handle), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(waveInClose(handle), MMSYSERR_INVALHANDLE);

  DWORD volume = 123;
  EXPECT_NE(waveOutGetVolume(0, &volume), MMSYSERR_NOERROR);
  EXPECT_EQ(volume, 123u) << "a refused read leaves the caller's word alone";
  EXPECT_NE(waveOutSetVolume(0, 0xFFFFFFFF), MMSYSERR_NOERROR);
  EXPECT_EQ(PlaySoundA(nullptr, 0, 0), 0);

  MIXERLINEA line;
  line.cbStruct = sizeof line;
  line.dwComponentType = MIXERLINE_COMPONENTTYPE_SRC_LINE;
  EXPECT_NE(mixerGetLineInfoA(0, &line, MIXER_OBJECTF_MIXER | MIXER_GETLINEINFOF_COMPONENTTYPE),
            MMSYSERR_NOERROR);
}

TEST(WaveInErrorText, EveryCodeTheProgramMeetsHasReadableText) {
  for (MMRESULT code :
       {MMSYSERR_ERROR, MMSYSERR_BADDEVICEID, MMSYSERR_ALLOCATED, MMSYSERR_INVALHANDLE,
        MMSYSERR_NODRIVER, MMSYSERR_NOMEM, MMSYSERR_INVALPARAM, WAVERR_BADFORMAT,
        WAVERR_STILLPLAYING, WAVERR_UNPREPARED}) {
    char text[256] = {};
    EXPECT_EQ(waveInGetErrorTextA(code, text, 255), MMSYSERR_NOERROR) << code;
    EXPECT_GT(std::string(text).size(), 5u) << code;
  }
  // Four bytes hold three characters and the terminating zero.
  char tiny[4];
  waveInGetErrorTextA(MMSYSERR_NOMEM, tiny, sizeof tiny);
  EXPECT_EQ(std::string(tiny).size(), 3u) << "the text is cut to the size given";
}

}  // namespace
