// The rates the meter may run at: what each makes of the buffer, the test
// band and the frequencies auto may choose, and that nothing moves on a rate
// it cannot run at.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/FrequencyChoice.h"
#include "engine/MeterState.h"
#include "engine/TestFrequencies.h"

namespace {

// Back to the instrument's own rate, whatever a test left.
struct SampleRate : testing::Test {
  void TearDown() override { ASSERT_TRUE(SelectSampleRate(StartSampleRate)); }
};

TEST_F(SampleRate, EachRateKeepsItsBufferNearItsLengthInTimeAndRaisesTheBand) {
  const struct {
    int Rate;
    int Frames;
    int Top;
    int LastAuto;
    std::string TopText;  // in kHz, as a refusal names it
  } cases[] = {
      {44100, 16384, 20000, 20000, "20"},     {48000, 16384, 21600, 20000, "21.6"},
      {88200, 32768, 39690, 20000, "39.69"},  {96000, 32768, 43200, 40000, "43.2"},
      {176400, 65536, 79380, 40000, "79.38"}, {192000, 65536, 86400, 80000, "86.4"},
  };
  auto state = std::make_unique<TMeterState>();
  for (const auto& c : cases) {
    ASSERT_TRUE(SelectSampleRate(c.Rate)) << c.Rate;
    ApplyStartValues(*state);
    EXPECT_EQ(state->SampleRate, c.Rate);
    EXPECT_EQ(FrameCount(*state), c.Frames) << c.Rate;
    EXPECT_NEAR(static_cast<double>(c.Frames) / c.Rate, 0.36, 0.03) << c.Rate;
    EXPECT_EQ(HighestTestFrequency, c.Top) << c.Rate;
    EXPECT_EQ(AutoFrequencies().back(), c.LastAuto) << c.Rate;
    EXPECT_TRUE(ReadTestFrequency(std::to_string(c.Top)).has_value()) << c.Rate;
    EXPECT_FALSE(ReadTestFrequency(std::to_string(c.Top + 1)).has_value()) << c.Rate;
    EXPECT_NE(FrequencyChoiceRefusal("").find(" to " + c.TopText + " kHz,"), std::string::npos)
        << FrequencyChoiceRefusal("");
  }
}

TEST_F(SampleRate, ARateTheMeterCannotRunAtChangesNothing) {
  ASSERT_TRUE(SelectSampleRate(96000));
  for (const int rate : {0, -96000, 22050, 44101, 384000}) {
    EXPECT_FALSE(SelectSampleRate(rate)) << rate;
    EXPECT_EQ(SelectedSampleRate(), 96000) << rate;
    EXPECT_EQ(HighestTestFrequency, 43200) << rate;
  }
}

}  // namespace
