/*
 * Runs TAlsaCapture on a device that reads a file of known bytes, and checks the messages it posts
 * to a recording window. TCaptureRig opens the device and prepares the buffers; a test then
 * starts, queues, waits or resets, and finds each returned header in a message's LParam. Since the
 * recorded byte at an offset is known, comparing a buffer with its place in the stream shows lost,
 * repeated or reordered sound. Buffers must be back from the device before it is closed, so Reset
 * comes before Close.
 */
#include <gtest/gtest.h>

#include <memory>

#include "AlsaTestSupport.h"
#include "platform/sound/alsa/AlsaCapture.h"

namespace {

using alsatest::TAlsaConfig;
using alsatest::TBuffer;

// Neither queues nor starts, so that each test picks the order of AddAll and Start itself.
struct TCaptureRig {
  explicit TCaptureRig(std::size_t bytes, int count = 3) : Capture("brindavel_in") {
    // The first call writes the ALSA configuration and points ALSA_CONFIG_PATH at it, which must
    // happen before Open looks the device name up.
    TAlsaConfig::Get();
    const WAVEFORMATEX format = alsatest::CaptureFormat();
    EXPECT_EQ(Capture.Open(&Handle, WAVE_MAPPER, &format, Window.Handle, CALLBACK_WINDOW), 0u);
    for (int i = 0; i < count; ++i) {
      Buffers.push_back(std::make_unique<TBuffer>(bytes));
      EXPECT_EQ(Capture.Prepare(Handle, &Buffers.back()->Header, sizeof(WAVEHDR)), 0u);
    }
  }
  // Reset comes first because Close refuses while buffers are queued. The results are ignored,
  // since a test may already have closed the handle.
  ~TCaptureRig() {
    Capture.Reset(Handle);
    Capture.Close(Handle);
  }
  void AddAll() {
    for (auto& b : Buffers) EXPECT_EQ(Capture.AddBuffer(Handle, &b->Header, sizeof(WAVEHDR)), 0u);
  }
  // The message carries the header's address. at() throws when too few messages came, where []
  // would read past the end.
  WAVEHDR* Delivered(std::size_t i) const {
    return reinterpret_cast<WAVEHDR*>(Window.Messages.at(i).LParam);
  }
  // The header's recorded bytes are what the device records from offset on.
  static void ExpectRecorded(const WAVEHDR& header, std::size_t offset) {
    for (DWORD i = 0; i < header.dwBytesRecorded; ++i) {
      // At offset 4000 the word is 2000, or 0x07D0, so the bytes expected are D0 and then 07. A
      // mismatch leaves this helper only; the calling test goes on.
      ASSERT_EQ(header.lpData[i], TAlsaConfig::RecordedByte(offset + i)) << "byte " << i;
    }
  }

  // Declared first and so destroyed last, after Capture, which posts to it.
  alsatest::TRecordingWindow Window;
  std::vector<std::unique_ptr<TBuffer>> Buffers;  // outlive the device, as the program's do
  soundtest::TWaveInRig<TAlsaCapture> Capture;
  HWAVEIN Handle = 0;
};

TEST(AlsaCapture, DeliversQueuedBuffersInQueueOrderWithTheRecordedBytes) {
  TCaptureRig rig(4002);  // not whole frames: the last two bytes stay unused
  ASSERT_NE(rig.Handle, 0u);
  // Started with an empty queue: the first buffer must still begin at byte 0, so nothing may be
  // lost before it is queued.
  ASSERT_EQ(rig.Capture.Start(rig.Handle), 0u);
  rig.AddAll();
  ASSERT_TRUE(rig.Window.WaitFor(3));
  std::size_t offset = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    const TMessage& m = rig.Window.Messages[i];
    EXPECT_EQ(m.Msg, MM_WIM_DATA);
    EXPECT_EQ(m.WParam, rig.Handle);
    const WAVEHDR* header = rig.Delivered(i);
    ASSERT_EQ(header, &rig.Buffers[i]->Header) << "in the order queued";
    // A frame is 4 bytes, so 4002 bytes hold 1000 whole frames and 2 bytes over.
    EXPECT_EQ(header->dwBytesRecorded, 4000u);
    EXPECT_TRUE(header->dwFlags & WHDR_DONE);
    EXPECT_FALSE(header->dwFlags & WHDR_INQUEUE);
    TCaptureRig::ExpectRecorded(*header, offset);
    offset += 4000;
  }
  // Handed back, a buffer takes the sound that follows the last one delivered.
  ASSERT_EQ(rig.Capture.AddBuffer(rig.Handle, &rig.Buffers[1]->Header, sizeof(WAVEHDR)), 0u);
  // Buffer 1 went in ahead of buffer 0, so delivery in array order instead of queue order would
  // show. The first three took 12000 bytes, hence the offsets 12000 and 16000 below.
  ASSERT_EQ(rig.Capture.AddBuffer(rig.Handle, &rig.Buffers[0]->Header, sizeof(WAVEHDR)), 0u);
  ASSERT_TRUE(rig.Window.WaitFor(5));
  EXPECT_EQ(rig.Delivered(3), &rig.Buffers[1]->Header);
  EXPECT_EQ(rig.Delivered(4), &rig.Buffers[0]->Header);
  TCaptureRig::ExpectRecorded(*rig.Delivered(3), 12000);
  TCaptureRig::ExpectRecorded(*rig.Delivered(4), 16000);
}

