// Every kind of card may be destroyed while it records: its thread, if it has
// one, stops before anything it calls goes, and no buffer changes afterwards.
// Run many times, and under AddressSanitizer and ThreadSanitizer, this is what
// shows a card whose thread outlives what it reads.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AlsaTestSupport.h"
#include "SoundTestSupport.h"
#include "platform/sound/CardSystem.h"
#include "platform/sound/alsa/AlsaCard.h"
#include "platform/sound/replay/ReplayCard.h"
#include "platform/sound/simulated/SimulatedCard.h"
#include "tests/platform_sound/scripted/ScriptedSoundSystem.h"

namespace {

namespace fs = std::filesystem;

// Two seconds of silence, stereo 16-bit at 44100 Hz, for the replay card.
class TRecording {
 public:
  TRecording() {
    std::string pattern = (fs::temp_directory_path() / "brindavel-lifetime-XXXXXX").string();
    Dir = ::mkdtemp(pattern.data());
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(Path().c_str(), SFM_WRITE, &info);
    EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
    const std::vector<short> silence(2 * 88200);
    sf_writef_short(file, silence.data(), 88200);
    sf_close(file);
  }
  ~TRecording() {
    std::error_code ignored;
    fs::remove_all(Dir, ignored);
  }
  TRecording(const TRecording&) = delete;
  TRecording& operator=(const TRecording&) = delete;

  std::string Path() const { return (Dir / "silence.wav").string(); }

 private:
  fs::path Dir;
};

struct TKind {
  const char* Name;
  std::function<std::unique_ptr<SoundSystem>()> Make;
  bool DeliversByItself;  // a thread of the card's fills the buffers
};

std::vector<TKind> Kinds(const TRecording& recording) {
  return {
      {"simulated in real time",
       [] {
         std::string error;
         auto card = MakeSimulatedCard("100nF||22k", {}, false, error);
         EXPECT_TRUE(card) << error;
         return std::unique_ptr<SoundSystem>(std::make_unique<TCardSystem>(std::move(card)));
       },
       true},
      {"replay in real time",
       [&recording] {
         std::string error;
         auto card = MakeReplayCard(recording.Path(), false, error);
         EXPECT_TRUE(card) << error;
         return std::unique_ptr<SoundSystem>(std::make_unique<TCardSystem>(std::move(card)));
       },
       true},
      {"ALSA",
       [] {
         alsatest::TAlsaConfig::Get();
         std::string error;
         auto card = MakeAlsaCard("brindavel_in", error);
         EXPECT_TRUE(card) << error;
         return std::unique_ptr<SoundSystem>(std::make_unique<TCardSystem>(std::move(card)));
       },
       true},
      {"scripted",
       [] {
         auto card = std::make_unique<ScriptedSoundSystem>();
         card->FeedSamples(std::vector<std::int16_t>(4096, 7));
         return std::unique_ptr<SoundSystem>(std::move(card));
       },
       false},
  };
}

TEST(CardLifetime, EachKindOfCardEndsCleanlyWhileItRecords) {
  const TRecording recording;
  constexpr int Rounds = 25;
  constexpr std::size_t Frames = 64;  // under 1.5 ms a buffer: the thread is busy
  for (const TKind& kind : Kinds(recording)) {
    for (int round = 0; round < Rounds; ++round) {
      soundtest::TRecordingWindow window;
      // The buffers outlive the card, as the program's own do.
      std::vector<std::unique_ptr<soundtest::TBuffer>> buffers;
      for (int i = 0; i < 4; ++i)
        buffers.push_back(std::make_unique<soundtest::TBuffer>(Frames * 4));
      {
        std::unique_ptr<SoundSystem> card = kind.Make();
        ASSERT_TRUE(card) << kind.Name;
        HWAVEIN handle = 0;
        const WAVEFORMATEX format = soundtest::CaptureFormat();
        ASSERT_EQ(
            card->WaveInOpen(&handle, WAVE_MAPPER, &format, window.Handle, 0, CALLBACK_WINDOW), 0u)
            << kind.Name;
        ASSERT_EQ(card->WaveInStart(handle), 0u) << kind.Name;
        for (auto& b : buffers) {
          ASSERT_EQ(card->WaveInPrepareHeader(handle, &b->Header, sizeof(WAVEHDR)), 0u);
          ASSERT_EQ(card->WaveInAddBuffer(handle, &b->Header, sizeof(WAVEHDR)), 0u);
        }
        if (kind.DeliversByItself) {
          // Some rounds end before the first delivery, some while buffers go
          // back and forth, some with everything delivered.
          if (round % 3 != 0) {
            ASSERT_TRUE(window.WaitFor(1)) << kind.Name;
          }
          std::this_thread::sleep_for(std::chrono::microseconds(200 * (round % 7)));
        } else {
          static_cast<ScriptedSoundSystem&>(*card).DeliverNext();
        }
      }
      // Nothing is written into a buffer once the card is gone.
      for (auto& b : buffers) std::fill(b->Data.begin(), b->Data.end(), '\x55');
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      for (auto& b : buffers) {
        EXPECT_TRUE(std::all_of(b->Data.begin(), b->Data.end(), [](char c) { return c == '\x55'; }))
            << kind.Name << ", round " << round;
      }
    }
  }
}

}  // namespace
