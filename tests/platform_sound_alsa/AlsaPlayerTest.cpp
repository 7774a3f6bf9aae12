/*
 * Plays decoded wave images through TAlsaPlayer into a file and compares that file, sample by
 * sample, with values worked out here. Ramp or a small formula makes the samples, WaveImage wraps
 * them, Decoded turns them into what Play takes, and Scaled gives the value expected for a
 * channel's volume. The output is 16-bit stereo whatever the image, so a frame is 4 bytes in the
 * file. Tests call Stop before reading the file, so that it is complete and no longer growing.
 */
#include <gtest/gtest.h>

#include "AlsaTestSupport.h"
#include "platform/sound/alsa/AlsaPlayer.h"

namespace {

using alsatest::Scaled;
using alsatest::TAlsaConfig;

// Distinct, never zero, both signs, up to full scale: a wrong gain, a lost or
// repeated frame or a swapped channel all show.
std::vector<int> Ramp(std::size_t frames, unsigned channels) {
  std::vector<int> samples(frames * channels);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // Gives values from -32767 to 32767: index 1 yields 7919 - 32767 = -24848. A 0 would look the
    // same at any gain, so it becomes 1.
    const int value = static_cast<int>((i * 7919) % 65535) - 32767;
    samples[i] = value == 0 ? 1 : value;
  }
  // Both ends of the range are set by hand, as the formula cannot reach -32768. The ramp must hold
  // at least two samples.
  samples[0] = 32767;
  samples[1] = -32768;
  return samples;
}

TPlayImage Decoded(const std::vector<char>& image) {
  std::string error;
  auto decoded =
      DecodePlayImage(reinterpret_cast<const unsigned char*>(image.data()), image.size(), error);
  EXPECT_TRUE(decoded) << error;
  // A failed decode is recorded above and yields an empty image, so the empty result is not
  // dereferenced.
  return decoded ? *decoded : TPlayImage{};
}

// Volume is declared before Player, so it is built first and destroyed last; the player follows
// changes made to it while playing.
struct TPlayerRig {
  TPlayerRig() : Player("brindavel_out", Volume) { TAlsaConfig::Get(); }
  std::atomic<std::uint32_t> Volume{0xFFFFFFFFu};
  TAlsaPlayer Player;
};

TEST(AlsaPlayer, LoopRepeatsTheImageWithEachChannelsGainUntilStopped) {
  TPlayerRig rig;
  const auto samples = Ramp(441, 1);
  rig.Volume = 41942u;  // left 64 %, right silent: the meter's tone
  ASSERT_TRUE(rig.Player.Play(Decoded(alsatest::WaveImage(samples, 44100, 16, 1)), true, true));
  // Each mono frame becomes a stereo one of 4 bytes, so a pass is 1764 bytes in the file.
  const std::size_t loopBytes = 441 * 4;
  ASSERT_TRUE(
      alsatest::Eventually([&] { return TAlsaConfig::Get().PlayedSize() > 5 * loopBytes; }));
  rig.Player.Stop();
  const auto played = alsatest::AsSamples(TAlsaConfig::Get().Played());
  ASSERT_GT(played.size(), 10 * 441u);
  ASSERT_EQ(played.size() % 2, 0u);
  for (std::size_t frame = 0; frame < played.size() / 2; ++frame) {
    const int source = samples[frame % 441];
    ASSERT_EQ(played[2 * frame], Scaled(source, 41942)) << "frame " << frame;
    ASSERT_EQ(played[2 * frame + 1], 0) << "frame " << frame;
  }
  // Stopped, nothing more is played.
  const auto size = TAlsaConfig::Get().PlayedSize();
  // The image lasts 10 ms at 44100 frames per second, so a loop still running would have time for
  // about three more passes.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(TAlsaConfig::Get().PlayedSize(), size);
}

