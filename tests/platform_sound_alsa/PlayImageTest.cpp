/*
 * Tests the decoding of WAV images held in memory and the arithmetic that plays them.
 * DecodePlayImage turns an image into 16-bit samples or refuses it, ApplyGain scales one sample by
 * a 16-bit volume, and RenderStereo uses the decoded image to fill a stereo buffer from any frame,
 * starting over at the end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <optional>

#include "AlsaTestSupport.h"
#include "platform/sound/alsa/PlayImage.h"

namespace {

// A smaller available cuts the image short without copying it; the min keeps the length within the
// vector.
std::optional<TPlayImage> Decode(const std::vector<char>& image, std::size_t available = SIZE_MAX) {
  std::string error;
  return DecodePlayImage(reinterpret_cast<const unsigned char*>(image.data()),
                         std::min(available, image.size()), error);
}

TEST(PlayImage, TakesEveryFormatTheToneGeneratorMakes) {
  struct TCase {
    unsigned Rate, Bits, Channels;
  };
  for (const TCase c : {TCase{44100, 16, 1}, {96000, 16, 2}, {44100, 8, 2}, {96000, 8, 1}}) {
    const std::vector<int> samples =
        c.Bits == 16 ? std::vector<int>{-32768, 32767, 0, 1} : std::vector<int>{0, 255, 128, 129};
    const auto image = Decode(alsatest::WaveImage(samples, c.Rate, c.Bits, c.Channels));
    ASSERT_TRUE(image) << c.Rate << " " << c.Bits << " " << c.Channels;
    EXPECT_EQ(image->SampleRate, c.Rate);
    EXPECT_EQ(image->Channels, c.Channels);
    EXPECT_EQ(image->Frames(), 4u / c.Channels);
    // Samples of 8 bits are unsigned around 128 and are widened by (s - 128) * 256, so 255 becomes
    // 127 * 256 = 32512 and 129 becomes 256.
    const std::vector<std::int16_t> expected =
        c.Bits == 16 ? std::vector<std::int16_t>{-32768, 32767, 0, 1}
                     : std::vector<std::int16_t>{-32768, 32512, 0, 256};
    EXPECT_EQ(image->Samples, expected) << "the 32 bytes of padding are not sound";
  }
}

TEST(PlayImage, RefusesImagesItCannotPlay) {
  auto good = alsatest::WaveImage({1, 2, 3, 4}, 44100, 16, 2);
  struct TCase {
    const char* What;
    std::size_t At;
    std::vector<char> Bytes;
  };
  // Each case overwrites the bytes at one offset of a good image, so that a single header field is
  // wrong.
  const TCase cases[] = {
      {"not RIFF", 0, {'R', 'I', 'F', 'X'}},
      {"24 bits", 34, {24, 0}},
      {"no channels", 22, {0, 0}},
      {"not PCM", 20, {3, 0}},
      {"rate 0", 24, {0, 0, 0, 0}},
      {"no data chunk", 36, {'d', 'a', 't', 'x'}},
      {"huge RIFF size", 4, {'\xff', '\xff', '\xff', '\x7f'}},
  };
  for (const auto& c : cases) {
    auto image = good;
    std::copy(c.Bytes.begin(), c.Bytes.end(), image.begin() + static_cast<long>(c.At));
    EXPECT_FALSE(Decode(image)) << c.What;
  }
  EXPECT_FALSE(Decode(good, 30)) << "cut short";
}

TEST(PlayImage, GainRoundsToTheNearestAndKeepsFullScale) {
  struct TCase {
    int Sample;
    unsigned Volume;
    int Expected;
  };
  // The gain is volume / 65535, rounded to the nearest with the same result for both signs: 1 at
  // 32768 is just over a half and gives 1, at 32767 just under and gives 0.
  const TCase cases[] = {
      {32767, 65535, 32767},   {-32768, 65535, -32768}, {-32768, 0, 0}, {1, 32767, 0},
      {1, 32768, 1},           {-1, 32768, -1},         {-1, 32767, 0}, {10000, 41942, 6400},
      {-32768, 32768, -16384}, {32767, 1, 0},           {32767, 2, 1},  {-32768, 2, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ApplyGain(static_cast<std::int16_t>(c.Sample), static_cast<std::uint16_t>(c.Volume)),
              c.Expected)
        << c.Sample << " x " << c.Volume;
    EXPECT_EQ(c.Expected, alsatest::Scaled(c.Sample, c.Volume)) << "the table itself";
  }
}

TEST(PlayImage, RenderWrapsAroundTheImage) {
  const auto image = Decode(alsatest::WaveImage({100, -100, 200, -200, 300, -300}, 44100, 16, 2));
  ASSERT_TRUE(image);
  std::int16_t out[10];
  // The low word is the left volume and the high word the right. Five frames from frame 2 of three
  // are frames 2, 0, 1, 2, 0, with the right channel at about half.
  RenderStereo(*image, 2, 5, 65535u | (32768u << 16), out);
  const std::int16_t expected[10] = {300, -150, 100, -50, 200, -100, 300, -150, 100, -50};
  EXPECT_TRUE(std::equal(std::begin(out), std::end(out), std::begin(expected)));
}

}  // namespace
