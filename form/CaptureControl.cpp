// The window's recorder: made, started and released here, and fed back by the
// buffer handler. Everything runs on the window's thread, so a delivery never
// interleaves with these.

#include "engine/Commands.h"
#include "engine/Fourier.h"
#include "engine/MeterState.h"
#include "form/BufferHandler.h"
#include "form/MainForm.h"
#include "platform/sound/CardSystem.h"

namespace {
constexpr std::int32_t CaptureBufferCount = 4;
}

bool TMainForm::OpenCapture(std::int32_t SampleRate, std::int32_t BufferBytes) {
  if (!WaveIn) WaveIn = std::make_unique<TWaveIn>(Handle(), BufferBytes, CaptureBufferCount);
  WaveIn->Format = StereoPcm16Format(SampleRate);
  return WaveIn->Open();
}

bool TMainForm::StartCapture() {
  if (!WaveIn) return false;
  return WaveIn->Start();
}

void TMainForm::CloseCapture() {
  if (WaveIn) {
    WaveIn->Stop();
    // Null before any buffer the reset returned is delivered: those find no
    // recorder and are dropped.
    WaveIn.reset();
  }
  Fourier::FreeFFTWork();
}

void TMainForm::BufferFull(const TMessage& Message) {
  const TMeterStep step = HandleBufferFull(Message, MeterState, Display, ToneGen, WaveIn.get());
  if (WaveIn && !WaveIn->IsRecording()) RecordingStopped();
  // A tone that no longer sounds would show as a low line-in level; the
  // card is asked at every buffer, so the user knows within one.
  if (MeterState.SoundcardOk && Measuring && PlaybackFailed()) PlaybackStopped();
  ShowTestSettings();
  ShowDisplay();
  if (OnBufferTaken) OnBufferTaken(step);
}

bool TMainForm::PlaybackFailed() {
  std::string fault = ActiveSoundSystem().PlaybackFault();
  if (fault.empty() && ToneGen.PlayRefused()) fault = "the sound player refused the tone";
  if (fault.empty()) return false;
  PlaybackFault = std::move(fault);
  return true;
}

void TMainForm::PlaybackStopped() {
  Display.ResultLabel.Visible = false;
  ShowSoundcardError("playback stopped");
  CloseCapture();
  ToneGen.Stop();
}

void TMainForm::RecordingStopped() {
  ShowRecordingStopped(MeterState, Display);
  ShowDisplay();
  CloseCapture();
  ToneGen.Stop();
}
