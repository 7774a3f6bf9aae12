/*
 * Checks DecodeWaveImage on wave images held in memory. Sound images come from SineImage and are
 * compared with the sine they were made from; the others are made by changing bytes of such an
 * image, so that a single field is out of the ordinary. The decoder must work around extra chunks
 * and an overlong data size, and must refuse the rest with a message.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "SimTestSupport.h"
#include "platform/sound/simulated/WaveImage.h"

namespace {

// An empty result means the image was refused, and error then says why.
std::optional<TWaveSamples> Decode(const std::vector<char>& image, std::string& error) {
  return DecodeWaveImage(reinterpret_cast<const unsigned char*>(image.data()), image.size(), error);
}

TEST(WaveImage, ReadsEveryFormatTheToneGeneratorMakes) {
  for (unsigned rate : {44100u, 96000u}) {
    for (unsigned bits : {8u, 16u}) {
      for (unsigned channels : {1u, 2u}) {
        const auto image = simtest::SineImage(1000, rate, bits, channels, 441);
        std::string error;
        const auto samples = Decode(image, error);
        ASSERT_TRUE(samples) << error;
        EXPECT_EQ(samples->SampleRate, rate);
        ASSERT_EQ(samples->Left.size(), 441u);
        // One step of the sample width: about 0.008 for 8 bits and 0.00003 for 16. The generator
        // truncates, so an error may come near a whole step.
        const double tolerance = bits == 8 ? 1.0 / 127 : 1.0 / 32767;
        for (std::size_t i = 0; i < 441; i += 17) {
          const double expected =
              std::sin(2 * std::numbers::pi * 1000 * static_cast<double>(i) / rate);
          EXPECT_NEAR(samples->Left[i], expected, tolerance)
              << rate << " " << bits << " " << channels;
        }
      }
    }
  }
}

TEST(WaveImage, SkipsOtherChunksAndKeepsWithinTheRiffChunk) {
  auto image = simtest::SineImage(1000, 44100, 16, 1, 100);
  // an odd-sized chunk before the data, padded to an even length
  std::vector<char> extra = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
  // Offset 36 lies between the format chunk and the data chunk. The new chunk has 8 bytes of
  // header, 3 of content and one of padding; a reader that ignored the padding would look for the
  // next chunk one byte too early.
  image.insert(image.begin() + 36, extra.begin(), extra.end());
  std::uint32_t riff;
  std::memcpy(&riff, &image[4], 4);
  // The RIFF size must grow with the image. Otherwise the data would be cut to the old end and
  // lose 12 bytes, leaving 94 of the 100 frames.
  riff += static_cast<std::uint32_t>(extra.size());
  std::memcpy(&image[4], &riff, 4);
  std::string error;
  auto samples = Decode(image, error);
  ASSERT_TRUE(samples) << error;
  EXPECT_EQ(samples->Left.size(), 100u);

  // A data chunk that claims more than the RIFF chunk holds is cut to it.
  auto image2 = simtest::SineImage(1000, 44100, 16, 1, 100);
  const std::uint32_t huge = 1'000'000;
  // Offset 40 is the size field of the data chunk. The image really holds 200 bytes there, so 100
  // frames must come out despite the claim of a million bytes.
  std::memcpy(&image2[40], &huge, 4);
  samples = Decode(image2, error);
  ASSERT_TRUE(samples) << error;
  EXPECT_EQ(samples->Left.size(), 100u);
}

TEST(WaveImage, RefusesWhatItCannotPlay) {
  const auto good = simtest::SineImage(1000, 44100, 16, 1, 100);
  struct TCase {
    const char* What;
    std::size_t Offset;
    std::vector<char> Bytes;
  };
  // Offsets count from the start of the 44-byte header: 20 is the format tag, 22 the channels, 24
  // the rate, 32 the block alignment, 34 the bits and 40 the data size. An alignment of 3, for
  // example, contradicts 16-bit mono, which needs 2.
  const TCase cases[] = {
      {"not RIFF", 0, {'R', 'I', 'F', 'X'}},
      {"not WAVE", 8, {'A', 'V', 'I', ' '}},
      {"not PCM", 20, {3, 0}},
      {"24-bit", 34, {24, 0}},
      {"block alignment", 32, {3, 0}},
      {"no channels", 22, {0, 0}},
      {"rate 0", 24, {0, 0, 0, 0}},
      {"no format chunk", 12, {'f', 'm', 'x', ' '}},
      {"no data chunk", 36, {'d', 'a', 't', 'x'}},
      {"empty data", 40, {0, 0, 0, 0}},
      {"RIFF size beyond reason", 4, {0, 0, 0, 0x7F}},
  };
  for (const auto& c : cases) {
    // Each case starts from a fresh copy, so that it has one defect and no other can cause the
    // refusal.
    auto image = good;
    std::memcpy(&image[c.Offset], c.Bytes.data(), c.Bytes.size());
    std::string error;
    EXPECT_FALSE(Decode(image, error)) << c.What;
    EXPECT_FALSE(error.empty()) << c.What;
  }
  std::string error;
  EXPECT_FALSE(DecodeWaveImage(nullptr, 0, error));
  // 30 bytes end inside the format chunk, which reaches to offset 35.
  EXPECT_FALSE(DecodeWaveImage(reinterpret_cast<const unsigned char*>(good.data()), 30, error))
      << "the header alone holds no sound";
}

}  // namespace
