/*
 * Joins a recording, a clock and a capture stream into a card whose line input is the file.
 */
#include "platform/sound/replay/ReplayCard.h"

std::unique_ptr<TReplayCard> MakeReplayCard(const std::string& path, bool virtualTime,
                                            std::string& error) {
  auto recording = TRecordingFile::Open(path, error);
  if (!recording) return nullptr;
  return std::make_unique<TReplayCard>(std::move(recording), virtualTime);
}

// Members are initialised in the order they are declared, so Recording and Clock must stay
// declared ahead of Stream, which takes both.
TReplayCard::TReplayCard(std::unique_ptr<TRecordingFile> recording, bool virtualTime)
    : TSoundCard("Recording replay", 0),
      Recording(std::move(recording)),
      Clock(virtualTime),
      Lines(),
      Stream(*Recording, Clock) {}

bool TReplayCard::Play(const TSoundRequest& sound) {
  return sound.Image == nullptr || sound.InMemory;
}

bool TReplayCard::RunIdle() { return Clock.IsVirtual() && Stream.Own().DeliverNext(); }

// The frame count catches a file whose last frame exactly filled a buffer, before any read has
// come up short.
bool TReplayCard::Finished() const { return Stream.Own().Ended() || Recording->FramesLeft() == 0; }
