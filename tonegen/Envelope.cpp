/*
 * Shapes finished samples in place with a gain that rises, holds, falls, stays level and fades.
 * ApplyEnvelope turns bytes into frames, gets the segment lengths from EnvelopeSegmentLengths, and
 * walks the segments in order with one gain constant for each. Samples are handled as signed
 * integers whatever their width, and fractions are cut toward zero.
 */
#include "tonegen/Envelope.h"

#include "tonegen/WaveImage.h"

namespace {

using Extended = long double;

// Percentages of the duration that add up to 100. Sustain is a length here, the part the other
// four leave over, while in TEnvelopeShares it is a level.
struct TLengthShares {
  std::int64_t Attack, Hold, Decay, Sustain, Release;
};

// Lengths longer than the whole are scaled back to 100; the rounding
// remainder goes to the release.
TLengthShares ScaledShares(const TEnvelopeShares& shares) {
  std::int64_t a = shares.Attack, h = shares.Hold, d = shares.Decay, r = shares.Release;
  const std::int64_t sum = a + h + d + r;
  // Shares 50, 30, 40, 30 sum to 150 and become 33, 20, 26 and, for the release, 100 - 79 = 21.
  // The sustain then gets no length.
  if (sum > 100) {
    a = a * 100 / sum;
    h = h * 100 / sum;
    d = d * 100 / sum;
    r = 100 - a - h - d;
  }
  return {a, h, d, 100 - (a + h + d + r), r};
}

// Gives 8-bit samples, stored unsigned around 128, and 16-bit little-endian ones the same signed
// form, so the gain acts around silence. It borrows the buffer and checks no bounds.
class TSampleAccess {
 public:
  TSampleAccess(std::uint8_t* samples, bool stereo, bool is16Bit)
      : Samples(samples),
        Stereo(stereo),
        Is16Bit(is16Bit),
        FrameSize((is16Bit ? 2 : 1) * (stereo ? 2 : 1)) {}

  std::int64_t Read(std::int64_t frame) const {
    const std::uint8_t* at = Samples + frame * FrameSize;
    return Is16Bit ? std::int64_t{static_cast<std::int16_t>(GetLE16(at))}
                   : std::int64_t{at[0]} - 128;
  }
  void Write(std::int64_t frame, std::int64_t value) const {
    std::uint8_t* at = Samples + frame * FrameSize;
    if (Is16Bit) {
      const auto sample = static_cast<std::uint16_t>(value);
      PutLE16(at, sample);
      if (Stereo) PutLE16(at + 2, sample);
    } else {
      const auto sample = static_cast<std::uint8_t>(value + 128);
      at[0] = sample;
      if (Stereo) at[1] = sample;
    }
  }

 private:
  std::uint8_t* Samples;
  bool Stereo;
  bool Is16Bit;
  int FrameSize;
};

// The product is formed in Extended before the cut, and the width shows: for L = 3 the double G
// lies just under 1/3, so a product of 3 gives 0 where long double is wider than double, not 1.
std::int64_t Scaled(std::int64_t product, double G) {
  return static_cast<std::int64_t>(Extended(product) * G);
}

}  // namespace

std::array<std::int64_t, 5> EnvelopeSegmentLengths(const TEnvelopeShares& shares,
                                                   std::int64_t frames) {
  const TLengthShares s = ScaledShares(shares);
  const std::int64_t share[5] = {s.Attack, s.Hold, s.Decay, s.Sustain, s.Release};
  std::array<std::int64_t, 5> lengths{};
  std::int64_t used = 0;
  for (int segment = egAttack; segment <= egRelease; ++segment) {
    std::int64_t length;
    // The release, or the sustain when there is no release, takes the frames that the divisions
    // cut off: shares of 33 attack and 33 decay over 10 frames give 3, 3 and a sustain of 4
    // instead of 3.
    if (segment == egRelease || (segment == egSustain && s.Release == 0)) {
      length = frames - used;
    } else {
      length = share[segment] * frames / 100;
    }
    if (share[segment] == 0 || length <= 0) continue;
    lengths[segment] = length;
    used += length;
  }
  return lengths;
}

void ApplyEnvelope(std::uint8_t* samples, std::int64_t D, bool stereo, bool is16Bit,
                   const TEnvelopeShares& shares) {
  const std::int64_t frameSize = (is16Bit ? 2 : 1) * (stereo ? 2 : 1);
  // Bytes after the last whole frame stay untouched.
  const std::int64_t frames = D / frameSize;
  const std::array<std::int64_t, 5> lengths = EnvelopeSegmentLengths(shares, frames);
  const TSampleAccess access(samples, stereo, is16Bit);
  const Extended s = shares.Sustain;

  std::int64_t start = 0;
  for (int segment = egAttack; segment <= egRelease; ++segment) {
    const std::int64_t L = lengths[segment];
    // Skipping empty segments also keeps the divisions by L below from dividing by zero.
    if (L == 0) continue;
    double G = 1;
    switch (segment) {
      case egAttack:
        G = static_cast<double>(1.0L / L);
        break;
      case egDecay:
        // The loss per frame: with s = 60 and L = 4 it is 0.1, so the gains run 1, 0.9, 0.8, 0.7
        // and the sustain goes on at 0.6.
        G = static_cast<double>((100 - s) / L / 100);
        break;
      case egSustain:
        G = static_cast<double>(s / 100);
        break;
      case egRelease:
        // With s = 60 and L = 4 this is 0.15, and counting down from L gives 0.6, 0.45, 0.3, 0.15;
        // the last frame is not yet silent.
        G = static_cast<double>(s / 100 / L);
        break;
      default:
        break;
    }
    if (segment != egHold) {
      for (std::int64_t k = 0; k < L; ++k) {
        const std::int64_t B = access.Read(start + k);
        std::int64_t value;
        switch (segment) {
          case egAttack:
            value = Scaled(k * B, G);
            break;
          case egDecay:
            // Cutting the loss instead of the result leans toward the louder value: a sample of 5
            // with a loss of 0.5 stays 5, where 5 * 0.9 would be cut to 4.
            value = B - Scaled(k * B, G);
            break;
          case egSustain:
            value = static_cast<std::int64_t>(Extended(B) * G);
            break;
          default:
            value = Scaled((L - k) * B, G);
            break;
        }
        access.Write(start + k, value);
      }
    }
    start += L;
  }
}