TEST(AlsaCapture, ResetReturnsBuffersQueuedBeforeStartEmptyAndInOrder) {
  TCaptureRig rig(4000);
  rig.AddAll();
  // Start was never called, so the buffers stay queued and both this and the unprepare must be
  // refused.
  EXPECT_EQ(rig.Capture.Close(rig.Handle), static_cast<MMRESULT>(WAVERR_STILLPLAYING))
      << "the device still holds the buffers";
  EXPECT_EQ(rig.Capture.Unprepare(rig.Handle, &rig.Buffers[0]->Header, sizeof(WAVEHDR)),
            static_cast<MMRESULT>(WAVERR_STILLPLAYING));
  EXPECT_EQ(rig.Capture.Reset(rig.Handle), 0u);
  // Reset must have posted all three messages by the time it returns, so they are dispatched
  // without waiting.
  rig.Window.DispatchAll();
  ASSERT_EQ(rig.Window.Messages.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const WAVEHDR* header = rig.Delivered(i);
    EXPECT_EQ(header, &rig.Buffers[i]->Header);
    EXPECT_EQ(header->dwBytesRecorded, 0u);
    // The mask leaves WHDR_PREPARED out of the comparison; the header must be done and no longer
    // queued.
    EXPECT_EQ(header->dwFlags & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE);
  }
  EXPECT_EQ(rig.Capture.Close(rig.Handle), 0u);
}

// How much is recorded before the reset depends on timing, so no exact lengths are expected, only
// whole frames that follow on from each other. If the buffers held 40000, 12000, 0 and 0 bytes,
// they would be checked from offsets 0, 40000, 52000 and 52000.
TEST(AlsaCapture, ResetWhileRecordingReturnsEveryBufferWithAnUnbrokenStretch) {
  TCaptureRig rig(40000, 4);
  ASSERT_EQ(rig.Capture.Start(rig.Handle), 0u);
  rig.AddAll();
  EXPECT_EQ(rig.Capture.Reset(rig.Handle), 0u);
  rig.Window.DispatchAll();
  ASSERT_EQ(rig.Window.Messages.size(), 4u) << "delivered or returned, every buffer comes back";
  std::size_t offset = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const WAVEHDR* header = rig.Delivered(i);
    EXPECT_EQ(header, &rig.Buffers[i]->Header);
    EXPECT_EQ(header->dwBytesRecorded % 4, 0u);
    TCaptureRig::ExpectRecorded(*header, offset);
    offset += header->dwBytesRecorded;
  }
  // Nothing comes after the reset, and the device opens again.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // The pause gives a late message from a recording thread time to arrive before the messages are
  // counted again.
  rig.Window.DispatchAll();
  EXPECT_EQ(rig.Window.Messages.size(), 4u);
  // Queued without another prepare, as a reset leaves the header prepared, and this time before
  // the start.
  EXPECT_EQ(rig.Capture.AddBuffer(rig.Handle, &rig.Buffers[0]->Header, sizeof(WAVEHDR)), 0u);
  EXPECT_EQ(rig.Capture.Start(rig.Handle), 0u);
  ASSERT_TRUE(rig.Window.WaitFor(5));
  EXPECT_EQ(rig.Delivered(4)->dwBytesRecorded, 40000u);
}

