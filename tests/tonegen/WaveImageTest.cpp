/*
 * Checks the 44-byte WAV header field by field, the number of frames for a duration, and how a
 * format is derived from resolution and quality. Multi-byte fields are read back as little-endian,
 * as WAV stores them.
 */
#include <gtest/gtest.h>

#include <string>

#include "tonegen/WaveImage.h"

namespace {

struct THeaderCase {
  bool Stereo, Is16Bit, HighQuality;
  // Size of the sample data in bytes, without the header.
  std::uint32_t D;
  int Channels;
  std::uint32_t Rate, BytesPerSecond;
  int BlockAlign, Bits;
};

class WaveHeader : public testing::TestWithParam<THeaderCase> {};

TEST_P(WaveHeader, DescribesTheSampleData) {
  const THeaderCase c = GetParam();
  std::uint8_t h[WaveHeaderSize];
  WriteWaveHeader(c.Stereo, c.Is16Bit, c.HighQuality, h, c.D);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(h), 4), "RIFF");
  // RIFF counts what follows its first 8 bytes: 44 - 8 = 36 header bytes plus the data.
  EXPECT_EQ(GetLE32(h + 4), c.D + 36);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(h + 8), 8), "WAVEfmt ");
  EXPECT_EQ(GetLE32(h + 16), 16u);
  EXPECT_EQ(GetLE16(h + 20), 1);
  EXPECT_EQ(GetLE16(h + 22), c.Channels);
  EXPECT_EQ(GetLE32(h + 24), c.Rate);
  // Rate times block size, for example 96000 x 4 = 384000 for 16-bit stereo.
  EXPECT_EQ(GetLE32(h + 28), c.BytesPerSecond);
  EXPECT_EQ(GetLE16(h + 32), c.BlockAlign);
  EXPECT_EQ(GetLE16(h + 34), c.Bits);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(h + 36), 4), "data");
  EXPECT_EQ(GetLE32(h + 40), c.D);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, WaveHeader,
    testing::Values(THeaderCase{false, true, true, 192000, 1, 96000, 192000, 2, 16},
                    THeaderCase{true, true, true, 384000, 2, 96000, 384000, 4, 16},
                    THeaderCase{false, false, false, 44100, 1, 44100, 44100, 1, 8},
                    THeaderCase{true, false, true, 1322, 2, 96000, 192000, 2, 8}));

// Part frames are dropped: 15 ms at 44100 is 661.5, giving 661.
TEST(WaveFormat, FramesFollowDurationAndRate) {
  struct {
    std::int64_t Duration;
    std::uint32_t Rate;
    std::int64_t Frames;
  } cases[] = {{1000, 96000, 96000},
               {15, 44100, 661},
               {10, 44100, 441},
               {32767, 96000, 3145632},
               {100, 96000, 9600}};
  for (const auto& c : cases) EXPECT_EQ(FrameCount(c.Duration, c.Rate), c.Frames) << c.Duration;
}

TEST(WaveFormat, AnythingButTheFirstValuesCountsAsEightBitAndLowQuality) {
  const TWaveFormat odd =
      WaveFormatOf(static_cast<TTGResolution>(5), static_cast<TTGQuality>(7), true);
  EXPECT_FALSE(odd.Is16Bit);
  EXPECT_EQ(odd.SampleRate(), 44100u);
  // 8-bit WAV samples are unsigned, with silence at 128.
  EXPECT_EQ(odd.Bias(), 128);
  EXPECT_EQ(odd.FrameSize(), 2);
}

}  // namespace
