#pragma once
// A machine without a sound card: no device of any kind, every request refused
// the way a missing device refuses it.

#include <memory>

#include "platform/sound/CaptureStream.h"
#include "platform/sound/MixerModel.h"
#include "platform/sound/SoundCard.h"

class TNoCard final : public TSoundCard {
 public:
  TNoCard();

  bool HasCapture() const override { return false; }
  bool HasPlayback() const override { return false; }
  TCaptureStream& Capture() override { return Stream; }
  TMixerModel& Mixer() override { return NoMixer; }
  bool Play(const TSoundRequest&) override { return false; }

 private:
  class TNoMixer final : public TMixerModel {
   public:
    bool ReadMute(std::size_t, bool&) override { return false; }
    bool ReadVolume(std::size_t, unsigned, unsigned&) override { return false; }
    bool WriteMute(std::size_t, bool) override { return false; }
    bool WriteVolume(std::size_t, int, unsigned) override { return false; }
  };

  TCaptureStream Stream;
  TNoMixer NoMixer;
};
