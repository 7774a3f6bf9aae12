/*
 * Drives a wave input device through opening, preparing, queueing, recording, reset and close,
 * using samples that carry their own frame number so that lost or repeated frames show in the
 * data. Under virtual time a test asks for each delivery with DeliverNext; in real time buffers
 * arrive as the clock runs and the test waits on the message queue. Either way a finished buffer
 * comes back as a window message, which must be dispatched before the recording window lists it. A
 * buffer has to be prepared before it is queued, and queued buffers have to come back, through
 * delivery or Reset, before Close succeeds.
 */
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "SoundTestSupport.h"
#include "platform/sound/CaptureDevice.h"

namespace {

// Frames that tell their own number: left the low bits, right their negative.
class TCountingSource final : public TFrameSource {
 public:
  // The full count is returned each time, so this source never runs dry and a short buffer can
  // only come from the device.
  std::size_t Render(std::int64_t first, std::int16_t* frames, std::size_t count) override {
    for (std::size_t i = 0; i < count; ++i) {
      // Fourteen bits leave room for both the number and its negative in a 16-bit sample. The
      // numbering starts again after 16384 frames, so frame 16385 reads as 1.
      const auto n = static_cast<std::int16_t>((first + static_cast<std::int64_t>(i)) & 0x3FFF);
      frames[2 * i] = n;
      frames[2 * i + 1] = static_cast<std::int16_t>(-n);
    }
    return count;
  }
};

// Members are built in the order declared and destroyed in reverse, so the source and the clock
// exist before the device that is given them and outlast it. The constructor opens the device and
// prepares the buffers, but queues none.
struct TRig {
  explicit TRig(bool virtualTime, std::size_t bytes, int count = 3)
      : Clock(virtualTime), Device(Source, Clock) {
    const WAVEFORMATEX format = soundtest::CaptureFormat();
    // The checks here are EXPECT because the ASSERT macros return from the function, which a
    // constructor does not allow.
    EXPECT_EQ(Device.Open(&Handle, WAVE_MAPPER, &format, Window.Handle, CALLBACK_WINDOW), 0u);
    for (int i = 0; i < count; ++i) {
      // Each buffer has its own allocation, so its header keeps its address while the vector
      // grows. The device and the messages refer to buffers by that address.
      Buffers.push_back(std::make_unique<soundtest::TBuffer>(bytes));
      EXPECT_EQ(Device.Prepare(Handle, &Buffers.back()->Header, sizeof(WAVEHDR)), 0u);
    }
  }
  // Recording starts before the first buffer is queued. Under virtual time no frames pass in
  // between; in real time some may, so the first buffer need not begin at frame 0.
  void StartAll() {
    EXPECT_EQ(Device.Start(Handle), 0u);
    for (auto& b : Buffers) EXPECT_EQ(Device.AddBuffer(Handle, &b->Header, sizeof(WAVEHDR)), 0u);
  }
  soundtest::TRecordingWindow Window;
  TCountingSource Source;
  TCardClock Clock;
  // The buffers outlive the device, as the program's own do.
  std::vector<std::unique_ptr<soundtest::TBuffer>> Buffers;
  soundtest::TWaveInRig<TSourceCapture> Device;
  HWAVEIN Handle = 0;
};

TEST(CaptureDevice, VirtualTimeDeliversQueuedBuffersInOrderOnRequest) {
  // A stereo frame of 16-bit samples takes 4 bytes, so 4000 bytes hold 1000 frames. Five rounds
  // reach frame 4999, well before the numbering wraps.
  TRig rig(true, 4000);
  rig.StartAll();
  EXPECT_NE(rig.Handle, 0u);
  for (int round = 0; round < 5; ++round) {
    ASSERT_TRUE(rig.Device.Own().DeliverNext());
    rig.Window.DispatchAll();
    ASSERT_EQ(rig.Window.Messages.size(), static_cast<std::size_t>(round + 1));
    const TMessage& m = rig.Window.Messages.back();
    EXPECT_EQ(m.Msg, MM_WIM_DATA);
    EXPECT_EQ(m.WParam, rig.Handle);
    auto* header = reinterpret_cast<WAVEHDR*>(m.LParam);
    EXPECT_EQ(header, &rig.Buffers[static_cast<std::size_t>(round % 3)]->Header);
    EXPECT_EQ(header->dwBytesRecorded, 4000u);
    EXPECT_TRUE(header->dwFlags & WHDR_DONE);
    EXPECT_FALSE(header->dwFlags & WHDR_INQUEUE);
    // Requeued buffers go to the back, so three buffers take turns. Round 3 uses buffer 0 again:
    // its first left sample is 3000 and its last right sample is -3999.
    const auto& buffer = *rig.Buffers[static_cast<std::size_t>(round % 3)];
    EXPECT_EQ(buffer.Sample(0, 0), round * 1000) << "each buffer takes the frames after the last";
    EXPECT_EQ(buffer.Sample(999, 1), -(round * 1000 + 999));
    // The clock counts frames, and one delivery moves it by exactly one buffer: 1000 after the
    // first, 5000 after the fifth.
    EXPECT_EQ(rig.Clock.Now(), (round + 1) * 1000);
    EXPECT_EQ(rig.Device.AddBuffer(rig.Handle, header, sizeof(WAVEHDR)), 0u);
  }
}

TEST(CaptureDevice, ResetReturnsEveryQueuedBufferAndStopsDelivery) {
  TRig rig(true, 4000);
  rig.StartAll();
  ASSERT_TRUE(rig.Device.Own().DeliverNext());
  EXPECT_EQ(rig.Device.Reset(rig.Handle), 0u);
  rig.Window.DispatchAll();
  ASSERT_EQ(rig.Window.Messages.size(), 3u);
  // Message 0 is the buffer delivered before the reset; messages 1 and 2 are the two that Reset
  // handed back.
  for (std::size_t i = 1; i < 3; ++i) {
    auto* header = reinterpret_cast<WAVEHDR*>(rig.Window.Messages[i].LParam);
    EXPECT_EQ(header, &rig.Buffers[i]->Header) << "in the order queued";
    EXPECT_EQ(header->dwBytesRecorded, 0u) << "no virtual time passed";
    EXPECT_TRUE(header->dwFlags & WHDR_DONE);
  }
  EXPECT_FALSE(rig.Device.Own().DeliverNext());
  // A stopped device still accepts a prepared buffer. That one queued buffer is why Close is
  // refused below until a second Reset returns it.
  EXPECT_EQ(rig.Device.AddBuffer(rig.Handle, &rig.Buffers[0]->Header, sizeof(WAVEHDR)), 0u);
  EXPECT_FALSE(rig.Device.Own().DeliverNext()) << "queued, but not recording";
  EXPECT_EQ(rig.Device.Close(rig.Handle), WAVERR_STILLPLAYING);
  EXPECT_EQ(rig.Device.Reset(rig.Handle), 0u);
  for (auto& b : rig.Buffers)
    EXPECT_EQ(rig.Device.Unprepare(rig.Handle, &b->Header, sizeof(WAVEHDR)), 0u);
  EXPECT_EQ(rig.Device.Close(rig.Handle), 0u);
  EXPECT_EQ(rig.Device.Start(rig.Handle), MMSYSERR_INVALHANDLE);
}

TEST(CaptureDevice, RefusesWhatAWaveInputRefuses) {
  TCountingSource source;
  TCardClock clock(true);
  soundtest::TWaveInRig<TSourceCapture> device(source, clock);
  soundtest::TRecordingWindow window;
  WAVEFORMATEX format = soundtest::CaptureFormat();
  // A value other than 0 shows that the failed Open clears the handle.
  HWAVEIN handle = 99;
  EXPECT_EQ(device.Open(&handle, 1, &format, window.Handle, CALLBACK_WINDOW), MMSYSERR_BADDEVICEID);
  EXPECT_EQ(handle, 0u);
  // The plus signs turn the lambdas into plain function pointers; each lambda has a type of its
  // own, and the list needs a single one. Each change spoils one field of a fresh copy, so every
  // refusal has one cause. A block of 2 bytes, for instance, contradicts two 16-bit channels,
  // which need 4.
  for (auto change :
       {+[](WAVEFORMATEX& f) { f.nChannels = 1; },
        +[](WAVEFORMATEX& f) { f.nSamplesPerSec = 48000; },
        +[](WAVEFORMATEX& f) { f.wBitsPerSample = 8; }, +[](WAVEFORMATEX& f) { f.wFormatTag = 3; },
        +[](WAVEFORMATEX& f) { f.nBlockAlign = 2; }}) {
    WAVEFORMATEX odd = format;
    change(odd);
    EXPECT_EQ(device.Open(&handle, WAVE_MAPPER, &odd, window.Handle, CALLBACK_WINDOW),
              WAVERR_BADFORMAT);
  }
  EXPECT_EQ(device.Open(&handle, WAVE_MAPPER, &format, window.Handle, 0x00030000u),
            MMSYSERR_INVALFLAG);
  EXPECT_EQ(device.Open(&handle, WAVE_MAPPER, &format, 0, CALLBACK_WINDOW), MMSYSERR_INVALPARAM);
  EXPECT_EQ(device.Open(nullptr, WAVE_MAPPER, &format, window.Handle, 0x0001u), 0u)
      << "a format query";
  // The refusals and the query above must leave the device free, or this call would fail just as
  // the second one does.
  ASSERT_EQ(device.Open(&handle, WAVE_MAPPER, &format, window.Handle, CALLBACK_WINDOW), 0u);
  HWAVEIN second = 0;
  EXPECT_EQ(device.Open(&second, WAVE_MAPPER, &format, window.Handle, CALLBACK_WINDOW),
            MMSYSERR_ALLOCATED);

  soundtest::TBuffer buffer(4096);
  EXPECT_EQ(device.AddBuffer(handle, &buffer.Header, sizeof(WAVEHDR)), WAVERR_UNPREPARED);
  EXPECT_EQ(device.Prepare(handle + 1, &buffer.Header, sizeof(WAVEHDR)), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(device.Prepare(handle, &buffer.Header, 8), MMSYSERR_INVALPARAM);
  EXPECT_EQ(device.Unprepare(handle, &buffer.Header, sizeof(WAVEHDR)), 0u)
      << "never prepared is fine";
  ASSERT_EQ(device.Prepare(handle, &buffer.Header, sizeof(WAVEHDR)), 0u);
  EXPECT_TRUE(buffer.Header.dwFlags & WHDR_PREPARED);
  ASSERT_EQ(device.AddBuffer(handle, &buffer.Header, sizeof(WAVEHDR)), 0u);
  EXPECT_EQ(device.AddBuffer(handle, &buffer.Header, sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
  EXPECT_EQ(device.Unprepare(handle, &buffer.Header, sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
  EXPECT_EQ(device.Close(handle), WAVERR_STILLPLAYING);
  // The device was never started, yet Reset returns the queued buffer. Close then succeeds
  // although the buffer is still prepared.
  EXPECT_EQ(device.Reset(handle), 0u);
  EXPECT_EQ(device.Close(handle), 0u);
  EXPECT_EQ(device.Reset(handle), MMSYSERR_INVALHANDLE) << "a closed handle is gone";
}

TEST(CaptureDevice, RealTimeDeliversAtThePaceOfTheClock) {
  constexpr std::size_t frames = 441;  // 10 ms a buffer
  // More buffers than are delivered: a test thread slowed by a busy machine or
  // a sanitizer never leaves the card without one, so no frame may be lost.
  TRig rig(false, frames * 4, 16);
  const auto started = std::chrono::steady_clock::now();
  rig.StartAll();
  // Negative means that no buffer has been seen yet. The first one sets the expected number
  // instead of being checked, since frames may pass before it is queued.
  std::int64_t expectedFirst = -1;
  for (int delivered = 0; delivered < 12;) {
    if (!MessageQueue::WaitForMessage(std::chrono::seconds(5))) FAIL() << "no delivery";
    rig.Window.DispatchAll();
    // One dispatch can bring several messages, so all new ones are handled here and the count may
    // end above 12.
    while (rig.Window.Messages.size() > static_cast<std::size_t>(delivered)) {
      auto* header = reinterpret_cast<WAVEHDR*>(
          rig.Window.Messages[static_cast<std::size_t>(delivered)].LParam);
      const auto* data = reinterpret_cast<const std::int16_t*>(header->lpData);
      EXPECT_EQ(header->dwBytesRecorded, frames * 4);
      if (expectedFirst >= 0) {
        EXPECT_EQ(data[0], expectedFirst & 0x3FFF) << "no frame lost or repeated";
      }
      // The sum can pass 16383, so it is masked when compared: after a buffer starting at 16000
      // the next is expected at 16441, which reads as 57.
      expectedFirst = data[0] + static_cast<std::int64_t>(frames);
      EXPECT_EQ(rig.Device.AddBuffer(rig.Handle, header, sizeof(WAVEHDR)), 0u);
      ++delivered;
    }
  }
  // Twelve buffers of 10 ms take 120 ms of recording; the limit is 5 ms below that.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(115));

  // Reset while the thread runs: the head buffer comes back partly filled,
  // and after Reset no buffer changes any more.
  std::this_thread::sleep_for(std::chrono::milliseconds(4));
  ASSERT_EQ(rig.Device.Reset(rig.Handle), 0u);
  for (auto& b : rig.Buffers) {
    EXPECT_FALSE(b->Header.dwFlags & WHDR_INQUEUE);
    EXPECT_LE(b->Header.dwBytesRecorded, frames * 4);
    // Two such bytes make the sample 0x5555, or 21845, which the source cannot produce, so any
    // later write by the device would show.
    std::fill(b->Data.begin(), b->Data.end(), '\x55');
  }
  // This is time enough for four more buffers, had the device gone on recording.
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  for (auto& b : rig.Buffers) {
    EXPECT_TRUE(std::all_of(b->Data.begin(), b->Data.end(), [](char c) { return c == '\x55'; }));
  }
  EXPECT_EQ(rig.Device.Close(rig.Handle), 0u);
}

TEST(CaptureDevice, ARealCardThatRanOutOfBuffersLosesWhatPassed) {
  constexpr std::size_t frames = 441;
  TRig rig(false, frames * 4, 1);
  rig.StartAll();
  ASSERT_TRUE(MessageQueue::WaitForMessage(std::chrono::seconds(5)));
  rig.Window.DispatchAll();
  ASSERT_EQ(rig.Window.Messages.size(), 1u);
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  // The clock is read before the buffer is queued, so the buffer cannot begin with an earlier
  // frame.
  const std::int64_t resumed = rig.Clock.Now();
  ASSERT_EQ(rig.Device.AddBuffer(rig.Handle, &rig.Buffers[0]->Header, sizeof(WAVEHDR)), 0u);
  ASSERT_TRUE(MessageQueue::WaitForMessage(std::chrono::seconds(5)));
  rig.Window.DispatchAll();
  ASSERT_EQ(rig.Window.Messages.size(), 2u);
  const std::int64_t first = rig.Buffers[0]->Sample(0, 0);
  EXPECT_GE(first, resumed & 0x3FFF);
  // At 44100 frames a second, 60 ms are about 2646 frames. The second recording should thus start
  // near 441 + 2646 = 3087, and the limit of 1441 leaves a wide margin.
  EXPECT_GT(first, static_cast<std::int64_t>(frames) + 1000) << "about 60 ms went by unrecorded";
}

TEST(CaptureDevice, EndsCleanlyWhileRecording) {
  // Destroyed with its thread waiting on a queued buffer, and with none.
  for (int buffers : {3, 0}) {
    // The buffers hold 16384 frames, about 370 ms, so none is full after the 5 ms pause. Neither
    // Reset nor Close is called: the destructor alone has to stop the recording, and the test
    // passes by getting to its end.
    TRig rig(false, 1 << 16, buffers);
    rig.StartAll();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace
