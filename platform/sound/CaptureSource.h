#pragma once
// What a card's wave input records when the card makes its own sound (the
// simulated card's circuit, the replay card's recording): stereo 16-bit frames
// at InputRate per second, numbered from the card's start.

#include <cstddef>
#include <cstdint>

// The frames per second every card records and its clock counts: 44100 unless
// the command line chose another of CardRates before the card was made.
inline unsigned InputRate = 44100;

class TFrameSource {
 public:
  virtual ~TFrameSource() = default;
  // Fills count frames (left, right interleaved) that begin at frame first.
  // Returns how many it filled; fewer than count when the source has ended.
  virtual std::size_t Render(std::int64_t first, std::int16_t* frames, std::size_t count) = 0;
};
