#pragma once
// The replay card: the line input comes from a recording, once through; what
// the program plays goes nowhere. It offers the mixer of an ordinary card so
// the program starts as on the card the recording was made with.

#include <memory>
#include <string>

#include "platform/sound/CaptureDevice.h"
#include "platform/sound/CardClock.h"
#include "platform/sound/CardMixer.h"
#include "platform/sound/SoundCard.h"
#include "platform/sound/TestCircuit.h"
#include "platform/sound/replay/RecordingFile.h"

// The card for --replay FILE, in virtual time for --fast. Null with a one-line
// error when the file cannot be read or is not 44100 Hz stereo 16-bit PCM.
class TReplayCard;
std::unique_ptr<TReplayCard> MakeReplayCard(const std::string& path, bool virtualTime,
                                            std::string& error);

// Its controls step virtual time and say when the recording has ended; it has
// no test circuit.
class TReplayCard final : public TSoundCard, public TTestCircuitControls {
 public:
  TReplayCard(std::unique_ptr<TRecordingFile> recording, bool virtualTime);

  TCaptureStream& Capture() override { return Stream; }
  TMixerModel& Mixer() override { return Lines; }
  bool Play(const TSoundRequest& sound) override;

  bool RunIdle() override;
  double ElapsedSeconds() const override { return Clock.Seconds(); }
  bool Finished() const override;

 private:
  std::unique_ptr<TRecordingFile> Recording;
  TCardClock Clock;
  TCardMixer Lines;
  TSourceCapture Stream;
};
