/*
 * Checks how a tone is shaped by attack, hold, decay, sustain and release, first as segment
 * lengths in frames and then as sample values. The length cases call the division of frames
 * directly, while the others fill a buffer with a constant, shape it in place and read it back.
 * Because the input is constant, each output value shows the gain at that frame. The expected
 * numbers pin down where fractions are cut off, so a change of rounding shows up here.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "tonegen/Envelope.h"
#include "tonegen/WaveImage.h"

namespace {

using TLengths = std::array<std::int64_t, 5>;

struct TLengthCase {
  const char* What;
  // Four of the numbers are percentages of the length, but the fourth is the sustain level. The
  // sustain's length is what the others leave: 100 - 10 - 5 - 20 - 30 = 35 % of 9600 is 3360.
  TEnvelopeShares Shares;
  std::int64_t Frames;
  TLengths Lengths;  // attack, hold, decay, sustain, release
};

class EnvelopeLengths : public testing::TestWithParam<TLengthCase> {};

TEST_P(EnvelopeLengths, SegmentsShareTheFrames) {
  const TLengthCase& c = GetParam();
  EXPECT_EQ(EnvelopeSegmentLengths(c.Shares, c.Frames), c.Lengths);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EnvelopeLengths,
    testing::Values(
        TLengthCase{"defaults", {10, 5, 20, 50, 30}, 9600, {960, 480, 1920, 3360, 2880}},
        TLengthCase{"window", {0, 100, 0, 50, 0}, 96000, {0, 96000, 0, 0, 0}},
        // Sum 150: 33 each and the rounding remainder of 1 for the release.
        TLengthCase{"scaled with remainder", {50, 50, 50, 50, 0}, 9600, {3168, 3168, 3168, 0, 96}},
        TLengthCase{"scaled without remainder", {60, 60, 0, 50, 0}, 9600, {4800, 4800, 0, 0, 0}},
        // Nothing takes the frame that truncation leaves over.
        TLengthCase{"frames left over", {33, 33, 34, 50, 0}, 9601, {3168, 3168, 3264, 0, 0}},
        TLengthCase{"sustain to the end", {10, 0, 0, 50, 0}, 9600, {960, 0, 0, 8640, 0}},
        TLengthCase{"segments too short", {1, 1, 1, 50, 1}, 50, {0, 0, 0, 48, 2}},
        TLengthCase{"no frames", {10, 5, 20, 50, 30}, 0, {0, 0, 0, 0, 0}}),
    [](const auto& info) {
      // Test names may hold only letters, digits and underscores, so the spaces are replaced.
      std::string name = info.param.What;
      for (char& c : name)
        if (c == ' ') c = '_';
      return name;
    });

// A constant 16-bit mono signal, shaped.
std::vector<int> Shaped(int value, std::int64_t frames, TEnvelopeShares shares) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(frames * 2));
  for (std::int64_t i = 0; i < frames; ++i)
    PutLE16(&bytes[i * 2], static_cast<std::uint16_t>(value));
  // The two flags are stereo and 16-bit, in that order; the length is in bytes, not frames.
  ApplyEnvelope(bytes.data(), static_cast<std::int64_t>(bytes.size()), false, true, shares);
  std::vector<int> out;
  for (std::int64_t i = 0; i < frames; ++i)
    out.push_back(static_cast<std::int16_t>(GetLE16(&bytes[i * 2])));
  return out;
}

TEST(Envelope, DefaultsRiseHoldFallSustainAndRelease) {
  const std::vector<int> s = Shaped(10000, 9600, {10, 5, 20, 50, 30});
  EXPECT_EQ(s[0], 0);
  EXPECT_EQ(s[480], 4999);  // 480 x 10000 x (1 / 960 held in double)
  EXPECT_EQ(s[959], 9989);
  EXPECT_EQ(s[960], 10000);
  EXPECT_EQ(s[1439], 10000);
  EXPECT_EQ(s[1440], 10000);  // decay, k = 0
  // The drop is truncated, not the sample: 1919 x 5000 / 1920 = 4997.4 becomes 4997 and leaves
  // 5003.
  EXPECT_EQ(s[3359], 5003);
  EXPECT_EQ(s[3360], 5000);
  EXPECT_EQ(s[6719], 5000);
  // The release truncates the sample itself: 5000 x 2879 / 2880 = 4998.3.
  EXPECT_EQ(s[6721], 4998);
  EXPECT_EQ(s[9599], 1);  // gain 50 / (100 x 2880)
}

TEST(Envelope, NegativeSamplesShrinkTowardZero) {
  const std::vector<int> s = Shaped(-10000, 9600, {10, 5, 20, 50, 30});
  // Truncation goes toward zero, so the values mirror the positive ones; rounding down would give
  // -9990.
  EXPECT_EQ(s[959], -9989);
  EXPECT_EQ(s[3359], -5003);
  EXPECT_EQ(s[9599], -1);
}

TEST(Envelope, WindowSettingsLeaveTheSignalAlone) {
  for (int v : Shaped(-1234, 96000, {0, 100, 0, 50, 0})) ASSERT_EQ(v, -1234);
}

TEST(Envelope, SustainZeroFallsToSilence) {
  const std::vector<int> s = Shaped(10000, 9600, {10, 5, 20, 0, 30});
  EXPECT_EQ(s[3359], 6);  // 10000 - 1919 x 10000 / 1920, truncated
  for (std::size_t i = 3360; i < s.size(); ++i) ASSERT_EQ(s[i], 0) << i;
}

TEST(Envelope, SustainFullKeepsTheDecayAtFullLevel) {
  const std::vector<int> s = Shaped(10000, 9600, {10, 5, 20, 100, 30});
  for (std::size_t i = 960; i < 6720; ++i) ASSERT_EQ(s[i], 10000) << i;
  EXPECT_EQ(s[9599], 3);  // 10000 / 2880
}

TEST(Envelope, FramesAfterTheLastSegmentKeepTheirValues) {
  const std::vector<int> s = Shaped(10000, 9601, {33, 33, 34, 50, 0});
  EXPECT_EQ(s[9599], 5002);
  // The three segments cover 9600 frames, so the last one lies beyond them and jumps back to full
  // level.
  EXPECT_EQ(s[9600], 10000);
}

TEST(Envelope, EightBitStereoIsReadFromTheLeftAndWrittenToBoth) {
  std::vector<std::uint8_t> bytes(200);
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    bytes[i] = 228;     // +100
    bytes[i + 1] = 17;  // a right channel that disagrees
  }
  ApplyEnvelope(bytes.data(), 200, true, false, {50, 0, 0, 50, 0});
  EXPECT_EQ(bytes[0], 128);
  EXPECT_EQ(bytes[1], 128);
  // Byte 98 is the left sample of frame 49, inside an attack of 50 frames. Samples of 8 bits are
  // unsigned around 128.
  EXPECT_EQ(bytes[98], 128 + 98);  // 49 x 100 / 50
  EXPECT_EQ(bytes[100], 128 + 50);
  for (std::size_t i = 0; i < bytes.size(); i += 2) ASSERT_EQ(bytes[i], bytes[i + 1]) << i;
}

}  // namespace
