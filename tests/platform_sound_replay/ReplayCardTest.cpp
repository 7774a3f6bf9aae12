/*
 * Tests the card that plays a WAV recording back as if it were being captured. Most tests write a
 * file into a temporary directory, make a card from it with MakeReplayCard, wrap that in
 * TCardSystem and drive it through wave-in calls, as a program would. TRecorder opens the device
 * and queues the buffers; filled buffers come back as window messages, which reach Messages only
 * when the test dispatches them. In virtual time each RunIdle moves the replay on by a buffer,
 * while in real time the test waits for the messages. The remaining tests feed in files of the
 * wrong format or with broken chunks and compare the error texts.
 */
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/sound/CardSystem.h"
#include "platform/sound/replay/ReplayCard.h"
#include "platform/ui/Messages.h"

namespace {

class TReplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "brindavel-replay-XXXXXX").string();
    // mkdtemp replaces the X characters in place, which is why the pattern is a writable string
    // and not a constant.
    Dir = mkdtemp(pattern.data());
    // The handler keeps a pointer to the fixture, so the window has to be unregistered before the
    // fixture goes.
    Window = MessageQueue::RegisterWindow([this](const TMessage& m) { Messages.push_back(m); });
  }
  void TearDown() override {
    // The window goes first and the queue is emptied afterwards, so that messages still waiting
    // neither land in Messages nor remain for the next test.
    MessageQueue::UnregisterWindow(Window);
    while (MessageQueue::DispatchOne()) {
    }
    std::error_code ignored;
    std::filesystem::remove_all(Dir, ignored);
  }

  // A recording whose frame i holds i (left) and -i (right), modulo 2^15.
  std::string Write(const char* name, int rate, int channels, int format, sf_count_t frames) {
    const std::string path = (Dir / name).string();
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
    std::vector<short> data(static_cast<std::size_t>(frames * channels));
    for (sf_count_t i = 0; i < frames; ++i) {
      for (int c = 0; c < channels; ++c) {
        // The mask keeps the value between 0 and 32767, so that its negative always fits a short.
        const short v = static_cast<short>(i & 0x7FFF);
        data[static_cast<std::size_t>(i * channels + c)] = c == 0 ? v : static_cast<short>(-v);
      }
    }
    // The library converts the 16-bit samples to the format of the file, so the same data serves
    // for 8-bit, 24-bit and floating-point recordings.
    sf_writef_short(file, data.data(), frames);
    sf_close(file);
    return path;
  }

  // Keeps a recording open for as long as it lives. It refers to the card without owning it, so it
  // must be declared after the card and thus be destroyed before it.
  struct TRecorder {
    TRecorder(SoundSystem& card, HWND window, std::size_t bytes, int count) : Card(card) {
      const WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
      EXPECT_EQ(card.WaveInOpen(&Handle, WAVE_MAPPER, &format, window, 0, CALLBACK_WINDOW), 0u);
      // Both vectors reach their full size before any address is passed on. Growing Headers later
      // would move headers that the card already points to.
      for (int i = 0; i < count; ++i) {
        Data.emplace_back(bytes);
        Headers.emplace_back();
      }
      for (int i = 0; i < count; ++i) {
        Headers[static_cast<std::size_t>(i)].lpData = Data[static_cast<std::size_t>(i)].data();
        Headers[static_cast<std::size_t>(i)].dwBufferLength = static_cast<DWORD>(bytes);
        EXPECT_EQ(card.WaveInPrepareHeader(Handle, &Headers[static_cast<std::size_t>(i)],
                                           sizeof(WAVEHDR)),
                  0u);
      }
      EXPECT_EQ(card.WaveInStart(Handle), 0u);
      for (auto& h : Headers) EXPECT_EQ(card.WaveInAddBuffer(Handle, &h, sizeof(WAVEHDR)), 0u);
    }
    ~TRecorder() {
      // The reset hands back the buffers still queued. Without it they would still be in use when
      // they are unprepared, and the device could not be closed.
      Card.WaveInReset(Handle);
      for (auto& h : Headers) Card.WaveInUnprepareHeader(Handle, &h, sizeof(WAVEHDR));
      Card.WaveInClose(Handle);
    }
    SoundSystem& Card;
    HWAVEIN Handle = 0;
    std::vector<std::vector<char>> Data;
    std::vector<WAVEHDR> Headers;
  };

  std::filesystem::path Dir;
  HWND Window = 0;
  std::vector<TMessage> Messages;
};

