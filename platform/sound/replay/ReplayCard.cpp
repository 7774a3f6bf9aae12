#include "platform/sound/replay/ReplayCard.h"

std::unique_ptr<SoundSystem> MakeReplayCard(const std::string& path, bool virtualTime,
                                            std::string& error) {
  auto recording = TRecordingFile::Open(path, error);
  if (!recording) return nullptr;
  return std::make_unique<TReplayCard>(std::move(recording), virtualTime);
}

TReplayCard::TReplayCard(std::unique_ptr<TRecordingFile> recording, bool virtualTime)
    : TSoundCard("Recording replay", 0),
      Recording(std::move(recording)),
      Clock(virtualTime),
      Mixer(TSimOptions{}),
      Capture(*Recording, Clock) {}

// The capture device ends first, and with it its thread, before the recording.
TReplayCard::~TReplayCard() = default;

BOOL TReplayCard::PlaySound(const char* image, HMODULE, DWORD flags) {
  return image == nullptr || (flags & SND_MEMORY) != 0 ? 1 : 0;
}

bool TReplayCard::RunIdle() { return Clock.IsVirtual() && Capture.DeliverNext(); }

bool TReplayCard::Finished() const { return Capture.Ended() || Recording->FramesLeft() == 0; }
