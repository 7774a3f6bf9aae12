#pragma once
// A recording of the line input: a sound file of 44100 frames per second, two
// channels, 16-bit PCM, read once from start to end.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/sound/CaptureSource.h"

class TRecordingFile final : public TFrameSource {
 public:
  // Null with a one-line error naming what the file is and what is needed.
  static std::unique_ptr<TRecordingFile> Open(const std::string& path, std::string& error);
  ~TRecordingFile() override;
  TRecordingFile(const TRecordingFile&) = delete;
  TRecordingFile& operator=(const TRecordingFile&) = delete;

  // Frames follow one another in the file whatever frame number is asked for:
  // every recorded frame is delivered once.
  std::size_t Render(std::int64_t first, std::int16_t* frames, std::size_t count) override;

  std::int64_t FramesLeft() const { return Left; }

 private:
  struct TKey {};  // only Open makes one

 public:
  TRecordingFile(TKey, void* file, std::int64_t frames) : File(file), Left(frames) {}

 private:
  void* File;  // SNDFILE, kept out of this header
  std::int64_t Left;
};
