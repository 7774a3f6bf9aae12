/*
 * Feeds hand-made WAVE images to ReadRiffImage and checks the frames, samples and refusals that
 * come back. TImageBuilder appends chunks in the order its methods are called, and Image wraps
 * them in the RIFF header and adds trailing bytes that are not sound. Read passes the image on and
 * checks that an error text appears exactly when nothing is returned. The order of the builder
 * calls is part of each case, since a data chunk ahead of the format is refused.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sound/RiffImage.h"

namespace {

// A RIFF/WAVE image built chunk by chunk; each chunk is padded to an even length.
class TImageBuilder {
 public:
  // The claimed size is written as given and need not match the body, which lets a test build a
  // chunk that lies about its length. The pad byte after an odd body is not part of the size.
  TImageBuilder& Chunk(const char* id, const std::vector<char>& body, std::uint32_t claimed) {
    const std::size_t at = Bytes.size();
    Bytes.resize(at + 8);
    std::memcpy(&Bytes[at], id, 4);
    std::memcpy(&Bytes[at + 4], &claimed, 4);
    Bytes.insert(Bytes.end(), body.begin(), body.end());
    if (body.size() % 2 != 0) Bytes.push_back(0);
    return *this;
  }
  TImageBuilder& Chunk(const char* id, const std::vector<char>& body) {
    return Chunk(id, body, static_cast<std::uint32_t>(body.size()));
  }
  TImageBuilder& Format(unsigned channels, unsigned bits, unsigned rate = 44100) {
    std::vector<char> body(16);
    // Bytes in one frame: two channels of 16 bits give 4, and at 44100 frames a second the byte
    // rate becomes 176400.
    const auto align = static_cast<std::uint16_t>(channels * bits / 8);
    const std::uint16_t fields16[] = {1, static_cast<std::uint16_t>(channels)};
    std::memcpy(&body[0], fields16, 4);
    const std::uint32_t fields32[] = {rate, rate * align};
    std::memcpy(&body[4], fields32, 8);
    const std::uint16_t tail[] = {align, static_cast<std::uint16_t>(bits)};
    std::memcpy(&body[12], tail, 4);
    return Chunk("fmt ", body);
  }
  // The image with a RIFF size that covers every chunk, then padding the
  // image's reader must not take for sound.
  std::vector<char> Image() const {
    std::vector<char> image(12 + Bytes.size() + 32, '\x7f');
    std::memcpy(&image[0], "RIFF", 4);
    // The RIFF size counts the four bytes of "WAVE" and the chunks, but neither the first eight
    // bytes nor the 32 bytes of padding at the end.
    const auto size = static_cast<std::uint32_t>(Bytes.size() + 4);
    std::memcpy(&image[4], &size, 4);
    std::memcpy(&image[8], "WAVE", 4);
    std::copy(Bytes.begin(), Bytes.end(), image.begin() + 12);
    return image;
  }

 private:
  std::vector<char> Bytes;
};

std::optional<TRiffImage> Read(const std::vector<char>& image, unsigned maxChannels = 2) {
  std::string error;
  auto read = ReadRiffImage(reinterpret_cast<const unsigned char*>(image.data()), image.size(),
                            maxChannels, error);
  EXPECT_EQ(read.has_value(), error.empty()) << error;
  return read;
}

TEST(RiffImage, SamplesAreReadAsStoredCentredOnZero) {
  // Low byte first: 00 80 is 0x8000, or -32768, and ff 7f is 0x7fff, or 32767. Frames interleave
  // left and right, so eight bytes make two stereo frames.
  const std::vector<char> sixteen = {0, '\x80', '\xff', '\x7f', 1, 0, '\xff', '\xff'};
  auto image = TImageBuilder().Format(2, 16).Chunk("data", sixteen).Image();
  auto read = Read(image);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->Frames, 2u);
  EXPECT_EQ(read->Sample(0, 0), -32768);
  EXPECT_EQ(read->Sample(0, 1), 32767);
  EXPECT_EQ(read->Sample(1, 0), 1);
  EXPECT_EQ(read->Sample(1, 1), -1);

  // Eight-bit samples are stored unsigned with silence at 128, so 0, 255 and 128 must come out as
  // -128, 127 and 0.
  const std::vector<char> eight = {0, '\xff', '\x80'};
  image = TImageBuilder().Format(1, 8, 8000).Chunk("data", eight).Image();
  read = Read(image);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->SampleRate, 8000u);
  EXPECT_EQ(read->Frames, 3u) << "the pad byte after an odd chunk is not sound";
  EXPECT_EQ(read->Sample(0, 0), -128);
  EXPECT_EQ(read->Sample(1, 0), 127);
  EXPECT_EQ(read->Sample(2, 0), 0);
}

TEST(RiffImage, WalksTheChunksWithinTheRiffChunk) {
  const std::vector<char> four(4, 1);
  struct TCase {
    const char* What;
    std::vector<char> Image;
    std::size_t Frames;  // 0: refused
  };
  // Four bytes of 16-bit mono are two frames. The chunk claiming 1,000,000 bytes must still give
  // 2: reading on into the 32 bytes of padding would give 18. Two bytes of 16-bit stereo are less
  // than one 4-byte frame and are refused. The size 0xFFFFFFF0 would wrap a 32-bit offset back
  // into the image, so the data after it must not be found.
  const TCase cases[] = {
      {"an odd-sized chunk before the format",
       TImageBuilder().Chunk("LIST", {'a', 'b', 'c'}).Format(1, 16).Chunk("data", four).Image(), 2},
      {"a format chunk too short is passed over",
       TImageBuilder().Chunk("fmt ", {1, 0}).Format(1, 16).Chunk("data", four).Image(), 2},
      {"a short format chunk alone is no format",
       TImageBuilder().Chunk("fmt ", {1, 0}).Chunk("data", four).Image(), 0},
      {"a data chunk that claims more than the image holds",
       TImageBuilder().Format(1, 16).Chunk("data", four, 1'000'000).Image(), 2},
      {"data before the format", TImageBuilder().Chunk("data", four).Format(1, 16).Image(), 0},
      {"half a frame", TImageBuilder().Format(2, 16).Chunk("data", {1, 2}).Image(), 0},
      {"a chunk size that runs past the end",
       TImageBuilder().Format(1, 16).Chunk("LIST", {}, 0xFFFFFFF0u).Chunk("data", four).Image(), 0},
  };
  for (const auto& c : cases) {
    const auto read = Read(c.Image);
    EXPECT_EQ(read ? read->Frames : 0, c.Frames) << c.What;
  }
}

TEST(RiffImage, ChannelsBeyondTheCardsAreRefused) {
  // Three channels of 16 bits take 6 bytes a frame, so 12 bytes are two frames once the limit
  // allows them.
  const auto image = TImageBuilder().Format(3, 16).Chunk("data", std::vector<char>(12)).Image();
  EXPECT_FALSE(Read(image, 2));
  const auto read = Read(image, 8);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->Channels, 3u);
  EXPECT_EQ(read->Frames, 2u);
}

}  // namespace
