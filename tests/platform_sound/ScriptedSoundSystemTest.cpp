#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/sound/MMSystem.h"
#include "tests/platform_sound/scripted/ScriptedSoundSystem.h"

namespace {

// The callback registered with the window captures this, so a TestWindow must stay where it was
// built. Seen is declared before Handle so that the vector exists before the callback that fills
// it is registered.
struct TestWindow {
  std::vector<TMessage> Seen;
  HWND Handle = MessageQueue::RegisterWindow([this](const TMessage& m) { Seen.push_back(m); });
  ~TestWindow() { MessageQueue::UnregisterWindow(Handle); }
  // Messages wait in the queue until they are dispatched, so a test has to call this after a
  // delivery or reset and before it looks at Seen.
  void Drain() {
    while (MessageQueue::DispatchOne()) {
    }
  }
  // An MM_WIM_DATA message carries the address of its header in LParam. With too few messages,
  // at() throws instead of reading past the end.
  const WAVEHDR* HeaderOf(std::size_t i) const {
    return reinterpret_cast<const WAVEHDR*>(Seen.at(i).LParam);
  }
};

// A card made active for the test, with a recorder's worth of headers.
class ScriptedCard : public ::testing::Test {
 protected:
  static constexpr DWORD Length = 8;  // two stereo 16-bit frames
  // Does not own the card: ownership passes to SetActiveSoundSystem in SetUp, and the pointer must
  // not be used once TearDown has replaced the active system.
  ScriptedSoundSystem* Card = nullptr;
  TestWindow Window;
  HWAVEIN Handle = 0;
  std::array<std::array<char, Length>, 4> Data{};
  // Each header points into the Data entry of the same index, so a test can read what was recorded
  // straight from Data. The headers start out unprepared.
  std::array<WAVEHDR, 4> Headers{};

  void SetUp() override {
    auto card = std::make_unique<ScriptedSoundSystem>();
    Card = card.get();
    SetActiveSoundSystem(std::move(card));
    for (std::size_t i = 0; i < Headers.size(); ++i) {
      Headers[i].lpData = Data[i].data();
      Headers[i].dwBufferLength = Length;
    }
  }
  void TearDown() override {
    // Pending messages are dispatched while this window is still registered and the headers they
    // point to still exist, so none is left in the shared queue for the next test.
    Window.Drain();
    SetActiveSoundSystem(nullptr);
  }

  // A frame is 2 * 16 / 8 = 4 bytes and a second is 44100 * 4 = 176400 bytes. waveInOpen refuses a
  // format whose two derived fields do not agree with the others.
  static WAVEFORMATEX Stereo16() { return {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0}; }