TEST(AlsaPlayer, NewVolumeReachesThePlayingLoopAtOnePointAndStays) {
  TPlayerRig rig;
  const auto samples = Ramp(1000, 2);
  // Left is in the low half and right in the high half. One channel falls while the other rises,
  // so a frame with just one gain changed matches neither the old pair nor the new.
  const std::uint32_t before = 65535u | (20000u << 16);
  const std::uint32_t after = 30000u | (65535u << 16);
  rig.Volume = before;
  ASSERT_TRUE(rig.Player.Play(Decoded(alsatest::WaveImage(samples, 96000, 16, 2)), true, true));
  ASSERT_TRUE(alsatest::Eventually([&] { return TAlsaConfig::Get().PlayedSize() > 3 * 4000u; }));
  rig.Volume = after;
  // Read after the new volume is set, so the twenty passes of 4000 bytes awaited next are all
  // written after the change.
  const auto changedAt = TAlsaConfig::Get().PlayedSize();
  ASSERT_TRUE(alsatest::Eventually(
      [&] { return TAlsaConfig::Get().PlayedSize() > changedAt + 20 * 4000u; }));
  rig.Player.Stop();
  const auto played = alsatest::AsSamples(TAlsaConfig::Get().Played());
  std::size_t frames = played.size() / 2;
  // The frame count stands for "not switched yet".
  std::size_t switchedAt = frames;
  for (std::size_t frame = 0; frame < frames; ++frame) {
    const int left = samples[2 * (frame % 1000)];
    const int right = samples[2 * (frame % 1000) + 1];
    const bool old =
        played[2 * frame] == Scaled(left, 65535) && played[2 * frame + 1] == Scaled(right, 20000);
    const bool now =
        played[2 * frame] == Scaled(left, 30000) && played[2 * frame + 1] == Scaled(right, 65535);
    // The first frame that does not match the old gains marks the switch; from there on each must
    // match the new ones, so going back to the old volume fails.
    if (switchedAt == frames && !old) switchedAt = frame;
    ASSERT_TRUE(frame < switchedAt ? old : now) << "frame " << frame;
  }
  EXPECT_GT(switchedAt, 0u);
  // Twenty passes came after the change, and more than the last ten, 10000 frames, must carry it.
  EXPECT_LT(switchedAt, frames - 10 * 1000) << "most of what came after the change carries it";
}

TEST(AlsaPlayer, SynchronousSoundPlaysOnceWidenedFrom8BitsBeforeReturning) {
  TPlayerRig rig;
  std::vector<int> samples;
  // The step of 37 is odd, so the first 256 samples take each 8-bit value once.
  for (int i = 0; i < 2 * 300; ++i) samples.push_back((i * 37) % 256);
  rig.Volume = 65535u | (32768u << 16);
  ASSERT_TRUE(rig.Player.Play(Decoded(alsatest::WaveImage(samples, 96000, 8, 2)), false, false));
  rig.Player.Stop();  // closes the device, so the file holds all that was played
  const auto played = alsatest::AsSamples(TAlsaConfig::Get().Played());
  // Equal sizes show that the image was played exactly once, with nothing cut off at the end.
  ASSERT_EQ(played.size(), samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // 8-bit wave samples are unsigned with silence at 128: 0 becomes -32768, 128 becomes 0 and 255
    // becomes 32512.
    const int widened = (samples[i] - 128) * 256;
    ASSERT_EQ(played[i], Scaled(widened, i % 2 == 0 ? 65535 : 32768)) << "sample " << i;
  }
}

TEST(AlsaPlayer, MonoImageFeedsBothChannelsEachWithItsOwnGain) {
  TPlayerRig rig;
  const auto samples = Ramp(500, 1);
  rig.Volume = 12345u | (54321u << 16);
  ASSERT_TRUE(rig.Player.Play(Decoded(alsatest::WaveImage(samples, 44100, 16, 1)), false, false));
  rig.Player.Stop();
  const auto played = alsatest::AsSamples(TAlsaConfig::Get().Played());
  // 500 mono frames give 1000 samples, one per channel.
  ASSERT_EQ(played.size(), 1000u);
  for (std::size_t frame = 0; frame < 500; ++frame) {
    ASSERT_EQ(played[2 * frame], Scaled(samples[frame], 12345));
    ASSERT_EQ(played[2 * frame + 1], Scaled(samples[frame], 54321));
  }
}

TEST(AlsaPlayer, MissingDeviceRefusesToPlayAndSaysWhy) {
  TAlsaConfig::Get();
  std::atomic<std::uint32_t> volume{0xFFFFFFFFu};
  TAlsaPlayer player("brindavel_absent", volume);
  EXPECT_FALSE(player.Play(Decoded(alsatest::WaveImage(Ramp(100, 1), 44100, 16, 1)), true, true));
  // Only the start of the message is fixed here; the reason after it is left open.
  EXPECT_EQ(player.Fault().rfind("cannot open brindavel_absent for playback: ", 0), 0u)
      << player.Fault();
  player.Stop();
  EXPECT_EQ(player.Fault(), "");
}

// The loop's thread finds the failed transfer; the fault stays until Stop.
TEST(AlsaPlayer, ATransferTheDeviceRefusesStopsTheLoopWithAFault) {
  TAlsaConfig::Get();
  std::atomic<std::uint32_t> volume{0xFFFFFFFFu};
  TAlsaPlayer player("brindavel_full", volume);
  // The device opens, so Play succeeds; the failure comes later, when the data is written.
  ASSERT_TRUE(player.Play(Decoded(alsatest::WaveImage(Ramp(441, 1), 44100, 16, 1)), true, true));
  ASSERT_TRUE(alsatest::Eventually([&] { return !player.Fault().empty(); }));
  EXPECT_EQ(player.Fault().rfind("brindavel_full stopped playing: ", 0), 0u) << player.Fault();
  player.Stop();
  EXPECT_EQ(player.Fault(), "");
}

}  // namespace
