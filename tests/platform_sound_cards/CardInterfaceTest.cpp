// What every card does in its own terms, the same way: capture into blocks
// handed to a sink in the order queued, a level for each side, a sound that
// can be stopped or refused, and a mixer that can be saved and put back.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AlsaTestSupport.h"
#include "platform/sound/CaptureStream.h"
#include "platform/sound/MixerModel.h"
#include "platform/sound/NoCard.h"
#include "platform/sound/SoundCard.h"
#include "platform/sound/TestCircuit.h"
#include "platform/sound/alsa/AlsaCard.h"
#include "platform/sound/replay/ReplayCard.h"
#include "platform/sound/simulated/SimulatedCard.h"

namespace {

namespace fs = std::filesystem;

// One second of a counting signal, stereo 16-bit at 44100 Hz, for the replay card.
class TRecording {
 public:
  // The directory must exist before Path is used, as the path is built from Dir. mkdtemp writes
  // the final name into the pattern itself, so the string has to be writable.
  TRecording() {
    std::string pattern = (fs::temp_directory_path() / "brindavel-cards-XXXXXX").string();
    Dir = ::mkdtemp(pattern.data());
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(Path().c_str(), SFM_WRITE, &info);
    EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
    std::vector<short> frames(2 * 44100);
    // The count runs over single samples, not frames, and starts again at 0 after 32767, so no
    // sample is negative.
    for (std::size_t i = 0; i < frames.size(); ++i) frames[i] = static_cast<short>(i & 0x7FFF);
    sf_writef_short(file, frames.data(), 44100);
    sf_close(file);
  }
  // Passing an error code keeps remove_all from throwing out of a destructor.
  ~TRecording() {
    std::error_code ignored;
    fs::remove_all(Dir, ignored);
  }
  // Each object removes its directory when it goes, so a copy would delete the recording under the
  // other.
  TRecording(const TRecording&) = delete;
  TRecording& operator=(const TRecording&) = delete;

  std::string Path() const { return (Dir / "count.wav").string(); }

 private:
  fs::path Dir;
};

struct TKind {
  const char* Name;
  std::function<std::unique_ptr<TSoundCard>()> Make;
  bool Mixer;                   // has mixer lines to save and put back
  bool SaysWhyASoundIsRefused;  // a refused sound leaves a reason
};

// The replay entry keeps a reference to the recording, which must therefore outlive the returned
// list. Make builds a new card on each call, so no test sees the state another left behind.
std::vector<TKind> Kinds(const TRecording& recording) {
  return {
      {"simulated",
       [] {
         std::string error;
         auto card = MakeSimulatedCard("10k", {"ideal"}, true, error);
         EXPECT_TRUE(card) << error;
         return std::unique_ptr<TSoundCard>(std::move(card));
       },
       true, true},
      {"replay",
       [&recording] {
         std::string error;
         auto card = MakeReplayCard(recording.Path(), true, error);
         EXPECT_TRUE(card) << error;
         return std::unique_ptr<TSoundCard>(std::move(card));
       },
       true, false},
      {"ALSA",
       [] {
         alsatest::TAlsaConfig::Get();
         std::string error;
         auto card = MakeAlsaCard("brindavel_in", NoMixer, error);
         EXPECT_TRUE(card) << error;
         return card;
       },
       true, true},
  };
}

// The last two numbers follow from the others: 2 channels of 16 bits are 4 bytes a frame, and
// 44100 frames of 4 bytes are 176400 bytes a second.
constexpr TAudioFormat StereoCd{true, 2, 44100, 16, 4, 176400};

// The blocks a card hands back, from whichever thread it hands them on.
class TSink {
 public:
  // The returned function holds a pointer to this sink, so the sink must stay alive as long as a
  // card may still hand blocks to it.
  TBlockSink Take() {
    return [this](const TBlock& block) {
      std::lock_guard lock(Lock);
      Blocks.push_back(block);
    };
  }
  // A copy is returned so that the caller can look through it without the lock while a card's
  // thread goes on adding blocks.
  std::vector<TBlock> Got() const {
    std::lock_guard lock(Lock);
    return Blocks;
  }
  // Steps a card in virtual time, waits for one in real time.
  bool WaitFor(std::size_t count, TSoundCard& card) {
    // A card without these controls gives null here and is only waited for. One that has them is
    // stepped by RunIdle, and the short sleep is used when there was nothing to do.
    auto* controls = dynamic_cast<TTestCircuitControls*>(&card);
    // The deadline turns a card that never delivers into a failed test rather than a hang.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Got().size() < count && std::chrono::steady_clock::now() < until) {
      if (controls == nullptr || !controls->RunIdle()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }
    return Got().size() >= count;
  }

