#pragma once
// The envelope: attack, hold, decay, sustain and release, each a share of the
// whole duration (the sustain's level is a share of full level), applied in
// place to the finished sum of all layers.

#include <array>
#include <cstdint>

struct TEnvelopeShares {
  std::int32_t Attack = 0;
  std::int32_t Hold = 0;
  std::int32_t Decay = 0;
  std::int32_t Sustain = 0;  // a level, not a length
  std::int32_t Release = 0;
};

enum TEnvelopeSegment { egAttack, egHold, egDecay, egSustain, egRelease };

// The length in frames of each segment, in the order of TEnvelopeSegment; a
// skipped segment has length 0. The segments follow one another from frame 0.
std::array<std::int64_t, 5> EnvelopeSegmentLengths(const TEnvelopeShares& shares,
                                                   std::int64_t frames);

// Shapes D bytes of samples. A stereo frame is read from its left sample and
// written to both channels.
void ApplyEnvelope(std::uint8_t* samples, std::int64_t D, bool stereo, bool is16Bit,
                   const TEnvelopeShares& shares);
