/*
 * Renders layers and ready-made waves into plain byte vectors and compares the samples with values
 * worked out by hand. TLayerImage starts as silence, Add mixes a layer into it, and Sample or
 * Samples reads the result back as numbers, so no file header or sound card is involved. Layers
 * added to one image sum in the same bytes, which is how mixed shares are tested. PeriodStarts
 * turns a square wave into frame positions for the tests of period length. The last tests cover
 * loops that hold whole periods and waves given sample by sample.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tonegen/Synthesis.h"

namespace {

// One layer alone in a silent sample area.
struct TLayerImage {
  TWaveFormat Format;
  std::int64_t Frames;
  std::vector<std::uint8_t> Bytes;

  // The area is filled with Bias() because silence is 128 in 8-bit samples and 0 in 16-bit ones,
  // and layers are added to what is already there. With a zero fill, 8-bit samples would start
  // below their low level of 1.
  TLayerImage(TWaveFormat format, std::int64_t frames)
      : Format(format),
        Frames(frames),
        Bytes(static_cast<std::size_t>(frames * format.FrameSize()), format.Bias()) {}

  // The generator is new on each call, so the samples of a noise layer do not depend on the layers
  // added before it.
  void Add(TLayer layer) {
    TNoiseGenerator noise;
    SynthesiseLayer(Bytes.data(), Frames, Format, layer, noise);
  }
  int Sample(std::int64_t frame, int channel = 0) const {
    const std::uint8_t* at =
        Bytes.data() + frame * Format.FrameSize() + channel * Format.BytesPerSample();
    // The cast gives 16-bit samples their sign: the bytes 01 80 read as 32769 and become -32767.
    // 8-bit samples stay unsigned, centred on 128.
    return Format.Is16Bit ? static_cast<std::int16_t>(GetLE16(at)) : at[0];
  }
  std::vector<int> Samples() const {
    std::vector<int> all;
    for (std::int64_t i = 0; i < Frames; ++i) all.push_back(Sample(i));
    return all;
  }
};

// The flags are stereo, 16-bit and high quality, in that order. High quality runs at 96000 frames
// a second, low quality at 44100.
const TWaveFormat Hi16{false, true, true};
const TWaveFormat Lo16{false, true, false};

// Frames at which a square wave drops to its low level: the period starts.
std::vector<std::int64_t> PeriodStarts(const TLayerImage& image) {
  // Frame 0 has no sample before it to drop from, so it is entered by hand. The loop finds the
  // others because a square starts each period at its low level.
  std::vector<std::int64_t> starts{0};
  for (std::int64_t i = 1; i < image.Frames; ++i)
    if (image.Sample(i) < image.Sample(i - 1)) starts.push_back(i);
  return starts;
}

TEST(Synthesis, SineAt980HzStartsEveryPeriodAtZeroWithTheFirstPeriodsStep) {
  TLayerImage image(Hi16, 96000);
  image.Add({100, 980, tgSine});
  const std::vector<int> s = image.Samples();
  EXPECT_EQ(s[0], 0);
  EXPECT_EQ(s[1], 2121);  // sin(2 pi / 97) x 32767, truncated
  for (int j = 1; j < 97; ++j) EXPECT_NE(s[j], 0) << j;
  EXPECT_EQ(s[97], 0);
  EXPECT_EQ(s[98], 2121);
  // 97 frames never land on the crest: the highest value is at j = 24.
  EXPECT_EQ(*std::min_element(s.begin(), s.end()), -32762);
  EXPECT_EQ(*std::max_element(s.begin(), s.end()), 32762);
}

TEST(Synthesis, PeriodBoundariesFollowTheExactPeriodAtHighQuality) {
  TLayerImage image(Hi16, 96000);
  image.Add({100, 980, tgSquare});
  const std::vector<std::int64_t> starts = PeriodStarts(image);
  // 980 x (96000 / 980) falls just short of 96000 in the program's
  // arithmetic: period 981 starts on the last frame.
  ASSERT_EQ(starts.size(), 981u);
  // 96000 / 980 is 97.96 frames, so periods are 97 or 98 long. The 980 gaps between the 981 starts
  // span 95999 frames, which takes 939 periods of 98 and 41 of 97.
  EXPECT_EQ(starts[1], 97);
  EXPECT_EQ(starts[980], 95999);
  EXPECT_EQ(image.Sample(95999), -32767);
  EXPECT_EQ(image.Sample(95998), 32767);
  for (std::size_t k = 1; k < starts.size(); ++k) {
    const std::int64_t length = starts[k] - starts[k - 1];
    EXPECT_TRUE(length == 97 || length == 98) << "period " << k << " has " << length;
  }
}

TEST(Synthesis, PeriodsOf11025HzFillOneSecondExactly) {
  TLayerImage image(Hi16, 96000);
  image.Add({100, 11025, tgSquare});
  const std::vector<std::int64_t> starts = PeriodStarts(image);
  // 96000 / 11025 is 8.71 frames. The last period runs to the end of the area without a start
  // after it, so the loop below checks the lengths of the 11024 before it.
  EXPECT_EQ(starts.size(), 11025u);
  for (std::size_t k = 1; k < starts.size(); ++k) {
    const std::int64_t length = starts[k] - starts[k - 1];
    EXPECT_TRUE(length == 8 || length == 9) << "period " << k;
  }
}

TEST(Synthesis, At44100EveryPeriodOf980HzHas45Frames) {
  TLayerImage image(Lo16, 44100);
  image.Add({100, 980, tgSine});
  // 44100 / 980 is exactly 45, so no period needs an extra frame and each sample can be compared
  // with its place in the first period.
  for (std::int64_t i = 45; i < image.Frames; ++i)
    ASSERT_EQ(image.Sample(i), image.Sample(i % 45)) << i;
  EXPECT_EQ(image.Sample(45), 0);
}

TEST(Synthesis, SquareAlternatesBetweenFullLevelsHalfAPeriodEach) {
  TLayerImage image(Lo16, 90);
  image.Add({100, 980, tgSquare});  // 45 frames, Half 22
  for (std::int64_t i = 0; i < 90; ++i) {
    // Half is 45 / 2 rounded down, which leaves 22 low frames and 23 high ones. The 90 frames hold
    // two periods, so the wrap is checked too.
    EXPECT_EQ(image.Sample(i), i % 45 < 22 ? -32767 : 32767) << i;
  }
}

TEST(Synthesis, SinesReachFullScaleWhereAPeriodHasItsCrest) {
  // 1000 Hz at 96000 per second: 96 frames, crest and trough on a frame.
  TLayerImage wide(Hi16, 96000);
  wide.Add({100, 1000, tgSine});
  const std::vector<int> w = wide.Samples();
  // A quarter of 96 is 24 and three quarters 72, so both extremes fall on whole frames, unlike the
  // 97-frame period of 980 Hz.
  EXPECT_EQ(w[24], 32767);
  EXPECT_EQ(w[72], -32767);
  EXPECT_EQ(*std::min_element(w.begin(), w.end()), -32767);
  EXPECT_EQ(*std::max_element(w.begin(), w.end()), 32767);

  TLayerImage image(TWaveFormat{false, false, true}, 96000);
  image.Add({100, 1000, tgSine});
  const std::vector<int> s = image.Samples();
  EXPECT_EQ(s[0], 128);
  // Full scale is 127 either side of the bias: 128 - 127 = 1 and 128 + 127 = 255. The byte 0 is
  // not used.
  EXPECT_EQ(*std::min_element(s.begin(), s.end()), 1);
  EXPECT_EQ(*std::max_element(s.begin(), s.end()), 255);
}

TEST(Synthesis, EightBitSquareOfAPartShareTruncatesAfterTheBias) {
  // Low = 70 x -127 / 100 = -88.9; the byte is (-88.9 + 128) truncated = 39,
  // not 128 + (-88).
  TLayerImage image(TWaveFormat{false, false, false}, 45);
  image.Add({70, 980, tgSquare});
  EXPECT_EQ(image.Sample(0), 39);
  // 128 + 88.9 = 216.9 truncates to 216, so the same share lies 89 below the bias but 88 above it.
  EXPECT_EQ(image.Sample(44), 128 + 88);  // 70 x 127 / 100 = 88.9
}

TEST(Synthesis, StereoFramesCarryTheSameValueInBothChannels) {
  for (const TWaveFormat format :
       {TWaveFormat{true, true, true}, TWaveFormat{true, false, false}}) {
    TLayerImage image(format, 2000);
    image.Add({60, 440, tgSine});
    image.Add({40, 1500, tgTriangle});
    for (std::int64_t i = 0; i < image.Frames; ++i)
      ASSERT_EQ(image.Sample(i, 0), image.Sample(i, 1));
  }
}

TEST(Synthesis, TriangleAndSawtoothRampFromTheLowLevel) {
  TLayerImage triangle(Lo16, 45);
  triangle.Add({100, 980, tgTriangle});  // Half 22, step 65534 / 22
  EXPECT_EQ(triangle.Sample(0), -32767);
  EXPECT_EQ(triangle.Sample(1), -29788);  // -32767 + 2978.8, toward zero
  // 22 steps of 65534 / 22 climb the whole range, so the crest falls on the first frame of the
  // falling half.
  EXPECT_EQ(triangle.Sample(22), 32767);
  EXPECT_EQ(triangle.Sample(44), -32767);  // held at Low once it falls below

  TLayerImage saw(Lo16, 46);
  saw.Add({100, 980, tgSawtooth});  // step 65534 / 45
  EXPECT_EQ(saw.Sample(0), -32767);
  // 44 steps of 1456.3 give -32767 + 64077.7 = 31310.7, cut to 31310. The saw stops one step short
  // of the top, and frame 45, the reason for a 46-frame area, starts again at the low level.
  EXPECT_EQ(saw.Sample(44), 31310);
  EXPECT_EQ(saw.Sample(45), -32767);
}

TEST(Synthesis, ATriangleTooFastForARisingHalfAddsNothing) {
  // 32767 Hz at 44100 per second: P is 1.35, so Half is 0.
  TLayerImage image(Lo16, 1000);
  image.Add({100, 32767, tgTriangle});
  for (int s : image.Samples()) ASSERT_EQ(s, 0);
}

TEST(Synthesis, NoiseDrawsFromTheComponentsOwnGenerator) {
  TLayerImage image(Hi16, 3);
  image.Add({100, 440, tgNoise});
  // The exact values pin both the generator's starting state and the scaling of its draws; a
  // change to either alters the noise users get.
  EXPECT_EQ(image.Sample(0), -30711);
  EXPECT_EQ(image.Sample(1), 23661);
  EXPECT_EQ(image.Sample(2), -19491);

  TLayerImage unknown(Hi16, 3);
  // A waveform value of 9 has to be rendered as noise. Equal bytes can be expected because Add
  // starts both images from a new generator.
  unknown.Add({100, 440, static_cast<TTGWave>(9)});
  EXPECT_EQ(unknown.Bytes, image.Bytes);
}

TEST(Synthesis, NoiseStaysWithinFullScale) {
  TLayerImage image(Hi16, 200000);
  image.Add({100, 440, tgNoise});
  const std::vector<int> s = image.Samples();
  EXPECT_GE(*std::min_element(s.begin(), s.end()), -32767);
  EXPECT_LE(*std::max_element(s.begin(), s.end()), 32767);
}

TEST(Synthesis, LayersWithoutShareOrFrequencyAddNothing) {
  // A share of zero or less silences a layer, and so does a frequency of zero or less, even for
  // noise.
  for (const TLayer layer : {TLayer{0, 440, tgSine}, TLayer{-5, 440, tgSquare},
                             TLayer{50, 0, tgSine}, TLayer{50, -3, tgNoise}}) {
    TLayerImage image(Hi16, 500);
    image.Add(layer);
    for (int s : image.Samples()) ASSERT_EQ(s, 0);
  }
}

TEST(Synthesis, SharesAddUpWithoutLeavingFullScale) {
  TLayerImage image(Hi16, 96000);
  image.Add({70, 500, tgSquare});
  image.Add({30, 1000, tgSquare});
  const std::vector<int> s = image.Samples();
  // Each share is truncated before the sum: 22936.9 becomes 22936 and 9830.1 becomes 9830,
  // together 32766. Both squares are low at frame 0 and both are high in the last quarter of the
  // 500 Hz period, so the sums are reached.
  EXPECT_EQ(*std::min_element(s.begin(), s.end()), -22936 - 9830);
  EXPECT_EQ(*std::max_element(s.begin(), s.end()), 22936 + 9830);
}

}  // namespace

namespace {

// A loop for any frequency: whole periods in it, the tone within a part in ten
// million of the one asked, and no longer than it needs to be.
TEST(ExactLoop, HoldsWholePeriodsOfTheFrequencyAsked) {
  // 980 and 96000 share the factor 20, so 49 periods fill 4800 frames exactly and no shorter loop
  // does.
  const struct {
    double Hertz;
    std::int64_t Periods, Frames;  // 0 frames: only the accuracy is checked
  } cases[] = {
      {1000.0, 1, 96}, {980.0, 49, 4800}, {21.45, 0, 0},      {20.0, 1, 4800},
      {24.49, 0, 0},   {19952.62, 0, 0},  {123.456789, 0, 0},
  };
  constexpr std::uint32_t Rate = 96000;
  constexpr std::int64_t Longest = std::int64_t{1} << 23;
  for (const auto& c : cases) {
    const TExactLoop loop = ExactLoopFor(c.Hertz, Rate, Longest);
    ASSERT_GT(loop.Frames, 0) << c.Hertz;
    EXPECT_LE(loop.Frames, Longest) << c.Hertz;
    EXPECT_NEAR(loop.Hertz(Rate) / c.Hertz, 1.0, 1e-7) << c.Hertz;
    if (c.Frames > 0) {
      EXPECT_EQ(loop.Periods, c.Periods) << c.Hertz;
      EXPECT_EQ(loop.Frames, c.Frames) << c.Hertz;
    }
  }
  // A loop of 0 frames is the answer when there is no frequency or no room for one.
  EXPECT_EQ(ExactLoopFor(0.0, Rate, Longest).Frames, 0);
  EXPECT_EQ(ExactLoopFor(1000.0, Rate, 0).Frames, 0);
}

TEST(Synthesis, AWaveGivenSampleBySamplePlaysAtTheLayersShareAndRepeats) {
  // 1 is the crest of the layer's sine; beyond [-1, 1] is held at it.
  const std::vector<double> wave{0.0, 1.0, -1.0, 0.5, 2.0, -3.0};
  const struct {
    TWaveFormat Format;
    int Share;
    std::vector<int> Expected;
  } cases[] = {
      {Hi16, 100, {0, 32767, -32767, 16383, 32767, -32767, 0, 32767}},
      {Hi16, 50, {0, 16383, -16383, 8191, 16383, -16383, 0, 16383}},
      {TWaveFormat{false, false, true}, 100, {128, 255, 1, 191, 255, 1, 128, 255}},
  };
  // Eight frames of a six-sample wave make the last two repeat the first two. Products are
  // truncated: 0.5 x 32767 gives 16383, and in 8 bits 128 + 63.5 gives 191.
  for (const auto& c : cases) {
    TLayerImage image(c.Format, 8);
    SynthesiseWave(image.Bytes.data(), image.Frames, c.Format, {c.Share, 1000, tgSine}, wave);
    EXPECT_EQ(image.Samples(), c.Expected) << c.Share;
  }
  // No share or no wave adds nothing.
  TLayerImage image(Hi16, 4);
  SynthesiseWave(image.Bytes.data(), image.Frames, Hi16, {0, 1000, tgSine}, wave);
  SynthesiseWave(image.Bytes.data(), image.Frames, Hi16, {100, 1000, tgSine}, {});
  EXPECT_EQ(image.Samples(), std::vector<int>(4, 0));
}

}  // namespace
