/*
 * Makes an ALSA card the active sound system and drives it through the global wave, mixer and
 * PlaySound calls, as the program does. TActiveCard holds the card in place for one test, so a
 * volume set in one does not carry over to the next. Where sound is played, the device writes it
 * to a file, which is compared with the image's samples scaled by the volume.
 */
#include <gtest/gtest.h>

#include "AlsaTestSupport.h"
#include "platform/sound/CardSystem.h"
#include "platform/sound/alsa/AlsaCard.h"

namespace {

using alsatest::TAlsaConfig;

// Makes the card the active one for the test's length, so the program's own
// calls reach it; the `none` card comes back afterwards.
class TActiveCard {
 public:
  explicit TActiveCard(std::string_view device) {
    // Comes before the card is made, so that device names are looked up in the tests' own
    // configuration.
    TAlsaConfig::Get();
    std::string error;
    auto card = MakeAlsaCard(device, error);
    EXPECT_TRUE(card) << error;
    EXPECT_EQ(error, "");
    // Ownership passes to the active slot; the destructor gives the card up by clearing that slot.
    SetActiveCard(std::move(card));
  }
  ~TActiveCard() { SetActiveSoundSystem(nullptr); }
  // A copy's destructor would take the card away while the first object still needs it.
  TActiveCard(const TActiveCard&) = delete;
  TActiveCard& operator=(const TActiveCard&) = delete;
};

TEST(AlsaCard, MalformedDeviceNamesAreRefusedWithOneLine) {
  for (const char* name : {"", "hw:", "hw 1", ":1", "plughw:CARD='x", "a\nb", "{type hw}"}) {
    std::string error;
    EXPECT_FALSE(MakeAlsaCard(name, error)) << name;
    // rfind from position 0 can match only at the start, so this checks the prefix without
    // searching the whole text.
    EXPECT_EQ(error.rfind("--device: ", 0), 0u) << name << ": " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << name;
  }
  std::string error;
  // The letters are ordinary ones, so it is the length of 300 that has to be refused.
  EXPECT_FALSE(MakeAlsaCard(std::string(300, 'x'), error));
  EXPECT_NE(error, "");
}

TEST(AlsaCard, MissingDeviceShowsAsNoDevicesAndNoMixer) {
  // The card is still made for a device that cannot be opened; the absence shows in the counts and
  // in the calls that fail.
  TActiveCard card("brindavel_absent");
  EXPECT_EQ(waveInGetNumDevs(), 0u);
  EXPECT_EQ(waveOutGetNumDevs(), 0u);
  EXPECT_EQ(mixerGetNumDevs(), 0u);
  // Starts at a value other than 0, so the 0 expected below proves that the failed open wrote it.
  HWAVEIN handle = 7;
  const WAVEFORMATEX format = alsatest::CaptureFormat();
  EXPECT_EQ(waveInOpen(&handle, WAVE_MAPPER, &format, 1, 0, CALLBACK_WINDOW),
            static_cast<MMRESULT>(MMSYSERR_BADDEVICEID));
  EXPECT_EQ(handle, 0u);
  MIXERLINEA line;
  line.cbStruct = sizeof line;
  line.dwComponentType = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
  EXPECT_NE(mixerGetLineInfoA(0, &line, MIXER_GETLINEINFOF_COMPONENTTYPE), 0u);
  DWORD volume = 0;
  EXPECT_NE(waveOutGetVolume(0, &volume), 0u);
  // A well-formed image, so that the missing device is the one reason left for PlaySoundA to
  // return 0.
  const auto image = alsatest::WaveImage({1, 2, 3, 4}, 44100, 16, 1);
  EXPECT_EQ(PlaySoundA(image.data(), 0, SND_MEMORY | SND_ASYNC | SND_LOOP), 0);
}

TEST(AlsaCard, DeviceThatOpensCountsForBothDirectionsButHasNoMixer) {
  TActiveCard card("brindavel_in");
  EXPECT_EQ(waveInGetNumDevs(), 1u);
  EXPECT_EQ(waveOutGetNumDevs(), 1u);
  EXPECT_EQ(mixerGetNumDevs(), 0u) << "the file device stands for no card";
  MIXERLINEA line;
  line.cbStruct = sizeof line;
  line.dwComponentType = MIXERLINE_COMPONENTTYPE_SRC_LINE;
  EXPECT_NE(mixerGetLineInfoA(0, &line, MIXER_GETLINEINFOF_COMPONENTTYPE), 0u);
}

TEST(AlsaCard, OutputVolumeIsKeptPerChannelAndCapsSayLeftAndRight) {
  TActiveCard card("brindavel_out");
  WAVEOUTCAPSA caps;
  ASSERT_EQ(waveOutGetDevCapsA(0, &caps, sizeof caps), 0u);
  EXPECT_TRUE(caps.dwSupport & WAVECAPS_LRVOLUME);
  EXPECT_EQ(caps.wChannels, 2);
  DWORD volume = 0;
  ASSERT_EQ(waveOutGetVolume(0, &volume), 0u);
  EXPECT_EQ(volume, 0xFFFFFFFFu) << "full volume until set";
  // The low 16 bits are the left channel and the high 16 the right: 41942 sets left to 41942 /
  // 65535, about 64 %, and right to 0.
  ASSERT_EQ(waveOutSetVolume(0, 41942u), 0u);
  ASSERT_EQ(waveOutGetVolume(0, &volume), 0u);
  EXPECT_EQ(volume, 41942u);
  // There is one output device, number 0, so 1 is the first number out of range.
  EXPECT_EQ(waveOutSetVolume(1, 0), static_cast<MMRESULT>(MMSYSERR_BADDEVICEID));
}

TEST(AlsaCard, PlaySoundLoopsAMemoryImageAtTheOutputVolumeUntilStopped) {
  TActiveCard card("brindavel_out");
  std::vector<int> samples;
  // Climbs from -16320 to 16286 in steps of 34, so neighbouring frames still differ after scaling
  // and a skipped or repeated one shows.
  for (int i = 0; i < 960; ++i) samples.push_back(i * 34 - 16320);
  auto image = alsatest::WaveImage(samples, 96000, 16, 1);
  ASSERT_EQ(waveOutSetVolume(0, 41942u), 0u);
  ASSERT_EQ(PlaySoundA(image.data(), 0, SND_MEMORY | SND_ASYNC | SND_LOOP), 1);
  // The player keeps its own copy: the image may change at once.
  std::fill(image.begin() + 44, image.end(), 0);
  // One pass is 960 stereo frames of 4 bytes, 3840 bytes, so this waits for more than four passes.
  ASSERT_TRUE(alsatest::Eventually([] { return TAlsaConfig::Get().PlayedSize() > 4 * 3840u; }));
  // A null sound stops the loop; the file is read after that, when nothing is being added to it.
  PlaySoundA(nullptr, 0, 0);
  const auto played = alsatest::AsSamples(TAlsaConfig::Get().Played());
  ASSERT_GE(played.size(), 8 * 960u);
  // The mono image comes out on both channels: left at the set volume, right silent because its
  // half of the volume is 0. The remainder checks the seam between passes too.
  for (std::size_t frame = 0; frame < played.size() / 2; ++frame) {
    ASSERT_EQ(played[2 * frame], alsatest::Scaled(samples[frame % 960], 41942)) << frame;
    ASSERT_EQ(played[2 * frame + 1], 0) << frame;
  }
}

TEST(AlsaCard, PlaySoundRefusesWhatIsNotAnImageInMemory) {
  TActiveCard card("brindavel_out");
  const auto image = alsatest::WaveImage({1, 2, 3, 4}, 44100, 16, 1);
  EXPECT_EQ(PlaySoundA(image.data(), 0, SND_ASYNC), 0) << "a file name is not played";
  auto threeChannels = alsatest::WaveImage({1, 2, 3}, 44100, 16, 3);
  EXPECT_EQ(PlaySoundA(threeChannels.data(), 0, SND_MEMORY), 0);
  // The rest of the array is filled with zeros, so a parser looking past the first four letters
  // still reads defined bytes.
  const char junk[64] = "RIFX";
  EXPECT_EQ(PlaySoundA(junk, 0, SND_MEMORY | SND_ASYNC), 0);
  // Stopping succeeds even when nothing is playing.
  EXPECT_EQ(PlaySoundA(nullptr, 0, 0), 1);
}

}  // namespace