TEST(AlsaCapture, RefusesFormatsHandlesAndHeadersItCannotTake) {
  TAlsaConfig::Get();
  alsatest::TRecordingWindow window;
  soundtest::TWaveInRig<TAlsaCapture> capture("brindavel_in");
  HWAVEIN handle = 0;
  struct TCase {
    const char* What;
    WAVEFORMATEX Format;
  };
  // Each row breaks one rule and keeps the rest in agreement: 24-bit stereo has a right block of 6
  // and 44100 * 6 = 264600 bytes per second, so only the sample size can be the reason to refuse
  // it.
  const TCase formats[] = {
      {"24-bit", {WAVE_FORMAT_PCM, 2, 44100, 264600, 6, 24, 0}},
      {"3 channels", {WAVE_FORMAT_PCM, 3, 44100, 264600, 6, 16, 0}},
      {"wrong block alignment", {WAVE_FORMAT_PCM, 2, 44100, 176400, 2, 16, 0}},
      {"wrong bytes per second", {WAVE_FORMAT_PCM, 2, 44100, 44100, 4, 16, 0}},
      {"not PCM", {3, 2, 44100, 176400, 4, 16, 0}},
  };
  for (const auto& c : formats) {
    EXPECT_EQ(capture.Open(&handle, WAVE_MAPPER, &c.Format, window.Handle, CALLBACK_WINDOW),
              static_cast<MMRESULT>(WAVERR_BADFORMAT))
        << c.What;
    EXPECT_EQ(handle, 0u);
  }
  const WAVEFORMATEX format = alsatest::CaptureFormat();
  EXPECT_EQ(capture.Open(&handle, 3, &format, window.Handle, CALLBACK_WINDOW),
            static_cast<MMRESULT>(MMSYSERR_BADDEVICEID));
  ASSERT_EQ(capture.Open(&handle, WAVE_MAPPER, &format, window.Handle, CALLBACK_WINDOW), 0u);
  // A variable of its own, so the refused open cannot overwrite the handle still in use below.
  HWAVEIN second = 0;
  EXPECT_EQ(capture.Open(&second, WAVE_MAPPER, &format, window.Handle, CALLBACK_WINDOW),
            static_cast<MMRESULT>(MMSYSERR_ALLOCATED));
  TBuffer buffer(4000);
  EXPECT_EQ(capture.AddBuffer(handle, &buffer.Header, sizeof(WAVEHDR)),
            static_cast<MMRESULT>(WAVERR_UNPREPARED));
  // One more than the open handle is a number this device did not give out.
  EXPECT_EQ(capture.Prepare(handle + 1, &buffer.Header, sizeof(WAVEHDR)),
            static_cast<MMRESULT>(MMSYSERR_INVALHANDLE));
  EXPECT_EQ(capture.Close(handle), 0u);
  EXPECT_EQ(capture.Start(handle), static_cast<MMRESULT>(MMSYSERR_INVALHANDLE))
      << "a closed handle stays dead";
}

TEST(AlsaCapture, MissingDeviceIsRefusedAtOpen) {
  TAlsaConfig::Get();
  // The configuration has no device of this name. Constructing the capture does not report that;
  // the open does.
  soundtest::TWaveInRig<TAlsaCapture> capture("brindavel_absent");
  HWAVEIN handle = 0;
  const WAVEFORMATEX format = alsatest::CaptureFormat();
  EXPECT_EQ(capture.Open(&handle, WAVE_MAPPER, &format, 0, 0),
            static_cast<MMRESULT>(MMSYSERR_BADDEVICEID));
  EXPECT_EQ(handle, 0u);
}

}  // namespace
