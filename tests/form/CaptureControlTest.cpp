// The window's recorder: made, started and released by the capture routines,
// fed back by the buffer handler, and dropped when it stops on an error.

#include <gtest/gtest.h>

#include <vector>

#include "WindowTestSupport.h"
#include "engine/Fourier.h"

namespace {

using namespace wintest;

// OpenCapture creates the recorder and prepares its headers, but no buffer is queued until
// StartCapture. Opening and starting are therefore checked as separate steps.
TEST_F(WindowTest, OpenCaptureGivesTheRecorderTheStereoFormatAndFourBuffers) {
  TMainForm form;
  ASSERT_TRUE(form.OpenCapture(44100, 65536));
  ASSERT_NE(form.WaveIn, nullptr);
  EXPECT_EQ(form.WaveIn->OwnerWindow(), form.Handle());
  EXPECT_EQ(form.WaveIn->BufferCount(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(form.WaveIn->Header(i)->dwBufferLength, 65536u);
  const auto opens = Card->CallsNamed("waveInOpen");
  ASSERT_EQ(opens.size(), 1u);
  // The values follow WAVEFORMATEX: one stereo frame of 16-bit samples takes 2 x 2 = 4 bytes, so
  // 44100 frames a second make 176400 bytes a second.
  EXPECT_EQ(opens[0].Contents,
            (std::vector<std::uint64_t>{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0}));
  EXPECT_EQ(Card->CallsNamed("waveInPrepareHeader").size(), 4u);
  EXPECT_TRUE(Card->CallsNamed("waveInAddBuffer").empty()) << "nothing queued yet";

  // A second open keeps the recorder and its buffers, and opens anew.
  TWaveIn* first = form.WaveIn.get();
  // The size asked for here has no effect, because the existing recorder keeps its 65536-byte
  // buffers. Only the rate is new: 22050 x 4 = 88200 bytes a second.
  ASSERT_TRUE(form.OpenCapture(22050, 4096));
  EXPECT_EQ(form.WaveIn.get(), first);
  EXPECT_EQ(form.WaveIn->BufferSize(), 65536);
  EXPECT_EQ(Card->CallsNamed("waveInOpen").back().Contents[2], 22050u);
  EXPECT_EQ(Card->CallsNamed("waveInOpen").back().Contents[3], 88200u);

  ASSERT_TRUE(form.StartCapture());
  // One of the four buffers stays out of the queue. Three is also the count to which the queue
  // returns after each hand-back.
  EXPECT_EQ(Card->QueuedBuffers(), 3u);
}

// A failed open still leaves WaveIn set, so callers must go by the return value and not by the
// pointer. CloseCapture is what clears it.
TEST_F(WindowTest, WithoutARecordingDeviceOpenFailsAndLeavesARecorderForCloseToRelease) {
  Card->WaveInDevices = 0;
  TMainForm form;
  EXPECT_FALSE(form.OpenCapture(44100, 65536));
  EXPECT_NE(form.WaveIn, nullptr);
  EXPECT_FALSE(form.StartCapture());
  form.CloseCapture();
  EXPECT_EQ(form.WaveIn, nullptr);
}

TEST_F(WindowTest, StartAndCloseWithoutARecorder) {
  TMainForm form;
  Card->ClearCalls();
  EXPECT_FALSE(form.StartCapture());
  EXPECT_TRUE(Card->Calls().empty());

  const std::vector<std::int16_t> samples(64, 1);
  std::vector<double> re(64), im(64);
  // A transform has to run first so that there is work memory to release. Without it the size of 0
  // expected after CloseCapture would prove nothing.
  Fourier::WindowedFFT(64, Fourier::wtBlackman, samples.data(), re.data(), im.data());
  ASSERT_EQ(Fourier::FFTWorkSize(), 64);
  // The second pass shows that closing again, with recorder and work memory already gone, does no
  // harm.
  for (int i = 0; i < 2; ++i) {
    form.CloseCapture();
    EXPECT_EQ(Fourier::FFTWorkSize(), 0) << "call " << i;
    EXPECT_EQ(form.WaveIn, nullptr);
  }
  EXPECT_TRUE(Card->Calls().empty());
}

TEST_F(WindowTest, EveryDeliveredBufferReachesTheHandlerAndGoesBack) {
  AddGoodLines();
  TMainForm& form = Start();
  Card->ClearCalls();
  // Delivery only posts a message. The handler runs inside ProcessMessages, which is why the skip
  // count is still 5 before that call and 4 after it.
  ASSERT_TRUE(Card->DeliverNext());
  EXPECT_EQ(MeterState.SkipBuffers, 5) << "waits in the window's queue";
  EXPECT_EQ(Application.ProcessMessages(), 1u);
  EXPECT_EQ(MeterState.SkipBuffers, 4);
  EXPECT_EQ(MeterState.ProgressCount, 1);
  EXPECT_EQ(Card->CallsNamed("waveInAddBuffer").size(), 1u);
  EXPECT_EQ(Card->QueuedBuffers(), 3u);
  EXPECT_NE(form.WaveIn, nullptr);
}

TEST_F(WindowTest, DeliveriesAfterCloseCaptureAreDropped) {
  AddGoodLines();
  TMainForm& form = Start();
  ASSERT_TRUE(Card->DeliverNext());
  form.CloseCapture();
  // Cleared after the close, so that the calls made by closing itself are not mistaken for a
  // buffer being handed back.
  Card->ClearCalls();
  // The buffer delivered before and the two the reset returned are all waiting.
  EXPECT_EQ(Application.ProcessMessages(), 3u);
  EXPECT_EQ(MeterState.SkipBuffers, 5) << "nothing was taken in";
  EXPECT_EQ(MeterState.ProgressCount, 0);
  EXPECT_TRUE(Card->Calls().empty()) << "nothing was handed back";
}

TEST_F(WindowTest, ARecorderThatStopsOnAnErrorIsReportedAndReleased) {
  AddGoodLines();
  TMainForm& form = Start();
  // Start leaves five buffers to skip. These five use them up, so the failure below hits a meter
  // that is already measuring.
  ASSERT_TRUE(Deliver(5));
  // As if a reading were on show.
  MeterState.ResultShown = true;
  form.Display.ResultLabel.Visible = true;
  form.Display.ResultLabel.Caption = "4.70 kOhm";
  // Hidden beforehand, so that the check further down shows the error path making it visible
  // again.
  form.Display.InfoLabel.Visible = false;
  form.Display.CalLabel.Visible = true;
  form.ShowDisplay();

  // The next waveInAddBuffer is the hand-back of the buffer delivered below, so the failure arises
  // in the handler and not at the start.
  Card->FailNext("waveInAddBuffer", MMSYSERR_NOMEM);
  ASSERT_TRUE(Card->DeliverNext());
  Application.ProcessMessages();

  EXPECT_EQ(form.InfoLabel.Caption(), "soundcard error :");
  EXPECT_EQ(form.ExtraLabel.Caption(), "recording stopped");
  EXPECT_TRUE(form.InfoLabel.Visible());
  EXPECT_TRUE(form.ExtraLabel.Visible());
  for (const TControl* hidden :
       std::initializer_list<const TControl*>{&form.ResultLabel, &form.CalLabel, &form.RLabel,
                                              &form.CLabel, &form.LLabel, &form.ProgressBar})
    EXPECT_FALSE(hidden->Visible()) << hidden->Name;
  EXPECT_EQ(form.WaveIn, nullptr);
  EXPECT_FALSE(MeterState.SoundcardOk);
  EXPECT_FALSE(Card->SoundPlaying()) << "no tone for a meter that no longer listens";
  EXPECT_EQ(Card->OpenHandle(), 0u);
  EXPECT_FALSE(Card->DeliverNext());
  // Messages still waiting must not bring back the meter's usual texts over the error.
  Application.ProcessMessages();
  EXPECT_EQ(form.ExtraLabel.Caption(), "recording stopped");
}

// The counterpart to the error case: twenty buffers are five rounds of a ring of four, and none of
// the hand-backs may be taken for a stop.
TEST_F(WindowTest, ANormalRunDoesNotReportAStoppedRecorder) {
  AddGoodLines();
  TMainForm& form = Start();
  ASSERT_TRUE(Deliver(20));
  EXPECT_TRUE(MeterState.SoundcardOk);
  EXPECT_NE(form.ExtraLabel.Caption(), "recording stopped");
  EXPECT_NE(form.WaveIn, nullptr);
}

}  // namespace
