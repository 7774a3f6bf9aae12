#pragma once
// What a card's wave input records: stereo 16-bit frames at 44100 per second,
// numbered from the card's start.

#include <cstddef>
#include <cstdint>

class TFrameSource {
 public:
  virtual ~TFrameSource() = default;
  // Fills count frames (left, right interleaved) that begin at frame first.
  // Returns how many it filled; fewer than count when the source has ended.
  virtual std::size_t Render(std::int64_t first, std::int16_t* frames, std::size_t count) = 0;
};
