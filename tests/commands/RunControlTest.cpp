// One run as the command line and standard input steer it: buffers counted
// and the run closed after the last one asked for, readings reported, and
// scripts held in step with the buffers by wait and wait-for.

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "WindowTestSupport.h"
#include "commands/RunControl.h"
#include "platform/sound/replay/ReplayCard.h"
#include "platform/sound/simulated/SimulatedCard.h"

namespace {

using namespace wintest;

// A stream whose text the test reads back.
class TCapture {
 public:
  TCapture() : File(std::tmpfile()) {}
  ~TCapture() { std::fclose(File); }
  std::FILE* Stream() const { return File; }
  std::string Text() const {
    std::fflush(File);
    std::string text;
    std::rewind(File);
    for (int c; (c = std::fgetc(File)) != EOF;) text += static_cast<char>(c);
    return text;
  }

 private:
  std::FILE* File;
};

class RunControl : public WindowTest {
 public:
  void SetUp() override {
    WindowTest::SetUp();
    ASSERT_EQ(pipe(Pipe), 0);
    Input = std::make_unique<TLineInput>(Pipe[0]);
  }
  void TearDown() override {
    Run.reset();
    Input.reset();
    if (Pipe[1] >= 0) close(Pipe[1]);
    close(Pipe[0]);
    WindowTest::TearDown();
  }

  void StartOn(std::unique_ptr<TSoundCard> card) {
    UseCard(std::move(card));
    Card = nullptr;
    Form = &Start();
    Run = std::make_unique<TRunControl>(*Form, *Input, Out.Stream(), Err.Stream());
    Run->OnReading = [this](const TMeterStep&) { ++Readings; };
  }
  void StartSimulated(const char* component, const std::vector<std::string>& options = {}) {
    std::string error;
    auto card = MakeSimulatedCard(component, options, true, error);
    ASSERT_NE(card, nullptr) << error;
    StartOn(std::move(card));
  }