  // Opens the device and queues the first count headers in index order, without starting it. Each
  // header must be prepared before it is added, or waveInAddBuffer answers WAVERR_UNPREPARED.
  void OpenAndQueue(std::size_t count) {
    const WAVEFORMATEX format = Stereo16();
    ASSERT_EQ(waveInOpen(&Handle, WAVE_MAPPER, &format, Window.Handle, 0, CALLBACK_WINDOW),
              MMSYSERR_NOERROR);
    for (std::size_t i = 0; i < count; ++i) {
      ASSERT_EQ(waveInPrepareHeader(Handle, &Headers[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
      ASSERT_EQ(waveInAddBuffer(Handle, &Headers[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
  }
};

TEST_F(ScriptedCard, FilledBuffersArriveInQueueOrderWithTheSamplesFed) {
  OpenAndQueue(3);
  EXPECT_FALSE(Card->DeliverNext()) << "nothing records before waveInStart";
  ASSERT_EQ(waveInStart(Handle), MMSYSERR_NOERROR);

  // A buffer of 8 bytes takes four samples. The first gets 1, -1, 0x1234 and -32768, the second
  // gets 7 and 8 followed by two zeros, and the third is filled after the feed has run out, yet
  // still counts as full.
  const std::vector<std::int16_t> samples{1, -1, 0x1234, -32768, 7, 8};
  Card->FeedSamples(samples);
  EXPECT_EQ(Card->Deliver(5), 3u) << "only queued buffers can be delivered";
  Window.Drain();

  ASSERT_EQ(Window.Seen.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Window.Seen[i].Msg, MM_WIM_DATA);
    EXPECT_EQ(Window.Seen[i].WParam, Handle);
    EXPECT_EQ(Window.HeaderOf(i), &Headers[i]) << "delivered in the order queued";
    EXPECT_EQ(Headers[i].dwBytesRecorded, Length);
    // Masking with both flags checks two things at once: the done flag is set and the in-queue
    // flag has been cleared.
    EXPECT_EQ(Headers[i].dwFlags & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE);
  }
  std::array<std::int16_t, 4> first{};
  std::memcpy(first.data(), Data[0].data(), Length);
  EXPECT_EQ(first, (std::array<std::int16_t, 4>{1, -1, 0x1234, -32768}));
  std::array<std::int16_t, 4> second{};
  std::memcpy(second.data(), Data[1].data(), Length);
  EXPECT_EQ(second, (std::array<std::int16_t, 4>{7, 8, 0, 0})) << "silence once the feed runs out";
  EXPECT_EQ(Card->QueuedBuffers(), 0u);

  // A buffer handed back goes to the end of the queue.
  ASSERT_EQ(waveInAddBuffer(Handle, &Headers[3], sizeof(WAVEHDR)), WAVERR_UNPREPARED);
  ASSERT_EQ(waveInPrepareHeader(Handle, &Headers[3], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  ASSERT_EQ(waveInAddBuffer(Handle, &Headers[3], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  // Header 0 is still prepared from its first round, so it can be queued again directly. Queueing
  // it clears the recorded count and the done flag left by the earlier delivery.
  ASSERT_EQ(waveInAddBuffer(Handle, &Headers[0], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  EXPECT_EQ(Headers[0].dwBytesRecorded, 0u);
  EXPECT_EQ(Headers[0].dwFlags & (WHDR_DONE | WHDR_INQUEUE), WHDR_INQUEUE);
  EXPECT_FALSE(Card->RunIdle()) << "only the test delivers unless told otherwise";
  Card->DeliverWhenIdle = true;
  EXPECT_TRUE(Card->RunIdle());
  // Two buffers were queued and RunIdle has just delivered one, so only one of the two asked for
  // is left. With the three from before, the window then holds five messages.
  EXPECT_EQ(Card->Deliver(2), 1u);
  Window.Drain();
  ASSERT_EQ(Window.Seen.size(), 5u);
  EXPECT_EQ(Window.HeaderOf(3), &Headers[3]);
  EXPECT_EQ(Window.HeaderOf(4), &Headers[0]);
}

TEST_F(ScriptedCard, ResetReturnsEveryQueuedBufferInOrderTheFirstPartlyFilled) {
  OpenAndQueue(3);
  ASSERT_EQ(waveInStart(Handle), MMSYSERR_NOERROR);
  // Record counts bytes. After 6 of the 8 only 2 more fit, and the rest of the second request does
  // not spill into the next buffer.
  EXPECT_EQ(Card->Record(6), 6u);
  EXPECT_EQ(Card->Record(6), 2u) << "recording stops at the end of the buffer";
  ASSERT_TRUE(Card->DeliverNext());
  EXPECT_EQ(Card->Record(2), 2u);

  EXPECT_EQ(waveInClose(Handle), WAVERR_STILLPLAYING) << "buffers are still queued";
  // Reset is what makes closing possible: it stops the device and hands back every queued buffer,
  // which empties the queue that made waveInClose answer WAVERR_STILLPLAYING.
  ASSERT_EQ(waveInReset(Handle), MMSYSERR_NOERROR);
  EXPECT_FALSE(Card->Started());
  EXPECT_EQ(Card->QueuedBuffers(), 0u);
  Window.Drain();

  ASSERT_EQ(Window.Seen.size(), 3u);
  // The first buffer was filled and delivered, the second held 2 bytes when the reset came, and
  // the third was never reached.
  const std::array<DWORD, 3> recorded{Length, 2, 0};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Window.HeaderOf(i), &Headers[i]);
    EXPECT_EQ(Window.Seen[i].Msg, MM_WIM_DATA);
    EXPECT_EQ(Headers[i].dwBytesRecorded, recorded[i]) << i;
    EXPECT_EQ(Headers[i].dwFlags & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE) << i;
  }
  EXPECT_FALSE(Card->DeliverNext()) << "a reset device records nothing more";
  // Runs over all four headers although only three were prepared, so the last one covers the case
  // of a header that was never prepared.
  for (auto& header : Headers) {
    EXPECT_EQ(waveInUnprepareHeader(Handle, &header, sizeof(WAVEHDR)), MMSYSERR_NOERROR)
        << "never-prepared headers are unprepared without complaint";
  }
  EXPECT_EQ(waveInClose(Handle), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInStart(Handle), MMSYSERR_INVALHANDLE) << "a closed handle is gone for good";
}

TEST_F(ScriptedCard, RefusesWhatADriverRefuses) {
  OpenAndQueue(1);
  WAVEHDR& queued = Headers[0];
  WAVEHDR& unprepared = Headers[1];
  WAVEHDR noData;
  // The length is valid, so what this header lacks is the data pointer.
  noData.dwBufferLength = Length;
  struct Case {
    const char* What;
    MMRESULT Got;
    MMRESULT Expected;
  };
  // A value the open did not return, so it matches no open device.
  const HWAVEIN stale = Handle + 1;
  // The calls run here, from top to bottom, while the table is being built, and the loop below
  // only compares results. Header 0 stays queued throughout, which the rows on double queueing and
  // on unpreparing depend on.
  const Case cases[] = {
      {"queue an unprepared header", waveInAddBuffer(Handle, &unprepared, sizeof(WAVEHDR)),
       WAVERR_UNPREPARED},
      {"queue a header twice", waveInAddBuffer(Handle, &queued, sizeof(WAVEHDR)),
       WAVERR_STILLPLAYING},
      {"unprepare a queued header", waveInUnprepareHeader(Handle, &queued, sizeof(WAVEHDR)),
       WAVERR_STILLPLAYING},
      {"prepare with a wrong size", waveInPrepareHeader(Handle, &unprepared, 32 + 1),
       MMSYSERR_INVALPARAM},
      {"prepare a header without data", waveInPrepareHeader(Handle, &noData, sizeof(WAVEHDR)),
       MMSYSERR_INVALPARAM},
      {"prepare on a wrong handle", waveInPrepareHeader(stale, &unprepared, sizeof(WAVEHDR)),
       MMSYSERR_INVALHANDLE},
      {"start a wrong handle", waveInStart(0), MMSYSERR_INVALHANDLE},
      {"reset a wrong handle", waveInReset(stale), MMSYSERR_INVALHANDLE},
  };
  for (const auto& c : cases) EXPECT_EQ(c.Got, c.Expected) << c.What;

  // Starts above zero to show that a refused open sets the handle to 0. The device is already
  // open, and a second open is refused with MMSYSERR_ALLOCATED.
  HWAVEIN second = 99;
  const WAVEFORMATEX format = Stereo16();
  EXPECT_EQ(waveInOpen(&second, WAVE_MAPPER, &format, Window.Handle, 0, CALLBACK_WINDOW),
            MMSYSERR_ALLOCATED);
  EXPECT_EQ(second, 0u);
  EXPECT_EQ(Card->QueuedBuffers(), 1u) << "refused calls change nothing";
}

TEST_F(ScriptedCard, OpenChecksDeviceFormatAndCallback) {
  struct Case {
    const char* What;
    WAVEFORMATEX Format;
    UINT Device;
    DWORD Flags;
    MMRESULT Expected;
  };
  // In the mono row 1 * 16 / 8 = 2 and 20000 * 2 = 40000, so it is accepted. The row with
  // alignment 2 has a byte rate that fits that alignment, 44100 * 2 = 88200, but two 16-bit
  // channels need 4. The next row has the right alignment with a byte rate still at half of
  // 176400.
  const Case cases[] = {
      {"stereo 16-bit",
       {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0},
       WAVE_MAPPER,
       CALLBACK_WINDOW,
       MMSYSERR_NOERROR},
      {"the default mono format",
       {WAVE_FORMAT_PCM, 1, 20000, 40000, 2, 16, 0},
       0,
       CALLBACK_WINDOW,
       MMSYSERR_NOERROR},
      {"block alignment not updated",
       {WAVE_FORMAT_PCM, 2, 44100, 88200, 2, 16, 0},
       WAVE_MAPPER,
       CALLBACK_WINDOW,
       WAVERR_BADFORMAT},
      {"byte rate not updated",
       {WAVE_FORMAT_PCM, 2, 44100, 88200, 4, 16, 0},
       WAVE_MAPPER,
       CALLBACK_WINDOW,
       WAVERR_BADFORMAT},
      {"not PCM", {3, 2, 44100, 352800, 8, 32, 0}, WAVE_MAPPER, CALLBACK_WINDOW, WAVERR_BADFORMAT},
      {"a device that is not there",
       {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0},
       1,
       CALLBACK_WINDOW,
       MMSYSERR_BADDEVICEID},
      {"a callback kind not supported",
       {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0},
       WAVE_MAPPER,
       0x00030000u,
       MMSYSERR_INVALFLAG},
  };
  for (const auto& c : cases) {
    HWAVEIN handle = 99;
    EXPECT_EQ(waveInOpen(&handle, c.Device, &c.Format, Window.Handle, 0, c.Flags), c.Expected)
        << c.What;
    // Checks both directions: a successful open gives a handle other than zero, and a refused one
    // replaces the 99 with 0.
    EXPECT_EQ(handle != 0, c.Expected == MMSYSERR_NOERROR) << c.What;
    // The device can be open only once at a time, so without this close a later row would get
    // MMSYSERR_ALLOCATED instead of its own result.
    if (handle != 0) {
      EXPECT_EQ(waveInClose(handle), MMSYSERR_NOERROR);
    }
  }

  // With no input device left, WAVE_MAPPER has nothing to choose from and the open fails like one
  // on a bad device number.
  Card->WaveInDevices = 0;
  EXPECT_EQ(waveInGetNumDevs(), 0u);
  HWAVEIN handle = 99;
  const WAVEFORMATEX format = Stereo16();
  EXPECT_EQ(waveInOpen(&handle, WAVE_MAPPER, &format, Window.Handle, 0, CALLBACK_WINDOW),
            MMSYSERR_BADDEVICEID);
  EXPECT_EQ(handle, 0u);
}

TEST_F(ScriptedCard, EveryCallIsRecordedInOrderWithItsArguments) {
  OpenAndQueue(1);
  ASSERT_EQ(waveInStart(Handle), MMSYSERR_NOERROR);
  EXPECT_EQ(Card->CallNames(), (std::vector<std::string>{"waveInOpen", "waveInPrepareHeader",
                                                         "waveInAddBuffer", "waveInStart"}));
  // The log keeps the plain arguments apart from the contents of the structures they point to. For
  // waveInOpen, Arguments has its six parameters and Contents the seven fields of the format.
  const ScriptedCall& open = Card->Calls()[0];
  ASSERT_EQ(open.Arguments.size(), 6u);
  EXPECT_EQ(open.Arguments[1], WAVE_MAPPER);
  EXPECT_EQ(open.Arguments[3], Window.Handle);
  EXPECT_EQ(open.Arguments[4], 0u);
  EXPECT_EQ(open.Arguments[5], CALLBACK_WINDOW);
  EXPECT_EQ(open.Contents,
            (std::vector<std::uint64_t>{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0}));

  const ScriptedCall& add = Card->Calls()[2];
  EXPECT_EQ(add.Arguments,
            (std::vector<std::uint64_t>{Handle, reinterpret_cast<std::uintptr_t>(&Headers[0]),
                                        sizeof(WAVEHDR)}));
  // Contents follows the field order of WAVEHDR: 0 is the data pointer, 1 the buffer length and 4
  // the flags. The flags are noted before the call changes them, so WHDR_INQUEUE is not among
  // them.
  ASSERT_EQ(add.Contents.size(), 8u);
  EXPECT_EQ(add.Contents[0], reinterpret_cast<std::uintptr_t>(Data[0].data()));
  EXPECT_EQ(add.Contents[1], Length);
  EXPECT_EQ(add.Contents[4], WHDR_PREPARED) << "the flags as the caller passed them";

  // Empties the log, so the single waveOutSetVolume below is counted alone and the earlier
  // waveInStart is no longer found. The entries called open and add are not used after this point.
  Card->ClearCalls();
  waveOutSetVolume(0, 0x12345678u);
  ASSERT_EQ(Card->CallsNamed("waveOutSetVolume").size(), 1u);
  EXPECT_EQ(Card->CallsNamed("waveOutSetVolume")[0].Arguments,
            (std::vector<std::uint64_t>{0, 0x12345678u}));
  EXPECT_TRUE(Card->CallsNamed("waveInStart").empty());
}

TEST_F(ScriptedCard, ChosenCallsFailWithTheChosenCodeAndChangeNothing) {
  const WAVEFORMATEX format = Stereo16();
  ASSERT_EQ(waveInOpen(&Handle, WAVE_MAPPER, &format, Window.Handle, 0, CALLBACK_WINDOW),
            MMSYSERR_NOERROR);
  // FailCall picks one call by its number, counted from 1, so only the third prepare fails.
  // FailNext takes a count instead and fails the next two calls in a row.
  Card->FailCall("waveInPrepareHeader", 3, MMSYSERR_NOMEM);
  Card->FailNext("waveInAddBuffer", MMSYSERR_INVALHANDLE, 2);
  std::vector<MMRESULT> prepared;
  for (auto& header : Headers) {
    prepared.push_back(waveInPrepareHeader(Handle, &header, sizeof(WAVEHDR)));
  }
  EXPECT_EQ(prepared, (std::vector<MMRESULT>{0, 0, MMSYSERR_NOMEM, 0}));
  EXPECT_EQ(Headers[2].dwFlags & WHDR_PREPARED, 0u);

  std::vector<MMRESULT> added;
  // The same header is added three times. The third call succeeds only because the two failed ones
  // did not queue it; otherwise it would get WAVERR_STILLPLAYING.
  for (std::size_t i : {0, 0, 0})
    added.push_back(waveInAddBuffer(Handle, &Headers[i], sizeof(WAVEHDR)));
  EXPECT_EQ(added, (std::vector<MMRESULT>{MMSYSERR_INVALHANDLE, MMSYSERR_INVALHANDLE, 0}));
  EXPECT_EQ(Card->QueuedBuffers(), 1u);
  EXPECT_EQ(Card->CallsNamed("waveInAddBuffer")[0].Result, MMSYSERR_INVALHANDLE)
      << "failed calls are recorded with their result";

  Card->FailNext("waveInOpen", MMSYSERR_ALLOCATED);
  HWAVEIN other = 5;
  EXPECT_EQ(waveInOpen(&other, WAVE_MAPPER, &format, Window.Handle, 0, CALLBACK_WINDOW),
            MMSYSERR_ALLOCATED);
  EXPECT_EQ(other, 0u);

  // PlaySoundA reports success as nonzero and failure as 0, so the chosen code shows up as 0 and
  // not as itself.
  Card->FailNext("PlaySoundA", MMSYSERR_ERROR);
  EXPECT_EQ(PlaySoundA("x", 0, SND_MEMORY | SND_ASYNC), 0);
  EXPECT_FALSE(Card->SoundPlaying());

  // Mistakes in a script are reported at once instead of being ignored: a misspelled function
  // name, a function that returns a count and has no error code to give, and a call number below
  // 1.
  EXPECT_THROW(Card->FailNext("waveInAddBuffers", 5), std::invalid_argument);
  EXPECT_THROW(Card->FailNext("waveInGetNumDevs", 5), std::invalid_argument);
  EXPECT_THROW(Card->FailCall("waveInStart", 0, 5), std::invalid_argument);
}

TEST_F(ScriptedCard, OutputVolumeCapsAndTheSoundPlayer) {
  WAVEOUTCAPSA caps;
  ASSERT_EQ(waveOutGetDevCapsA(0, &caps, sizeof caps), MMSYSERR_NOERROR);
  EXPECT_EQ(caps.dwSupport & WAVECAPS_LRVOLUME, WAVECAPS_LRVOLUME);
  // The left channel is in the low word and the right in the high word. With separate channels,
  // full silence on the right has to survive the round trip.
  ASSERT_EQ(waveOutSetVolume(0, 0x0000A3D6u), MMSYSERR_NOERROR);
  DWORD volume = 0;
  ASSERT_EQ(waveOutGetVolume(0, &volume), MMSYSERR_NOERROR);
  EXPECT_EQ(volume, 0x0000A3D6u);

  Card->OutputLeftRight = false;
  ASSERT_EQ(waveOutGetDevCapsA(0, &caps, sizeof caps), MMSYSERR_NOERROR);
  EXPECT_EQ(caps.dwSupport & WAVECAPS_LRVOLUME, 0u);
  // Without separate channels the high word, 0x7FFF, is dropped and only 0x1234 is read back.
  ASSERT_EQ(waveOutSetVolume(0, 0x7FFF1234u), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutGetVolume(0, &volume), MMSYSERR_NOERROR);
  EXPECT_EQ(volume, 0x1234u) << "one volume, in the low word";
  EXPECT_EQ(waveOutGetDevCapsA(0, &caps, 52 + 100), MMSYSERR_INVALPARAM);
  EXPECT_EQ(waveOutGetVolume(1, &volume), MMSYSERR_BADDEVICEID);

  const char image[] = "RIFF";
  EXPECT_EQ(PlaySoundA(image, 0, SND_MEMORY | SND_ASYNC | SND_LOOP), 1);
  EXPECT_TRUE(Card->SoundLooping());
  // A null sound stops the one that is playing and still counts as a success.
  EXPECT_EQ(PlaySoundA(nullptr, 0, 0), 1);
  EXPECT_FALSE(Card->SoundPlaying());
  EXPECT_EQ(PlaySoundA(image, 0, SND_MEMORY), 1);
  EXPECT_FALSE(Card->SoundPlaying()) << "a synchronous sound has ended when the call returns";
  // All three PlaySoundA calls are in the log, including the one that only stopped the sound.
  const auto plays = Card->CallsNamed("PlaySoundA");
  ASSERT_EQ(plays.size(), 3u);
  EXPECT_EQ(plays[0].Arguments, (std::vector<std::uint64_t>{reinterpret_cast<std::uintptr_t>(image),
                                                            0, SND_MEMORY | SND_ASYNC | SND_LOOP}));
  EXPECT_EQ(plays[1].Arguments, (std::vector<std::uint64_t>{0, 0, 0}));
}

// --- Mixer

class ScriptedMixer : public ScriptedCard {
 protected:
  // The structure is cleared before each search, so after a failed lookup it holds nothing from
  // the line found before it.
  static MMRESULT FindLine(DWORD type, MIXERLINEA& line) {
    line = MIXERLINEA{};
    line.cbStruct = sizeof line;
    line.dwComponentType = type;
    return mixerGetLineInfoA(0, &line, MIXER_OBJECTF_MIXER | MIXER_GETLINEINFOF_COMPONENTTYPE);
  }
  // Asks for exactly one record of the given type, written straight into control. cbmxctrl gives
  // the size of one record.
  static MMRESULT FindControl(DWORD lineId, DWORD type, MIXERCONTROLA& control) {
    MIXERLINECONTROLSA controls;
    controls.cbStruct = sizeof controls;
    controls.dwLineID = lineId;
    controls.dwControlType = type;
    controls.cControls = 1;
    controls.cbmxctrl = sizeof control;
    controls.pamxctrl = &control;
    return mixerGetLineControlsA(0, &controls,
                                 MIXER_OBJECTF_MIXER | MIXER_GETLINECONTROLSF_ONEBYTYPE);
  }
  // cbDetails is the size of one value, not of the whole array; the number of values is in
  // channels. Only the pointer is stored, so the values must live until the call has been made.
  static MIXERCONTROLDETAILS Details(DWORD controlId, DWORD channels, DWORD* values) {
    MIXERCONTROLDETAILS details;
    details.cbStruct = sizeof details;
    details.dwControlID = controlId;
    details.cChannels = channels;
    details.cbDetails = sizeof(DWORD);
    details.paDetails = values;
    return details;
  }
};

TEST_F(ScriptedMixer, LineByTypeIsTheFirstOfThatType) {
  const DWORD speakers = Card->AddLine({MIXERLINE_COMPONENTTYPE_DST_SPEAKERS});
  // The two source lines differ in channel count, so cChannels being 1 confirms that the first one
  // was found.
  const DWORD firstLine = Card->AddLine({MIXERLINE_COMPONENTTYPE_SRC_LINE, 1});
  Card->AddLine({MIXERLINE_COMPONENTTYPE_SRC_LINE, 2});
  MIXERLINEA line;
  ASSERT_EQ(FindLine(MIXERLINE_COMPONENTTYPE_SRC_LINE, line), MMSYSERR_NOERROR);
  EXPECT_EQ(line.dwLineID, firstLine);
  EXPECT_EQ(line.cChannels, 1u);
  ASSERT_EQ(FindLine(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, line), MMSYSERR_NOERROR);
  EXPECT_EQ(line.dwLineID, speakers);
  EXPECT_EQ(FindLine(MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, line), MIXERR_INVALLINE);

  line = MIXERLINEA{};
  line.dwComponentType = MIXERLINE_COMPONENTTYPE_SRC_LINE;
  EXPECT_EQ(mixerGetLineInfoA(0, &line, MIXER_GETLINEINFOF_COMPONENTTYPE), MMSYSERR_INVALPARAM)
      << "cbStruct unset";
  line.cbStruct = sizeof line;
  EXPECT_EQ(mixerGetLineInfoA(1, &line, MIXER_GETLINEINFOF_COMPONENTTYPE), MMSYSERR_BADDEVICEID);
  // The lines are still there, but with no mixer device even a type that was found a moment ago is
  // answered with MMSYSERR_BADDEVICEID.
  Card->MixerDevices = 0;
  EXPECT_EQ(mixerGetNumDevs(), 0u);
  EXPECT_EQ(FindLine(MIXERLINE_COMPONENTTYPE_SRC_LINE, line), MMSYSERR_BADDEVICEID);
}

TEST_F(ScriptedMixer, ControlsByTypeGiveAnIdOnlyWhereTheLineHasThem) {
  // The last two values say whether the line has a mute and whether it has a volume, so each line
  // here lacks what the other has.
  const DWORD muteOnly = Card->AddLine({MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, 1, true, false});
  const DWORD volumeOnly = Card->AddLine({MIXERLINE_COMPONENTTYPE_SRC_LINE, 2, false, true});
  MIXERCONTROLA control;
  ASSERT_EQ(FindControl(muteOnly, MIXERCONTROL_CONTROLTYPE_MUTE, control), MMSYSERR_NOERROR);
  EXPECT_EQ(control.dwControlID, Card->Line(muteOnly).MuteControlID);
  EXPECT_EQ(control.dwControlType, MIXERCONTROL_CONTROLTYPE_MUTE);
  EXPECT_EQ(FindControl(muteOnly, MIXERCONTROL_CONTROLTYPE_VOLUME, control), MIXERR_INVALCONTROL);
  ASSERT_EQ(FindControl(volumeOnly, MIXERCONTROL_CONTROLTYPE_VOLUME, control), MMSYSERR_NOERROR);
  EXPECT_EQ(control.dwControlID, Card->Line(volumeOnly).VolumeControlID);
  EXPECT_EQ(control.dwMaximum, 65535u);
  EXPECT_EQ(FindControl(volumeOnly, MIXERCONTROL_CONTROLTYPE_MUTE, control), MIXERR_INVALCONTROL);
  EXPECT_EQ(FindControl(MIXERLINE_COMPONENTTYPE_SRC_LINE, MIXERCONTROL_CONTROLTYPE_VOLUME, control),
            MIXERR_INVALLINE)
      << "a component type is not a line ID";
}

TEST_F(ScriptedMixer, TwoChannelsOnlyOnAStereoLineAndOneChannelSetsTheWholeLine) {
  const DWORD mono = Card->AddLine({MIXERLINE_COMPONENTTYPE_SRC_LINE, 1});
  const DWORD stereo = Card->AddLine({MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, 2});
  const DWORD monoVolume = Card->Line(mono).VolumeControlID;
  const DWORD stereoVolume = Card->Line(stereo).VolumeControlID;

  DWORD pair[2] = {65535, 0};
  // A line with one channel refuses two values for both writing and reading.
  auto details = Details(monoVolume, 2, pair);
  EXPECT_EQ(mixerSetControlDetails(0, &details, MIXER_SETCONTROLDETAILSF_VALUE),
            MMSYSERR_INVALPARAM);
  EXPECT_EQ(mixerGetControlDetailsA(0, &details, MIXER_GETCONTROLDETAILSF_VALUE),
            MMSYSERR_INVALPARAM);
  details = Details(monoVolume, 1, pair);
  ASSERT_EQ(mixerSetControlDetails(0, &details, MIXER_SETCONTROLDETAILSF_VALUE), MMSYSERR_NOERROR);
  // With one value given, only pair[0] is used and it is stored for both channels, even though the
  // line is mono.
  EXPECT_EQ(Card->Line(mono).Volume, (std::array<DWORD, 2>{65535, 65535}));

  details = Details(stereoVolume, 2, pair);
  ASSERT_EQ(mixerSetControlDetails(0, &details, MIXER_SETCONTROLDETAILSF_VALUE), MMSYSERR_NOERROR);
  EXPECT_EQ(Card->Line(stereo).Volume, (std::array<DWORD, 2>{65535, 0}));
  // The sevens match neither stored value, so reading back 65535 and 0 shows that both entries
  // were written.
  DWORD read[2] = {7, 7};
  details = Details(stereoVolume, 2, read);
  ASSERT_EQ(mixerGetControlDetailsA(0, &details, MIXER_GETCONTROLDETAILSF_VALUE), MMSYSERR_NOERROR);
  EXPECT_EQ(read[0], 65535u);
  EXPECT_EQ(read[1], 0u);
  DWORD one = 1000;
  details = Details(stereoVolume, 1, &one);
  ASSERT_EQ(mixerSetControlDetails(0, &details, MIXER_SETCONTROLDETAILSF_VALUE), MMSYSERR_NOERROR);
  EXPECT_EQ(Card->Line(stereo).Volume, (std::array<DWORD, 2>{1000, 1000}));

  // 65536 is one above the maximum. The whole call is refused, so the valid 0 for the other
  // channel is not stored either and both stay at 1000.
  DWORD tooLoud[2] = {65536, 0};
  details = Details(stereoVolume, 2, tooLoud);
  EXPECT_EQ(mixerSetControlDetails(0, &details, MIXER_SETCONTROLDETAILSF_VALUE), MIXERR_INVALVALUE);
  EXPECT_EQ(Card->Line(stereo).Volume, (std::array<DWORD, 2>{1000, 1000}));
  details = Details(mono, 1, &one);
  EXPECT_EQ(mixerSetControlDetails(0, &details, 0), MIXERR_INVALCONTROL)
      << "a line ID is not a control ID";
}

TEST_F(ScriptedMixer, MuteHoldsOneValueForTheWholeLine) {
  const DWORD line = Card->AddLine({MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, 2});
  const DWORD mute = Card->Line(line).MuteControlID;
  // The value is kept as given and not reduced to 1, so the line must hold all the bits that were
  // set.
  DWORD value = 0xFFFFFFFFu;
  auto details = Details(mute, 1, &value);
  ASSERT_EQ(mixerSetControlDetails(0, &details, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(Card->Line(line).Mute, 0xFFFFFFFFu);
  // The line is stereo, but its mute has a single value, so asking for two is refused.
  DWORD pair[2] = {0, 0};
  details = Details(mute, 2, pair);
  EXPECT_EQ(mixerGetControlDetailsA(0, &details, 0), MMSYSERR_INVALPARAM);
  // Line gives access to the stored settings themselves, so a test can change one without a mixer
  // call and the next read must report it.
  Card->Line(line).Mute = 0;
  value = 5;
  details = Details(mute, 1, &value);
  ASSERT_EQ(mixerGetControlDetailsA(0, &details, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(value, 0u);
  // An unknown line ID throws instead of creating a line, and a line cannot have more than two
  // channels, the number of values Volume holds.
  EXPECT_THROW(Card->Line(line + 100), std::out_of_range);
  EXPECT_THROW(Card->AddLine({MIXERLINE_COMPONENTTYPE_SRC_LINE, 3}), std::invalid_argument);
}

}  // namespace