TEST_F(TReplayTest, DeliversTheRecordingOnceThroughInWholeBuffers) {
  // two and a half buffers of 1000 frames
  const auto path = Write("take.wav", 44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2500);
  std::string error;
  auto made = MakeReplayCard(path, true, error);
  ASSERT_TRUE(made) << error;
  TCardSystem calls(std::move(made));
  TCardSystem* card = &calls;
  EXPECT_EQ(card->WaveInGetNumDevs(), 1u);
  EXPECT_EQ(card->WaveOutGetNumDevs(), 1u);
  EXPECT_EQ(card->MixerGetNumDevs(), 1u);
  // Four bytes are not a whole WAV image, yet the call succeeds, since this card makes no sound of
  // it.
  const char image[] = "RIFF";
  EXPECT_EQ(card->PlaySound(image, 0, SND_MEMORY | SND_ASYNC | SND_LOOP), 1)
      << "played into nothing";
  TRecorder recorder(*card, Window, 4000, 2);
  for (int n = 0; n < 2; ++n) {
    // One RunIdle delivers one buffer of 4000 bytes, which is 1000 frames of 4 bytes, so the
    // buffers begin at frames 0 and 1000.
    EXPECT_FALSE(card->Finished());
    ASSERT_TRUE(card->RunIdle());
    while (MessageQueue::DispatchOne()) {
    }
    ASSERT_EQ(Messages.size(), static_cast<std::size_t>(n + 1));
    auto* header = reinterpret_cast<WAVEHDR*>(Messages.back().LParam);
    EXPECT_EQ(header->dwBytesRecorded, 4000u);
    std::int16_t first[2];
    std::memcpy(first, header->lpData, 4);
    EXPECT_EQ(first[0], n * 1000);
    EXPECT_EQ(first[1], -n * 1000);
    // Queued again so that a buffer is waiting after the loop; the replay then stops for lack of
    // frames, not for lack of a buffer.
    EXPECT_EQ(card->WaveInAddBuffer(recorder.Handle, header, sizeof(WAVEHDR)), 0u);
  }
  // The last 500 frames cannot fill a buffer: nothing more comes, and the
  // replay has finished.
  EXPECT_FALSE(card->RunIdle());
  EXPECT_TRUE(card->Finished());
  // Time counts the 2000 delivered frames only, not the 500 left over.
  EXPECT_DOUBLE_EQ(card->ElapsedSeconds(), 2000 / 44100.0);
}

TEST_F(TReplayTest, AnExactRecordingFinishesWithItsLastBuffer) {
  const auto path = Write("exact.wav", 44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2000);
  std::string error;
  auto made = MakeReplayCard(path, true, error);
  ASSERT_TRUE(made) << error;
  TCardSystem calls(std::move(made));
  TCardSystem* card = &calls;
  TRecorder recorder(*card, Window, 4000, 2);
  EXPECT_TRUE(card->RunIdle());
  EXPECT_FALSE(card->Finished());
  EXPECT_TRUE(card->RunIdle());
  // With 2000 frames in two buffers of 1000 nothing is left over, so the end is known at once,
  // without a further RunIdle that fails.
  EXPECT_TRUE(card->Finished());
}

TEST_F(TReplayTest, RealTimeReplayKeepsThePaceAndEnds) {
  // 441 frames last 10 ms, so the five buffers take 50 ms together.
  const auto path = Write("paced.wav", 44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 441 * 5);
  std::string error;
  auto made = MakeReplayCard(path, false, error);
  ASSERT_TRUE(made) << error;
  TCardSystem calls(std::move(made));
  TCardSystem* card = &calls;
  const auto started = std::chrono::steady_clock::now();
  {
    TRecorder recorder(*card, Window, 441 * 4, 5);
    // Messages are posted from another thread in real time. The wait gives up after five seconds
    // without one, and the count checked below then fails.
    while (Messages.size() < 5 && MessageQueue::WaitForMessage(std::chrono::seconds(5))) {
      while (MessageQueue::DispatchOne()) {
      }
    }
    EXPECT_EQ(Messages.size(), 5u);
    EXPECT_TRUE(card->Finished());
  }
  // The limit is 2 ms under the nominal 50, which leaves room for small timing differences; there
  // is no upper limit, as a busy machine may be late.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(48));
}

TEST_F(TReplayTest, AFileOfAnotherFormatIsRefusedWithWhatItIs) {
  struct TCase {
    const char* Name;
    int Rate;
    int Channels;
    int Format;
    const char* Is;
  };
  const TCase cases[] = {
      {"rate.wav", 48000, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, "48000 Hz, 2 channels, 16-bit PCM"},
      {"mono.wav", 44100, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, "44100 Hz, 1 channel, 16-bit PCM"},
      {"deep.wav", 44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_24, "44100 Hz, 2 channels, 24-bit PCM"},
      {"float.wav", 96000, 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT,
       "96000 Hz, 1 channel, 32-bit floating point"},
      {"narrow.wav", 44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_U8, "44100 Hz, 2 channels, 8-bit PCM"},
  };
  for (const auto& c : cases) {
    const auto path = Write(c.Name, c.Rate, c.Channels, c.Format, 100);
    std::string error;
    EXPECT_FALSE(MakeReplayCard(path, true, error)) << c.Name;
    // The whole text is compared, including the singular "1 channel", so a change of wording in
    // the card must be made here as well.
    EXPECT_EQ(error, "--replay: \"" + path + "\" is " + c.Is +
                         "; needed is 44100 Hz, 2 channels, 16-bit PCM");
  }
  std::string error;
  EXPECT_FALSE(MakeReplayCard((Dir / "missing.wav").string(), true, error));
  // Only the start of the message is fixed here, together with the demand that it stays on a
  // single line.
  EXPECT_EQ(error.rfind("--replay: cannot read \"", 0), 0u) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos);
  const auto text = (Dir / "text.wav").string();
  FILE* f = std::fopen(text.c_str(), "w");
  std::fputs("not a sound at all\n", f);
  std::fclose(f);
  EXPECT_FALSE(MakeReplayCard(text, true, error));
  EXPECT_EQ(error.rfind("--replay: cannot read \"", 0), 0u) << error;
}