  void Type(const std::string& lines) {
    ASSERT_EQ(write(Pipe[1], lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
  }
  // What the view's loop does with the input between two buffers: it reads
  // only what is there and hands over lines as long as they are taken.
  void TakeLines() {
    while (true) {
      while (Input->DeliverOne()) {
      }
      pollfd watch{Input->WatchFd(), POLLIN, 0};
      if (watch.fd < 0 || poll(&watch, 1, 0) != 1) return;
      Input->ReadAvailable();
    }
  }
  // One buffer delivered by the card's idle handler and handled by the form.
  bool Buffer() {
    if (!Application.RunIdleHandlers()) return false;
    Application.ProcessMessages();
    return true;
  }

  int Pipe[2] = {-1, -1};
  std::unique_ptr<TLineInput> Input;
  std::unique_ptr<TRunControl> Run;
  TMainForm* Form = nullptr;
  TCapture Out, Err;
  int Readings = 0;
};

TEST_F(RunControl, TheRunClosesNormallyAfterTheLastBufferAskedFor) {
  StartSimulated("100nF");
  Run->BufferLimit = 12;
  for (int n = 1; n < 12; ++n) {
    ASSERT_TRUE(Buffer());
    ASSERT_FALSE(Application.Terminated()) << "after buffer " << n;
  }
  ASSERT_TRUE(Buffer());
  EXPECT_TRUE(Application.Terminated());
  EXPECT_EQ(Run->Delivered(), 12);
  EXPECT_EQ(Run->ExitCode(), 0);
}

TEST_F(RunControl, EveryDisplayPassIsAReadingAndNothingElseIs) {
  StartSimulated("100nF");
  int passes = 0;
  for (int n = 0; n < 40; ++n) {
    const auto before = MeterState.DisplayCount;
    ASSERT_TRUE(Buffer());
    if (MeterState.DisplayCount != before) ++passes;
  }
  EXPECT_GT(passes, 25) << "readings from the sixth buffer or so on";
  EXPECT_EQ(Readings, passes);

  // No pass runs at a fixed output level, so no reading either.
  Type("diagnostics\nlevel\n");
  TakeLines();
  ASSERT_TRUE(MeterState.FixedLevelMode);
  const int before = Readings;
  for (int n = 0; n < 5; ++n) ASSERT_TRUE(Buffer());
  EXPECT_EQ(Readings, before);
}

// The tone stops after a second: the next buffer shows it. The window keeps
// the words on screen; a run that nobody watches ends with exit code 1 and
// the card's own words on standard error.
TEST_F(RunControl, APlaybackThatStopsIsShownAndEndsOnlyARunNobodyWatches) {
  StartSimulated("100nF", {"playback_fails_at=1"});
  int buffers = 0;
  while (MeterState.SoundcardOk && buffers++ < 10) ASSERT_TRUE(Buffer());
  EXPECT_EQ(buffers, 3) << "1 s is within the third buffer of 0.37 s";
  EXPECT_EQ(Form->InfoLabel.Caption(), "soundcard error :");
  EXPECT_EQ(Form->ExtraLabel.Caption(), "playback stopped");
  EXPECT_FALSE(Form->ResultLabel.Visible()) << "no stale reading beside the error";
  EXPECT_EQ(Form->WaveIn, nullptr);
  Application.RunIdleHandlers();
  EXPECT_FALSE(Application.Terminated());
  EXPECT_EQ(Err.Text(), "");

  Run->EndOnSoundcardError = true;
  Application.RunIdleHandlers();
  EXPECT_TRUE(Application.Terminated());
  EXPECT_EQ(Run->ExitCode(), 1);
  EXPECT_EQ(Err.Text(), "playback stopped: the simulated card stopped playing\n");
}

TEST_F(RunControl, WaitHoldsTheNextLineForThatManyBuffers) {
  StartSimulated("100nF");
  Type("wait 3\ndiagnostics\n");
  TakeLines();
  EXPECT_TRUE(Run->Waiting());
  EXPECT_FALSE(MeterState.DiagnosticsOpen) << "read only after the wait";
  ASSERT_TRUE(Buffer());
  ASSERT_TRUE(Buffer());
  TakeLines();
  EXPECT_FALSE(MeterState.DiagnosticsOpen);
  ASSERT_TRUE(Buffer());
  EXPECT_FALSE(Run->Waiting());
  TakeLines();
  EXPECT_TRUE(MeterState.DiagnosticsOpen);

  Type("wait 0\ndiagnostics\n");
  TakeLines();
  EXPECT_FALSE(MeterState.DiagnosticsOpen) << "wait 0 is done at once";
  EXPECT_EQ(Err.Text(), "");
}

TEST_F(RunControl, WaitForHoldsUntilTheDisplayShowsTheText) {
  StartSimulated("100nF");
  Type("wait-for initialisation\nwait-for NF\ndiagnostics\n");
  TakeLines();
  EXPECT_TRUE(Run->Waiting()) << "initialisation is shown: done; 100 nF is not yet";
  int buffers = 0;
  while (Run->Waiting() && buffers < 40) {
    ASSERT_TRUE(Buffer());
    ++buffers;
  }
  EXPECT_EQ(Form->ResultLabel.Caption(), "100 nF");
  EXPECT_TRUE(Form->ResultLabel.Visible());
  EXPECT_FALSE(MeterState.DiagnosticsOpen);
  TakeLines();
  EXPECT_TRUE(MeterState.DiagnosticsOpen);
  EXPECT_EQ(Run->ExitCode(), 0);
}

TEST_F(RunControl, OddLinesAreReportedAndTheScriptGoesOn) {
  StartSimulated("100nF");
  Type(
      "frobnicate now\n\n   \nwait\nwait ten\nwait-for\nlevel\nc extra\ndut 10xF\n"
      "diagnostics\n");
  TakeLines();
  EXPECT_TRUE(MeterState.DiagnosticsOpen) << "the last line ran";
  EXPECT_EQ(Err.Text(),
            "unknown command: frobnicate\n"
            "wait: give a number of buffers, e.g. wait 10\n"
            "wait: give a number of buffers, e.g. wait 10\n"
            "wait-for: give the text to wait for, e.g. wait-for calibration done\n"
            "level is not available now\n"
            "c takes no argument\n"
            "dut: cannot read \"10xF\" at character 3\n");
  EXPECT_FALSE(Application.Terminated());
}

TEST_F(RunControl, ARefusedLineIsEchoedWithItsControlCharactersEscaped) {
  StartSimulated("100nF");
  using std::string_literals::operator""s;
  Type(
      "fro\x01"
      "b\0nicate\x1b[2J\ndut 1k\x7f\tx\ndiagnostics\n"s);
  TakeLines();
  EXPECT_TRUE(MeterState.DiagnosticsOpen) << "the last line ran";
  EXPECT_EQ(Err.Text(),
            "unknown command: fro\\x01b\\x00nicate\\x1b[2J\n"
            "dut: cannot read \"1k\\x7f\\tx\" at character 3\n");
}

// One case rule, one echo rule and one line limit for every command typed.
TEST_F(RunControl, KeywordsInAnyCaseEchoesCutAndOverlongLinesRefusedWhole) {
  StartSimulated("100nF");
  const std::string junk(LongestLine + 1, 'x');
  const struct {
    std::string Line;
    std::string Said;  // on standard error
  } cases[] = {
      {"MODEL SERIES", ""},
      {"Average AUTO", ""},
      {"FREQUENCY Default", ""},
      {"LOG OFF", ""},
      {"WAIT 0", ""},
      {"model \x1b[2J" + std::string(5000, 'y'),
       "model: parallel, series or auto, not \"\\x1b[2J" + std::string(80 - 7, 'y') + "...\"\n"},
      {junk + " log pwned.csv",
       "a line longer than 8192 bytes is refused; nothing of it was done\n"},
      // the longest line, with a CR LF end, is taken: an unknown word, cut
      {junk.substr(1) + "\r", "unknown command: " + std::string(80, 'x') + "...\n"},
  };
  for (const auto& c : cases) {
    const std::string before = Err.Text();
    Type(c.Line + "\n");
    TakeLines();
    EXPECT_EQ(Err.Text().substr(before.size()), c.Said) << c.Line.substr(0, 40);
  }
  EXPECT_EQ(MeterState.Model, 'S');
  EXPECT_EQ(MeterState.Average, AverageAuto);
  EXPECT_FALSE(Form->Closed()) << "no piece of a refused line ran";
}

// However many buffers a script asks to wait for, the wait neither ends early
// nor turns into a count that no run can reach back from.
TEST_F(RunControl, AWaitTooLongForAnyRunWaitsUntilTheEnd) {
  StartSimulated("100nF");
  for (const char* count : {"9223372036854775807", "9223372036854775806", "99999999999999999999"}) {
    ASSERT_TRUE(Buffer());
    Type(std::string("wait ") + count + "\n");
    TakeLines();
    for (int n = 0; n < 3; ++n) ASSERT_TRUE(Buffer());
    EXPECT_TRUE(Run->Waiting()) << count;
    // A fresh control for the next count: lines flow again, counted from 0.
    Run.reset();
    Input->Resume();
    Run = std::make_unique<TRunControl>(*Form, *Input, Out.Stream(), Err.Stream());
  }
  EXPECT_EQ(Err.Text(), "");
}

TEST_F(RunControl, HelpListsTheCommandsAfterTheClick) {
  StartSimulated("100nF");
  Type("HELP\n");
  TakeLines();
  ASSERT_EQ(HelpRequests.size(), 2u) << "the click asks for the contents, then the topic";
  EXPECT_EQ(HelpRequests[0].Command, HELP_CONTENTS);
  const std::string out = Out.Text();
  EXPECT_EQ(out.rfind("Commands, one a line:\n", 0), 0u) << out;
  for (const char* command : {"calibrate", "dut TEXT", "wait N", "wait-for TEXT", "quit"})
    EXPECT_NE(out.find("\n  " + std::string(command) + " "), std::string::npos) << command;
}

TEST_F(RunControl, QuitClosesTheFormAsTheWindowsCloseButtonWould) {
  StartSimulated("100nF");
  Type("quit\ndiagnostics\n");
  TakeLines();
  EXPECT_TRUE(Form->Closed());
  EXPECT_TRUE(Application.Terminated());
  EXPECT_FALSE(MeterState.DiagnosticsOpen);
}

TEST_F(RunControl, AReplayThatRanOutClosesTheRun) {
  // Two buffers and a half of a recording: two whole buffers, then the end.
  const std::uint32_t frames = 16384 * 5 / 2;
  const std::uint32_t bytes = frames * 4;
  std::ofstream wav("short.wav", std::ios::binary);
  auto u32 = [&](std::uint32_t v) { wav.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { wav.write(reinterpret_cast<const char*>(&v), 2); };
  wav << "RIFF";
  u32(36 + bytes);
  wav << "WAVEfmt ";
  u32(16);
  u16(1);
  u16(2);
  u32(44100);
  u32(44100 * 4);
  u16(4);
  u16(16);
  wav << "data";
  u32(bytes);
  wav << std::string(bytes, '\0');
  wav.close();

  std::string error;
  auto card = MakeReplayCard("short.wav", true, error);
  ASSERT_NE(card, nullptr) << error;
  StartOn(std::move(card));
  int idles = 0;
  while (!Application.Terminated() && idles++ < 20) Buffer();
  EXPECT_TRUE(Application.Terminated());
  EXPECT_EQ(Run->Delivered(), 2);
  EXPECT_EQ(Run->ExitCode(), 0);
}

TEST_F(RunControl, WithoutTheControlTheFormTakesItsBuffersAlone) {
  StartSimulated("100nF");
  Run->BufferLimit = 1;
  Run.reset();
  const auto before = MeterState.SkipBuffers;
  ASSERT_TRUE(ActiveTestCircuit().RunIdle());
  Application.ProcessMessages();
  EXPECT_EQ(MeterState.SkipBuffers, before - 1) << "the buffer reached BufferFull";
  EXPECT_FALSE(Application.Terminated());
  EXPECT_EQ(Input->OnLine, nullptr);
}

}  // namespace
