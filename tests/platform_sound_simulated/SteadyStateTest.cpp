/*
 * Checks the calculation of what the inputs see of a wave image, without a card or a recording. An
 * image is decoded by Samples, AnalyseImage turns it into harmonics along with the length of the
 * table needed, and RespondTo applies the options and the part to give left and right samples at
 * 44100 per second. The results are compared with a computed sine or with CircuitResponse, for
 * looping images and for one played once.
 */
#include <gtest/gtest.h>

#include "SimTestSupport.h"
#include "platform/sound/simulated/Circuit.h"
#include "platform/sound/simulated/SteadyState.h"

namespace {

// A refused image fails the test with the decoder's message but does not stop it; the caller then
// goes on with empty samples.
TWaveSamples Samples(const std::vector<char>& image) {
  std::string error;
  auto decoded =
      DecodeWaveImage(reinterpret_cast<const unsigned char*>(image.data()), image.size(), error);
  EXPECT_TRUE(decoded) << error;
  return decoded ? *decoded : TWaveSamples{};
}

// The text must be one that Parse accepts, since the result is dereferenced at once.
TTestPart Part(const char* text) {
  std::string error;
  return *TTestPart::Parse(text, error);
}

TEST(SteadyState, TheMetersToneReachesTheIdealInputsUnchanged) {
  // The one-second image covers exactly 44100 input frames, so one repetition fills the table and
  // the stride is 1.
  const auto spectrum = AnalyseImage(Samples(simtest::MeterImage(980)), true);
  EXPECT_EQ(spectrum->TableFrames, 44100u);
  EXPECT_EQ(spectrum->Stride, 1u);
  const auto table = RespondTo(*spectrum, IdealSimOptions(), Part("open"));
  ASSERT_EQ(table->Right.size(), 44100u);
  double worst = 0;
  for (std::size_t i = 0; i < 44100; ++i) {
    const double expected =
        32767 * std::sin(2 * std::numbers::pi * 980 * static_cast<double>(i) / 44100);
    worst = std::max(worst, std::abs(table->Right[i] - expected));
  }
  // The image's own truncation to whole sample values is all that differs.
  EXPECT_LT(worst, 1.5);
  // An open part draws no current, so nothing drops across the series resistor and both channels
  // must agree to the last bit.
  EXPECT_EQ(table->Left, table->Right);
}

TEST(SteadyState, EachHarmonicIsTheImagesTimesTheCircuitsResponse) {
  TSimOptions options;  // with every flaw
  options.Skew = 3e-6;
  const TTestPart part = Part("(1mH+2)||22k");
  for (double frequency : {980.0, 11025.0}) {
    const auto spectrum = AnalyseImage(Samples(simtest::MeterImage(frequency, 0.8)), true);
    const auto table = RespondTo(*spectrum, options, part);
    const double w = 2 * std::numbers::pi * frequency;
    const TLineResponse circuit = CircuitResponse(options, part, w);
    // The image lasts one second, so its harmonics lie 1 Hz apart and the index equals the
    // frequency: 980 Hz is entry 980.
    const auto harmonic = spectrum->Harmonics[static_cast<std::size_t>(frequency)];
    // The factor 2 is there because a harmonic's coefficient is half the amplitude of the sine,
    // while Content returns the whole amplitude. The rest converts to sample steps.
    const double scale = 2 * 32767 / options.InputFullScale * options.OutputPeak;
    const auto expectedRight = harmonic * circuit.Right * scale;
    // Gain mismatch and skew act on the left channel only. At 11025 Hz the 3 microseconds are
    // about 0.208 radians, at 980 Hz about 0.018.
    const auto expectedLeft = harmonic * circuit.Left * scale * (1 + options.GainMismatch) *
                              std::polar(1.0, -w * options.Skew);
    const auto right = simtest::Content(table->Right, frequency);
    const auto left = simtest::Content(table->Left, frequency);
    EXPECT_LT(std::abs(right - expectedRight), 1e-9 * std::abs(expectedRight)) << frequency;
    EXPECT_LT(std::abs(left - expectedLeft), 1e-9 * std::abs(expectedLeft)) << frequency;
  }
}

TEST(SteadyState, RepetitionsThatEndBetweenInputFramesAreKeptExact) {
  struct TCase {
    unsigned Rate;
    std::size_t Frames;
    std::size_t Table;
    std::size_t Stride;
  };
  // The stride is the number of repetitions after which a loop ends on a whole input frame. For
  // 1056 frames, 1056 * 44100 / 96000 is 485.1, so ten repetitions are needed and the table has
  // 4851 frames.
  const TCase cases[] = {
      {96000, 96000, 44100, 1},  // the meter's second
      {96000, 1440, 1323, 2},    // 15 ms: 661.5 input frames a repetition
      {96000, 1056, 4851, 10},   // 11 ms
      {44100, 661, 661, 1},      // 15 ms at 44100 per second
      {22050, 1000, 2000, 1},
  };
  for (const auto& c : cases) {
    const auto spectrum =
        AnalyseImage(Samples(simtest::SineImage(1000, c.Rate, 16, 1, c.Frames)), true);
    EXPECT_EQ(spectrum->TableFrames, c.Table) << c.Frames;
    EXPECT_EQ(spectrum->Stride, c.Stride) << c.Frames;
  }
  // The 15 ms image holds 15 periods of 1000 Hz: over its two repetitions the
  // table holds 30, and nothing else.
  const auto spectrum = AnalyseImage(Samples(simtest::SineImage(1000, 96000, 16, 1, 1440)), true);
  const auto table = RespondTo(*spectrum, IdealSimOptions(), Part("open"));
  const auto tone = simtest::Content(table->Right, 1000);
  EXPECT_NEAR(std::abs(tone), 32767, 2);
}

TEST(SteadyState, NothingAboveTheInputsNyquistFrequencyAndNoDirectVoltage) {
  // 30000 Hz lies above 22050 Hz. Sampled without a filter it would fold to 44100 - 30000 = 14100
  // Hz at full level, which the peak below would show.
  const auto ultrasonic =
      AnalyseImage(Samples(simtest::SineImage(30000, 96000, 16, 1, 96000)), true);
  const auto table = RespondTo(*ultrasonic, IdealSimOptions(), Part("open"));
  double peak = 0;
  for (double v : table->Right) peak = std::max(peak, std::abs(v));
  // What is left is the image's own rounding, which falls within the band.
  EXPECT_LT(peak, 1.0);

  // 8-bit silence is a bias of 128 plus a direct offset the card does not pass.
  auto image = simtest::SineImage(1000, 44100, 8, 1, 4410, 0.0);
  // Overwrites the samples behind the 44-byte header with a constant 72 steps above the midpoint
  // of 128, a pure direct offset that must vanish.
  for (std::size_t i = 44; i < 44 + 4410; ++i) image[i] = static_cast<char>(200);
  const auto offset =
      RespondTo(*AnalyseImage(Samples(image), true), IdealSimOptions(), Part("open"));
  for (double v : offset->Right) ASSERT_LT(std::abs(v), 1e-6);
}

TEST(SteadyState, ASoundPlayedOnceIsFollowedBySilence) {
  // 9600 frames at 96000 per second are 0.1 seconds, or 4410 input frames. The table must add at
  // least 11025 more, a quarter of a second of silence.
  const auto spectrum = AnalyseImage(Samples(simtest::SineImage(1000, 96000, 16, 1, 9600)), false);
  EXPECT_FALSE(spectrum->Loops);
  EXPECT_GE(spectrum->TableFrames, 4410u + 11025u);
  const auto table = RespondTo(*spectrum, IdealSimOptions(), Part("1k"));
  EXPECT_FALSE(table->Loops);
  // Frame 441 completes ten periods of 1000 Hz, and 11 frames more are almost a quarter period, so
  // this sample lies close to a crest.
  EXPECT_NEAR(std::abs(table->Right[441 + 11]),
              32767 * std::abs(std::sin(2 * std::numbers::pi * 1000 * 452 / 44100.0)), 40);
  double tail = 0;
  // The search starts 441 frames, 10 ms, after the end of the sound, when the ringing has mostly
  // died away.
  for (std::size_t i = 4410 + 441; i < table->Right.size(); ++i)
    tail = std::max(tail, std::abs(table->Right[i]));
  EXPECT_LT(tail, 100) << "the sound has ended, but for the ringing of its cut-off";
}

}  // namespace
