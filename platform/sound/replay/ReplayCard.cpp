#include "platform/sound/replay/ReplayCard.h"

std::unique_ptr<TReplayCard> MakeReplayCard(const std::string& path, bool virtualTime,
                                            std::string& error) {
  auto recording = TRecordingFile::Open(path, error);
  if (!recording) return nullptr;
  return std::make_unique<TReplayCard>(std::move(recording), virtualTime);
}

TReplayCard::TReplayCard(std::unique_ptr<TRecordingFile> recording, bool virtualTime)
    : TSoundCard("Recording replay", 0),
      Recording(std::move(recording)),
      Clock(virtualTime),
      Mixer(),
      Capture(*Recording, Clock) {}

BOOL TReplayCard::PlaySound(const char* image, HMODULE, DWORD flags) {
  return image == nullptr || (flags & SND_MEMORY) != 0 ? 1 : 0;
}

bool TReplayCard::RunIdle() { return Clock.IsVirtual() && Capture.Own().DeliverNext(); }

bool TReplayCard::Finished() const { return Capture.Own().Ended() || Recording->FramesLeft() == 0; }
