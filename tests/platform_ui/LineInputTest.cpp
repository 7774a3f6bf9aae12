#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/ui/LineInput.h"

namespace {

class LineInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ReadEnd = fds[0];
    WriteEnd = fds[1];
    Input = std::make_unique<TLineInput>(ReadEnd);
    Input->OnLine = [this](const std::string& line) {
      Lines.push_back(line);
      return TakeMore;
    };
    Input->OnEnd = [this] { ++Ends; };
  }
  void TearDown() override {
    CloseWriter();
    close(ReadEnd);
  }
  void Send(const std::string& text) {
    ASSERT_EQ(write(WriteEnd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  void CloseWriter() {
    if (WriteEnd >= 0) close(WriteEnd);
    WriteEnd = -1;
  }
  // What a loop does: deliver until nothing is left, read what is there.
  void Pump() {
    for (int round = 0; round < 1000; ++round) {
      if (Input->DeliverOne()) continue;
      pollfd watched{Input->WatchFd(), POLLIN, 0};
      if (watched.fd < 0 || poll(&watched, 1, 0) != 1) return;
      Input->ReadAvailable();
    }
  }

  int ReadEnd = -1;
  int WriteEnd = -1;
  std::unique_ptr<TLineInput> Input;
  std::vector<std::string> Lines;
  bool TakeMore = true;
  int Ends = 0;
};

TEST_F(LineInputTest, LinesLoseTheirEndsAndTheLastLineNeedsNone) {
  Send("calibrate\r\n\nwait-for calibration done\nquit");
  CloseWriter();
  Pump();
  EXPECT_EQ(Lines,
            (std::vector<std::string>{"calibrate", "", "wait-for calibration done", "quit"}));
  EXPECT_EQ(Ends, 1);
  EXPECT_TRUE(Input->Ended());
  Pump();
  EXPECT_EQ(Ends, 1);  // the end is reported once
}

TEST_F(LineInputTest, AHeldReaderGetsNothingAndNothingIsReadAheadUntilResume) {
  TakeMore = false;
  Send("wait 3\nc\nr\n");
  Pump();
  EXPECT_EQ(Lines, (std::vector<std::string>{"wait 3"}));
  EXPECT_TRUE(Input->Held());
  EXPECT_EQ(Input->WatchFd(), -1);
  EXPECT_FALSE(Input->DeliverOne());
  Input->Resume();
  TakeMore = true;
  Pump();
  EXPECT_EQ(Lines, (std::vector<std::string>{"wait 3", "c", "r"}));
  EXPECT_EQ(Input->WatchFd(), ReadEnd);  // waits for more: the writer is still there
  EXPECT_EQ(Ends, 0);
}

TEST_F(LineInputTest, AResumeInsideTheReaderWinsOverItsAnswer) {
  Input->OnLine = [this](const std::string& line) {
    Lines.push_back(line);
    Input->Resume();  // e.g. "wait 0": done before it was held
    return false;
  };
  Send("wait 0\nl\n");
  Pump();
  EXPECT_EQ(Lines, (std::vector<std::string>{"wait 0", "l"}));
}

// However a line longer than the limit arrives, none of it becomes a command:
// the tail of 64 KiB of junk followed by "log pwned.csv" must not run.
TEST_F(LineInputTest, AnOverlongLineIsRefusedWholeAndTheNextLineIsTaken) {
  const std::string longest(LongestLine, 'x');
  const struct {
    std::vector<std::string> Chunks;  // as written, one after another
    bool CloseAfter;
    std::vector<std::string> Lines;
    int Refused;
  } cases[] = {
      {{longest + "\nquit\n"}, false, {longest, "quit"}, 0},
      {{longest + "\r\nquit\n"}, false, {longest, "quit"}, 0},
      {{longest + "y\nquit\n"}, false, {"quit"}, 1},
      {{longest + "y\r\nquit\n"}, false, {"quit"}, 1},
      {{std::string(40000, 'x'), std::string(25536, 'x') + "log pwned.csv\nhelp\n"},
       false,
       {"help"},
       1},
      {{std::string(3 * LongestLine, 'x'), "\n", "r\n"}, false, {"r"}, 1},
      {{longest + "y"}, true, {}, 1},  // the last line, without an end
      {{longest}, true, {longest}, 0},
  };
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    Lines.clear();
    int refused = 0;
    Input->OnTooLong = [&refused] { ++refused; };
    for (const std::string& chunk : c.Chunks) {
      // Written in pieces no larger than a pipe holds, each read as it comes.
      for (std::size_t at = 0; at < chunk.size(); at += 4096) {
        Send(chunk.substr(at, 4096));
        Pump();
      }
    }
    if (c.CloseAfter) CloseWriter();
    Pump();
    EXPECT_EQ(Lines, c.Lines) << c.Chunks.front().size();
    EXPECT_EQ(refused, c.Refused) << c.Chunks.front().size();
  }
}

TEST_F(LineInputTest, WithoutAReaderNothingIsRead) {
  Input->OnLine = nullptr;
  Send("quit\n");
  EXPECT_EQ(Input->WatchFd(), -1);
  EXPECT_FALSE(Input->DeliverOne());
}

TEST_F(LineInputTest, ADescriptorThatIsNotOpenEndsTheInput) {
  for (int fd : {-1, 1000}) {
    TLineInput closed(fd);
    int ends = 0;
    closed.OnLine = [](const std::string&) { return true; };
    closed.OnEnd = [&] { ++ends; };
    EXPECT_EQ(closed.WatchFd(), -1);
    EXPECT_TRUE(closed.DeliverOne());
    EXPECT_EQ(ends, 1);
  }
}

}  // namespace