// A WAV image put together chunk by chunk, to show one fault each.
std::string Chunk(const char* id, const std::string& body) {
  // Takes exactly four characters, the length of a chunk name in a RIFF file.
  std::string chunk(id, 4);
  const auto size = static_cast<std::uint32_t>(body.size());
  // The size is written with its lowest byte first: 4000 is 0x0FA0 and becomes A0 0F 00 00.
  for (int i = 0; i < 4; ++i) chunk += static_cast<char>(size >> (8 * i) & 0xFF);
  // A body of odd length is followed by a zero byte that the size does not count, since RIFF
  // chunks start at even offsets.
  return chunk + body + (body.size() % 2 ? std::string(1, '\0') : "");
}

std::string Riff(const std::string& chunks) { return Chunk("RIFF", "WAVE" + chunks); }

// The length is given because the text contains zero bytes, and without it the string would end at
// the first of them.
const std::string StereoFormat("\x01\x00\x02\x00\x44\xAC\x00\x00\x10\xB1\x02\x00\x04\x00\x10\x00",
                               16);
const std::string Sound(4000, '\x01');

TEST_F(TReplayTest, AFileThatCannotBeReadIsToldInWords) {
  struct TCase {
    const char* Name;
    std::string Bytes;
    const char* Fault;
  };
  // Every image has its own fault. The cut file ends at byte 30: 12 bytes of RIFF header and 8 of
  // chunk header leave 10 of the 16 format bytes. In the last two cases a chunk size far beyond
  // the end of the file must be noticed from the size alone, and a chunk name with an unprintable
  // byte is shown escaped.
  const TCase cases[] = {
      {"empty.wav", "", "the file is empty"},
      {"notes.wav", "not a sound at all\n", "it is not a RIFF WAV file"},
      {"twice.wav", Riff(Chunk("fmt ", StereoFormat) + Chunk("data", Sound) + Chunk("data", Sound)),
       "it has two data chunks"},
      {"formats.wav",
       Riff(Chunk("fmt ", StereoFormat) + Chunk("fmt ", StereoFormat) + Chunk("data", Sound)),
       "it has two format chunks"},
      {"backwards.wav", Riff(Chunk("data", Sound) + Chunk("fmt ", StereoFormat)),
       "its sound data comes before its format chunk"},
      {"formless.wav", Riff(Chunk("data", Sound)), "its sound data comes before its format chunk"},
      {"short.wav", Riff(Chunk("fmt ", StereoFormat.substr(0, 12)) + Chunk("data", Sound)),
       "its format chunk is too short to describe the sound"},
      {"soundless.wav", Riff(Chunk("fmt ", StereoFormat)), "it has no data chunk"},
      {"cut.wav", Riff(Chunk("fmt ", StereoFormat)).substr(0, 30),
       "it is cut off before its format chunk ends"},
      // The sound-file library loops for ever on such a list; it never sees one.
      {"endless-list.wav",
       Riff(Chunk("fmt ", StereoFormat) + "LIST\xFF\xFF\xFF\xFF" + std::string(80, '\xFF') +
            Chunk("data", Sound)),
       "its LIST chunk claims more bytes than the file holds"},
      {"garbage-name.wav",
       Riff(Chunk("fmt ", StereoFormat) + std::string("mt \x01\xFF\xFF\xFF\x7F", 8) +
            std::string(80, '\xFF') + Chunk("data", Sound)),
       "its \"mt \\x01\" chunk claims more bytes than the file holds"},
  };
  for (const TCase& c : cases) {
    const auto path = (Dir / c.Name).string();
    // The stream is a temporary, so the file is written out and closed at the end of this
    // statement, before the card reads it.
    std::ofstream(path, std::ios::binary) << c.Bytes;
    std::string error;
    EXPECT_FALSE(MakeReplayCard(path, true, error)) << c.Name;
    EXPECT_EQ(error, "--replay: cannot read \"" + path + "\": " + c.Fault);
  }
  std::string error;
  // A directory can be named like a file, so it gets its own message instead of a complaint about
  // its contents.
  EXPECT_FALSE(MakeReplayCard(Dir.string(), true, error));
  EXPECT_EQ(error,
            "--replay: cannot read \"" + Dir.string() + "\": it is a directory, not a recording");
  EXPECT_FALSE(MakeReplayCard((Dir / "missing.wav").string(), true, error));
  EXPECT_EQ(error, "--replay: cannot read \"" + (Dir / "missing.wav").string() +
                       "\": no such file or directory");
}

}  // namespace
