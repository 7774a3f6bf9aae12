/*
 * Checks the wave recorder TWaveIn against a scripted sound system: its buffer ring, its opening
 * and closing, and the errors it reports. The card posts a finished buffer as a message, Drain
 * dispatches it to the Owner window, and the window hands the next buffer back through
 * AddNextBuffer. A recorder made with Owned belongs to that window, while one made with Make stays
 * with the test and its deliveries are merely counted as ignored. The order of device calls
 * matters throughout, so many tests compare the card's call log, clearing it just before the step
 * they examine.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "capture/UWavein.h"
#include "tests/platform_sound/scripted/ScriptedSoundSystem.h"

namespace {

using Names = std::vector<std::string>;

// The window that owns the recorder. Like the meter's window it reads a
// delivered buffer and hands it back only while it holds a recorder; a
// delivery that arrives after the recorder has gone is ignored, its memory
// being gone with it.
struct Owner {
  std::unique_ptr<TWaveIn> Recorder;
  // These are bare addresses into a recorder's ring, compared with Header(i) while that recorder
  // lives. They must not be followed once it is gone.
  std::vector<const WAVEHDR*> Delivered;
  std::vector<DWORD> BytesRecorded;
  std::vector<bool> HandedBack;
  // Whether the device held each delivered buffer while the owner read it.
  std::vector<bool> QueuedWhileRead;
  int Ignored = 0;
  ScriptedSoundSystem* Card = nullptr;

  // The handler captures this, so an Owner must stay where it was built. Handle is declared last
  // so that the members the handler uses exist before the window is registered.
  HWND Handle = MessageQueue::RegisterWindow([this](const TMessage& m) {
    if (m.Msg != MM_WIM_DATA) return;
    if (!Recorder) {
      ++Ignored;
      return;
    }
    const auto* header = reinterpret_cast<const WAVEHDR*>(m.LParam);
    Delivered.push_back(header);
    BytesRecorded.push_back(header->dwBytesRecorded);
    // The device queue is searched before and after the hand-back, because AddNextBuffer is the
    // step that could put the buffer being read back into the device.
    bool queued = false;
    for (std::size_t i = 0; i < Card->QueuedBuffers(); ++i)
      queued |= Card->QueuedBuffer(i) == header;
    HandedBack.push_back(Recorder->AddNextBuffer());
    for (std::size_t i = 0; i < Card->QueuedBuffers(); ++i)
      queued |= Card->QueuedBuffer(i) == header;
    QueuedWhileRead.push_back(queued);
  });
  ~Owner() { MessageQueue::UnregisterWindow(Handle); }
  void Drain() {
    while (MessageQueue::DispatchOne()) {
    }
  }
};

class WaveIn : public ::testing::Test {
 protected:
  ScriptedSoundSystem* Card = nullptr;
  Owner Window;
  Names Errors;

  void SetUp() override {
    auto card = std::make_unique<ScriptedSoundSystem>();
    Card = card.get();
    Window.Card = Card;
    SetActiveSoundSystem(std::move(card));
  }
  // The recorder goes first, while the card can still take its closing calls. Messages left by
  // that stop are then drained by a window without a recorder, and the card is removed last.
  void TearDown() override {
    Window.Recorder.reset();
    Window.Drain();
    SetActiveSoundSystem(nullptr);
  }
  TWaveIn& Owned(std::int32_t size = 64, std::int32_t count = 4) {
    Window.Recorder = Make(size, count);
    return *Window.Recorder;
  }

  // OnError is attached after construction, so an error raised by the constructor is visible
  // through LastError but not in Errors.
  std::unique_ptr<TWaveIn> Make(std::int32_t size = 64, std::int32_t count = 4) {
    auto recorder = std::make_unique<TWaveIn>(Window.Handle, size, count);
    recorder->OnError = [this](const std::string& text) { Errors.push_back(text); };
    return recorder;
  }
  // At the default 16 bits, two channels make 4 bytes a frame, and 44100 × 4 gives 176400 bytes a
  // second. Call it before Open, which sizes the buffers by the frame.
  static void SetStereo(TWaveIn& recorder) {
    recorder.Format.nChannels = 2;
    recorder.Format.nSamplesPerSec = 44100;
    recorder.Format.nBlockAlign = 4;
    recorder.Format.nAvgBytesPerSec = 176400;
  }
  // Ring indices of the headers waveInAddBuffer was given, in call order.
  std::vector<int> QueuedOrder(const TWaveIn& recorder) const {
    // The card's log is the source, so the order starts at the last ClearCalls.
    std::vector<int> order;
    for (const auto& call : Card->CallsNamed("waveInAddBuffer")) {
      for (int i = 0; i < recorder.BufferCount(); ++i) {
        if (call.Arguments[1] == reinterpret_cast<std::uintptr_t>(recorder.Header(i))) {
          order.push_back(i);
        }
      }
    }
    return order;
  }
  std::vector<int> DeliveredOrder(const TWaveIn& recorder) const {
    std::vector<int> order;
    for (const WAVEHDR* header : Window.Delivered) {
      for (int i = 0; i < recorder.BufferCount(); ++i) {
        if (header == recorder.Header(i)) order.push_back(i);
      }
    }
    return order;
  }
};

// Four prepares stand for a ring of four, so tests that compare with these lists must build their
// recorder with four buffers.
const Names ReopenCalls{"waveInOpen", "waveInPrepareHeader", "waveInPrepareHeader",
                        "waveInPrepareHeader", "waveInPrepareHeader"};
// Headers are unprepared while the device is still open, since the call needs its handle.
const Names CloseCalls{"waveInUnprepareHeader", "waveInUnprepareHeader", "waveInUnprepareHeader",
                       "waveInUnprepareHeader", "waveInClose"};

Names Join(std::initializer_list<Names> parts) {
  Names all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// One 16-bit channel is 2 bytes a frame, and 20000 × 2 gives 40000 bytes a second. Construction
// asks for the number of devices but does not open one.
TEST_F(WaveIn, ConstructionMakesTheDefaultFormatAndTheRing) {
  auto recorder = Make(64, 4);
  const WAVEFORMATEX& f = recorder->Format;
  EXPECT_EQ(f.wFormatTag, WAVE_FORMAT_PCM);
  EXPECT_EQ(f.nChannels, 1);
  EXPECT_EQ(f.nSamplesPerSec, 20000u);
  EXPECT_EQ(f.wBitsPerSample, 16);
  EXPECT_EQ(f.nBlockAlign, 2);
  EXPECT_EQ(f.nAvgBytesPerSec, 40000u);
  EXPECT_EQ(f.cbSize, 0);
  for (int i = 0; i < 4; ++i) {
    ASSERT_NE(recorder->Header(i), nullptr);
    EXPECT_EQ(recorder->Header(i)->lpData, recorder->Buffer(i));
    EXPECT_NE(recorder->Buffer(i), nullptr);
  }
  EXPECT_EQ(recorder->Header(4), nullptr);
  EXPECT_FALSE(recorder->IsOpen());
  EXPECT_FALSE(recorder->IsRecording());
  EXPECT_EQ(recorder->NextIndex(), 0);
  EXPECT_EQ(recorder->OwnerWindow(), Window.Handle);
  EXPECT_EQ(recorder->LastError(), "");
  EXPECT_EQ(Card->CallNames(), Names{"waveInGetNumDevs"});
}

// A constructor that cannot build its ring does not throw. It keeps the error text, and a later
// Open repeats that text through OnError and returns false.
TEST_F(WaveIn, ConstructionWithoutARingReportsAndEveryOpenFailsTheSameWay) {
  struct Case {
    UINT Devices;
    std::int32_t Size;
    std::int32_t Count;
    const char* Error;
  };
  const Case cases[] = {
      {0, 64, 4, "No wave audio recording devices found"},
      {1, 0, 4, "Error Locking wave buffer memory"},
      {1, -4, 4, "Error Locking wave buffer memory"},
      {1, 64, 0, "Buffer count must be between 1 and 8"},
      {1, 64, 9, "Buffer count must be between 1 and 8"},
      {1, 64, -1, "Buffer count must be between 1 and 8"},
  };
  for (const auto& c : cases) {
    Card->WaveInDevices = c.Devices;
    Card->ClearCalls();
    TWaveIn recorder(Window.Handle, c.Size, c.Count);
    EXPECT_EQ(recorder.LastError(), c.Error) << c.Size << " x " << c.Count;
    EXPECT_EQ(recorder.Buffer(0), nullptr);
    EXPECT_EQ(recorder.Format.nSamplesPerSec, 20000u) << "the format exists all the same";

    Names seen;
    recorder.OnError = [&](const std::string& text) { seen.push_back(text); };
    Card->ClearCalls();
    EXPECT_FALSE(recorder.Open());
    EXPECT_EQ(seen, Names{c.Error});
    EXPECT_FALSE(recorder.IsOpen());
    EXPECT_TRUE(Card->CallNames().empty()) << "the device is never asked to record into nothing";
    EXPECT_FALSE(recorder.AddNextBuffer());
  }
}

// Start queues one header fewer than the ring holds: 0, 1 and 2 of four, leaving 3 as next. When
// header 0 is delivered, header 3 is queued in its place, then 0 for 1, 1 for 2 and 2 for 3. That
// makes seven queue calls in all and brings the next index back to 3.
TEST_F(WaveIn, RingQueuesTheNextHeaderNotTheOneJustDelivered) {
  TWaveIn& recorder = Owned(64, 4);
  ASSERT_TRUE(recorder.Open());
  ASSERT_TRUE(recorder.Start());
  EXPECT_EQ(QueuedOrder(recorder), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(recorder.NextIndex(), 3);
  EXPECT_TRUE(recorder.IsRecording());

  for (int delivery = 0; delivery < 4; ++delivery) {
    ASSERT_TRUE(Card->DeliverNext());
    Window.Drain();
    EXPECT_EQ(Card->QueuedBuffers(), 3u) << "three queued between deliveries";
  }
  EXPECT_EQ(DeliveredOrder(recorder), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(QueuedOrder(recorder), (std::vector<int>{0, 1, 2, 3, 0, 1, 2}));
  EXPECT_EQ(recorder.NextIndex(), 3);
  EXPECT_EQ(Window.HandedBack, (std::vector<bool>(4, true)));
  EXPECT_EQ(Window.QueuedWhileRead, (std::vector<bool>(4, false)))
      << "the buffer being read stays out of the device";
  EXPECT_EQ(Window.BytesRecorded, (std::vector<DWORD>(4, 64)));
  EXPECT_TRUE(Errors.empty());
}

// One fewer than one is zero, so Start leaves the device without a buffer and nothing can be
// delivered until AddNextBuffer is called. The index wraps from 0 to 0.
TEST_F(WaveIn, OneBufferIsQueuedOnlyByTheOwner) {
  auto recorder = Make(64, 1);
  ASSERT_TRUE(recorder->Open());
  ASSERT_TRUE(recorder->Start());
  EXPECT_EQ(Card->QueuedBuffers(), 0u);
  EXPECT_FALSE(Card->DeliverNext());
  ASSERT_TRUE(recorder->AddNextBuffer());
  EXPECT_EQ(recorder->NextIndex(), 0);
  ASSERT_TRUE(Card->DeliverNext());
  ASSERT_TRUE(recorder->AddNextBuffer());
  EXPECT_EQ(QueuedOrder(*recorder), (std::vector<int>{0, 0}));
}

// The length is rounded down to a multiple of nBlockAlign. With 4-byte frames 65535 becomes 65532
// and 7 becomes 4, with 2-byte frames 65535 becomes 65534, and 65536 already fits.
TEST_F(WaveIn, BuffersHoldWholeFramesOnly) {
  struct Case {
    std::int32_t Size;
    bool Stereo;
    DWORD Length;
  };
  for (const auto& c : {Case{65535, true, 65532}, Case{65536, true, 65536},
                        Case{65535, false, 65534}, Case{7, true, 4}}) {
    auto recorder = Make(c.Size, 4);
    // The format changes after construction, so the length must be worked out in Open and not when
    // the ring is made.
    if (c.Stereo) SetStereo(*recorder);
    Card->ClearCalls();
    ASSERT_TRUE(recorder->Open()) << c.Size;
    EXPECT_EQ(recorder->BufferLength(), static_cast<std::int32_t>(c.Length));
    const auto prepares = Card->CallsNamed("waveInPrepareHeader");
    ASSERT_EQ(prepares.size(), 4u);
    for (int i = 0; i < 4; ++i) {
      // lpData, dwBufferLength, then every other field 0.
      const std::vector<std::uint64_t> expected{
          reinterpret_cast<std::uintptr_t>(recorder->Buffer(i)), c.Length, 0, 0, 0, 0, 0, 0};
      EXPECT_EQ(prepares[i].Contents, expected) << c.Size << " header " << i;
      EXPECT_EQ(prepares[i].Arguments[2], sizeof(WAVEHDR));
    }
    const auto open = Card->CallsNamed("waveInOpen").at(0);
    EXPECT_EQ(open.Arguments[1], WAVE_MAPPER);
    EXPECT_EQ(open.Arguments[3], Window.Handle);
    EXPECT_EQ(open.Arguments[4], 0u);
    EXPECT_EQ(open.Arguments[5], CALLBACK_WINDOW);
    EXPECT_EQ(open.Contents[1], c.Stereo ? 2u : 1u);
    recorder->Close();
  }
}

// A second Open first closes what is there, then opens and prepares again. While recording,
// waveInReset has to come before that, because a header still queued in the device cannot be
// unprepared.
TEST_F(WaveIn, OpenOnAnOpenOrRecordingRecorderStartsAfresh) {
  struct Case {
    const char* State;
    bool Start;
    Names Calls;
  };
  const Case cases[] = {
      {"open", false, Join({CloseCalls, ReopenCalls})},
      {"recording", true, Join({{"waveInReset"}, CloseCalls, ReopenCalls})},
  };
  for (const auto& c : cases) {
    auto recorder = Make(64, 4);
    ASSERT_TRUE(recorder->Open());
    if (c.Start) {
      ASSERT_TRUE(recorder->Start());
    }
    Card->ClearCalls();
    ASSERT_TRUE(recorder->Open()) << c.State;
    EXPECT_EQ(Card->CallNames(), c.Calls) << c.State;
    EXPECT_TRUE(recorder->IsOpen());
    EXPECT_FALSE(recorder->IsRecording());
    EXPECT_EQ(recorder->NextIndex(), 0);
    ASSERT_TRUE(recorder->Start()) << "and starts again on the same buffers";
    EXPECT_EQ(QueuedOrder(*recorder).back(), 2);
    recorder->Stop();
    // The reset posted its returned buffers as messages, and they are cleared out before the next
    // recorder is made.
    Window.Drain();
  }
  EXPECT_TRUE(Errors.empty());
}

TEST_F(WaveIn, StopCloseAndAddNextBufferOnAClosedRecorderDoNothing) {
  auto recorder = Make(64, 4);
  Card->ClearCalls();
  recorder->Stop();
  recorder->Close();
  EXPECT_FALSE(recorder->AddNextBuffer());
  ASSERT_TRUE(recorder->Open());
  EXPECT_FALSE(recorder->AddNextBuffer()) << "open but not recording";
  ASSERT_TRUE(recorder->Start());
  recorder->Stop();
  Card->ClearCalls();
  recorder->Stop();
  // Stop has already closed the device, so this Close finds nothing to do and makes no device
  // call.
  recorder->Close();
  EXPECT_FALSE(recorder->AddNextBuffer());
  EXPECT_TRUE(Card->CallNames().empty());
  EXPECT_TRUE(Errors.empty());
  EXPECT_EQ(recorder->LastError(), "");
}

// Every failure: what is reported, in order, and the state the recorder ends in.
struct Failure {
  const char* What;
  // Arranges the failure on the card and runs the operation; its result, or
  // false for an operation without one.
  std::function<bool(TWaveIn&, ScriptedSoundSystem&)> Act;
  Names Reported;
  // The ring position afterwards, which shows how many headers were accepted before the failure.
  std::int32_t NextIndex;
  bool Result = false;
  bool EndsOpen = false;
  bool EndsRecording = false;
  bool DeviceLetGo = true;  // every header unprepared and the device closed
};

// Reported texts are compared exactly, down to the space after \r that the open message has and
// the prepare message lacks. Cases that leave out the trailing fields expect false, a closed
// recorder and a released device.
std::vector<Failure> Failures() {
  const std::string stillQueued = "Error in waveInUnprepareHeader Buffer still being propcessed";
  return {
      {"waveInOpen refused on a recording recorder",
       [](TWaveIn& w, ScriptedSoundSystem& card) {
         w.Open();
         w.Start();
         // Start had moved the index to 3. The second Open closes the old recording before it is
         // refused, so the recorder ends closed with the index at 0.
         card.FailNext("waveInOpen", MMSYSERR_ALLOCATED);
         return w.Open();
       },
       {"Could not open the input device for recording: \r " + WaveInErrorText(MMSYSERR_ALLOCATED)},
       0},
      {"third header not prepared",
       [](TWaveIn& w, ScriptedSoundSystem& card) {
         // Two headers are already prepared at this point, and both must be unprepared and the
         // device closed before Open returns false.
         card.FailCall("waveInPrepareHeader", 3, MMSYSERR_NOMEM);
         return w.Open();
       },
       {"Error preparing header for recording: \r" + WaveInErrorText(MMSYSERR_NOMEM)},
       0},
      {"waveInStart refused",
       [](TWaveIn& w, ScriptedSoundSystem& card) {
         card.FailNext("waveInStart", MMSYSERR_NODRIVER);
         return w.Open() && w.Start();
       },
       {"Error starting wavein, close attempted: " + WaveInErrorText(MMSYSERR_NODRIVER)},
       0},
      {"Start without Open",
       [](TWaveIn& w, ScriptedSoundSystem&) { return w.Start(); },
       {"Error starting wavein, close attempted: " + WaveInErrorText(MMSYSERR_INVALHANDLE)},
       0},
      {"second buffer refused while starting",
       [](TWaveIn& w, ScriptedSoundSystem& card) {
         // AddNextBuffer reports first and Start adds its own message after it. Header 0 was
         // accepted and header 1 refused, so the index stays at 1.
         card.FailCall("waveInAddBuffer", 2, MMSYSERR_NOMEM);
         return w.Open() && w.Start();
       },
       {"Error adding buffer, recording stopped", "AddNextBuffer failed from open"},
       1},
      {"buffer refused while recording",
       [](TWaveIn& w, ScriptedSoundSystem& card) {
         // Start makes the first three queue calls, so the fourth is the explicit AddNextBuffer.
         // Header 3 is refused and the index does not move on.
         card.FailCall("waveInAddBuffer", 4, MMSYSERR_ERROR);
         return w.Open() && w.Start() && w.AddNextBuffer();
       },
       {"Error adding buffer, recording stopped"},
       3},
      {"waveInReset refused",
       [](TWaveIn& w, ScriptedSoundSystem& card) {
         // Without the reset, headers 0 to 2 remain queued, which gives three unprepare errors,
         // while header 3 was never queued and gives none. The close is still attempted and fails
         // as well. The recorder counts itself closed even though the device was not released.
         card.FailNext("waveInReset", MMSYSERR_ERROR);
         if (w.Open() && w.Start()) w.Stop();
         return false;
       },
       {"Error in waveInReset", stillQueued, stillQueued, stillQueued,
        "Error closing input device"},
       3,
       false,
       false,
       false,
       false},
      {"waveInClose refused",
       [](TWaveIn& w, ScriptedSoundSystem& card) {
         card.FailNext("waveInClose", MMSYSERR_ERROR);
         if (w.Open()) w.Close();
         return false;
       },
       {"Error closing input device"},
       0,
       false,
       false,
       false,
       false},
  };
}

TEST_F(WaveIn, EveryFailureIsReportedWithItsTextAndTheStateItEndsIn) {
  for (const auto& f : Failures()) {
    auto card = std::make_unique<ScriptedSoundSystem>();
    // Both pointers must follow the new card, since the window searches its queue too. A fresh
    // card also keeps one case's unreleased device away from the next.
    Card = Window.Card = card.get();
    SetActiveSoundSystem(std::move(card));
    Errors.clear();
    auto recorder = Make(64, 4);
    EXPECT_EQ(f.Act(*recorder, *Card), f.Result) << f.What;
    EXPECT_EQ(Errors, f.Reported) << f.What;
    EXPECT_EQ(recorder->LastError(), f.Reported.back()) << f.What;
    EXPECT_EQ(recorder->IsOpen(), f.EndsOpen) << f.What;
    EXPECT_EQ(recorder->IsRecording(), f.EndsRecording) << f.What;
    EXPECT_EQ(recorder->NextIndex(), f.NextIndex) << f.What;
    if (f.DeviceLetGo) {
      for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(recorder->Header(i)->dwFlags & WHDR_PREPARED, 0u) << f.What << " header " << i;
      }
      EXPECT_EQ(Card->OpenHandle(), 0u) << f.What;
    }
    Window.Drain();
  }
}

// One refused header must not cut the closing short: the remaining headers are still unprepared,
// the device is closed and a single error is reported.
TEST_F(WaveIn, UnprepareFailuresAreNamedAndTheRestStillUnprepared) {
  struct Case {
    MMRESULT Code;
    const char* Text;
  };
  // Four codes have a text of their own. The last two stand for codes outside that set and share
  // the general one.
  const Case cases[] = {
      {MMSYSERR_INVALHANDLE, "Specified device handle is invalid"},
      {MMSYSERR_NODRIVER, "No device driver is present"},
      {MMSYSERR_NOMEM, "Unable to allocate or lock memory"},
      {WAVERR_STILLPLAYING, "Buffer still being propcessed"},
      {MMSYSERR_ERROR, "Unknown Error"},
      {WAVERR_UNPREPARED, "Unknown Error"},
  };
  for (const auto& c : cases) {
    Errors.clear();
    auto recorder = Make(64, 4);
    ASSERT_TRUE(recorder->Open());
    Card->FailCall("waveInUnprepareHeader", 2, c.Code);
    Card->ClearCalls();
    recorder->Close();
    EXPECT_EQ(Errors, Names{std::string("Error in waveInUnprepareHeader ") + c.Text});
    EXPECT_EQ(Card->CallNames(), CloseCalls);
    EXPECT_FALSE(recorder->IsOpen());
  }
}

TEST_F(WaveIn, BuffersReturnedByTheResetArriveAfterStopAndAreNotQueuedAgain) {
  TWaveIn& recorder = Owned(64, 4);
  ASSERT_TRUE(recorder.Open());
  ASSERT_TRUE(recorder.Start());
  ASSERT_TRUE(Card->DeliverNext());
  Window.Drain();
  // After the first delivery headers 1, 2 and 3 are queued. Ten bytes go into header 1 without
  // filling it, so the reset returns lengths of 10, 0 and 0.
  ASSERT_EQ(Card->Record(10), 10u);

  recorder.Stop();
  EXPECT_FALSE(recorder.IsOpen());
  EXPECT_EQ(Window.Delivered.size(), 1u) << "nothing reaches the owner inside Stop";
  Card->ClearCalls();
  Window.Drain();

  EXPECT_EQ(DeliveredOrder(recorder), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(Window.BytesRecorded, (std::vector<DWORD>{64, 10, 0, 0}));
  EXPECT_EQ(Window.HandedBack, (std::vector<bool>{true, false, false, false}));
  EXPECT_TRUE(Card->CallNames().empty()) << "AddNextBuffer queues nothing after Stop";
  EXPECT_TRUE(Errors.empty());
}

TEST_F(WaveIn, DestroyingAnOpenRecorderStopsItWithoutCallingTheOwnerBack) {
  auto recorder = Make(64, 4);
  ASSERT_TRUE(recorder->Open());
  ASSERT_TRUE(recorder->Start());
  // The failing close would normally be reported. It is arranged here to show that the destructor
  // does not call OnError.
  Card->FailNext("waveInClose", MMSYSERR_ERROR);
  Card->ClearCalls();
  recorder.reset();
  EXPECT_EQ(Card->CallNames(), Join({{"waveInReset"}, CloseCalls}));
  EXPECT_EQ(Card->QueuedBuffers(), 0u) << "the device holds no freed buffer";
  EXPECT_TRUE(Errors.empty());
  Window.Drain();
  EXPECT_EQ(Window.Ignored, 3)
      << "the returned buffers still reach the window, which holds no recorder";

  auto closed = Make(64, 4);
  Card->ClearCalls();
  closed.reset();
  EXPECT_TRUE(Card->CallNames().empty());
}

TEST_F(WaveIn, AStoppedRecorderRecordsAgainOnTheSameBuffers) {
  TWaveIn& recorder = Owned(64, 4);
  const WAVEHDR* first = recorder.Header(0);
  ASSERT_TRUE(recorder.Open());
  ASSERT_TRUE(recorder.Start());
  recorder.Stop();
  // The deliveries left by Stop are drained before the recorder opens again. Dispatched later,
  // they would look like new recordings and make the owner queue further buffers.
  Window.Drain();
  Window.Delivered.clear();
  ASSERT_TRUE(recorder.Open());
  ASSERT_TRUE(recorder.Start());
  ASSERT_TRUE(Card->DeliverNext());
  Window.Drain();
  ASSERT_EQ(Window.Delivered.size(), 1u);
  EXPECT_EQ(Window.Delivered[0], first);
  EXPECT_EQ(recorder.NextIndex(), 0) << "3, then wrapped by the owner's hand-back";
}

}  // namespace