 private:
  mutable std::mutex Lock;
  std::vector<TBlock> Blocks;
};

TEST(CardInterface, CaptureHandsBackEveryBlockInTheOrderQueued) {
  const TRecording recording;
  for (const TKind& kind : Kinds(recording)) {
    SCOPED_TRACE(kind.Name);
    auto card = kind.Make();
    ASSERT_TRUE(card);
    ASSERT_TRUE(card->HasCapture());
    TCaptureStream& capture = card->Capture();
    TSink sink;
    TAudioFormat contradicting = StereoCd;
    // Two channels of 16 bits need 4 bytes a frame, so 3 disagrees with the other fields. The
    // refused Open must leave the stream closed, or the proper one after it would fail.
    contradicting.FrameBytes = 3;
    EXPECT_FALSE(capture.Accepts(contradicting));
    EXPECT_EQ(capture.Open(contradicting, sink.Take()), TCardError::ceBadFormat);
    ASSERT_EQ(capture.Open(StereoCd, sink.Take()), TCardError::ceNone);
    EXPECT_EQ(capture.Open(StereoCd, sink.Take()), TCardError::ceBusy);

    std::vector<std::vector<char>> memory(3, std::vector<char>(4000));
    for (std::uintptr_t i = 0; i < memory.size(); ++i) {
      // The tags 10, 11 and 12 go in with the blocks and must come out unchanged, which is how the
      // order is checked later.
      ASSERT_EQ(capture.Queue({memory[i].data(), memory[i].size(), 0, 10 + i}), TCardError::ceNone);
    }
    // The refused Close must change nothing: the stream stays open with its three blocks, and the
    // Start that follows has to work.
    EXPECT_EQ(capture.Close(), TCardError::ceStillQueued) << "blocks are still out";
    ASSERT_EQ(capture.Start(), TCardError::ceNone);
    ASSERT_TRUE(sink.WaitFor(1, *card));
    // Nothing waits after this call, so Stop must have handed over every remaining block by the
    // time it returns, even those only partly filled or empty.
    capture.Stop();
    const std::vector<TBlock> got = sink.Got();
    ASSERT_EQ(got.size(), 3u) << "a stop hands back what is left";
    EXPECT_EQ(got[0].Filled, 4000u) << "the first came back full";
    for (std::uintptr_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].Tag, 10 + i);
      EXPECT_EQ(got[i].Data, memory[i].data());
      EXPECT_LE(got[i].Filled, got[i].Size);
    }
    EXPECT_EQ(capture.Close(), TCardError::ceNone);
    EXPECT_EQ(capture.Open(StereoCd, sink.Take()), TCardError::ceNone) << "open again once closed";
    EXPECT_EQ(capture.Close(), TCardError::ceNone);
  }
}

TEST(CardInterface, LevelsAreKeptPerSideAndHeldToFullScale) {
  const TRecording recording;
  for (const TKind& kind : Kinds(recording)) {
    SCOPED_TRACE(kind.Name);
    auto card = kind.Make();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->Level(), (TLevel{65535, 65535})) << "full until set";
    card->SetLevel({100, 40000});
    EXPECT_EQ(card->Level(), (TLevel{100, 40000}));
    // Each side is limited separately: 70000 drops to 65535 while the 0 on the other side is kept.
    card->SetLevel({70000, 0});
    EXPECT_EQ(card->Level(), (TLevel{65535, 0}));
  }
}

TEST(CardInterface, ASoundByNameIsRefusedAndAStopIsNot) {
  const TRecording recording;
  for (const TKind& kind : Kinds(recording)) {
    SCOPED_TRACE(kind.Name);
    auto card = kind.Make();
    ASSERT_TRUE(card);
    const unsigned char name[] = "tone.wav";
    EXPECT_FALSE(card->Play({.Image = name, .InMemory = false}));
    // The comparison works both ways: a kind that gives no reason must leave the fault empty, not
    // merely be excused from setting it.
    EXPECT_EQ(!card->PlaybackFault().empty(), kind.SaysWhyASoundIsRefused);
    // A request without an image is a stop. It succeeds although nothing is playing, and it clears
    // the fault of the refused sound.
    EXPECT_TRUE(card->Play({}));
    EXPECT_EQ(card->PlaybackFault(), "") << "a stop the program asked for is no fault";
  }
  TNoCard none;
  // Without a card even a stop is refused. Capture can still be called, but its stream takes no
  // format, not even one that the other cards accept.
  EXPECT_FALSE(none.Play({}));
  EXPECT_FALSE(none.HasCapture());
  EXPECT_EQ(none.Capture().Open(StereoCd, [](const TBlock&) {}), TCardError::ceBadFormat);
}

TEST(CardInterface, TheMixerIsPutBackAsSaved) {
  const TRecording recording;
  for (const TKind& kind : Kinds(recording)) {
    SCOPED_TRACE(kind.Name);
    auto card = kind.Make();
    ASSERT_TRUE(card);
    TMixerModel& mixer = card->Mixer();
    ASSERT_EQ(mixer.Present(), kind.Mixer);
    // The result is an index into LineInfos, and the same index names the line in the read and
    // write calls.
    const auto line = mixer.Find(TLineKind::lkLineIn);
    ASSERT_TRUE(line);
    ASSERT_TRUE(mixer.LineInfos()[*line].HasVolume);
    ASSERT_TRUE(mixer.WriteVolume(*line, -1, 30000));
    const auto saved = mixer.Save();
    ASSERT_TRUE(saved);

    // Only the first channel is changed, away from the saved 30000, and that same channel is read
    // after the restore.
    ASSERT_TRUE(mixer.WriteVolume(*line, 0, 1000));
    if (mixer.LineInfos()[*line].HasMute) {
      ASSERT_TRUE(mixer.WriteMute(*line, true));
    }
    EXPECT_TRUE(mixer.Restore(*saved));
    unsigned volume = 0;
    ASSERT_TRUE(mixer.ReadVolume(*line, 0, volume));
    EXPECT_NEAR(volume, 30000, 1) << "a raw range may round by one step";
    // Starts as true so that a read that succeeds without storing anything is caught.
    bool muted = true;
    if (mixer.LineInfos()[*line].HasMute) {
      ASSERT_TRUE(mixer.ReadMute(*line, muted));
      EXPECT_FALSE(muted);
    }
    // Settings carry one entry too many here; a restore must refuse a count that does not match
    // its own lines.
    TMixerSettings wrongSize(saved->size() + 1);
    EXPECT_FALSE(mixer.Restore(wrongSize)) << "settings of another mixer";
  }
}

}  // namespace
