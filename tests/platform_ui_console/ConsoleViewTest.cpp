#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/Application.h"
#include "platform/ui/console/ConsoleView.h"

namespace {

constexpr UINT MM_WIM_DATA = 0x3C0;

// A display of two lines over one result, as the meter has, driven by a card
// in virtual time: each buffer is a quarter of a second.
class TDemoForm : public TForm {
 public:
  TLabel InfoLabel{"InfoLabel"};
  TLabel ResultLabel{"ResultLabel"};
  TLabel HiddenLabel{"HiddenLabel"};
  std::atomic<int> Buffers{0};
  bool Closed = false;
  // What each buffer does to the form; the view is told of readings through Reading.
  std::function<void(int buffer)> OnBuffer;

  TDemoForm() {
    for (TLabel* l : {&InfoLabel, &ResultLabel, &HiddenLabel}) InsertControl(*l);
    ResultLabel.Visible = false;
    HiddenLabel.Visible = false;
    AddMessageHandler(MM_WIM_DATA, [this](const TMessage&) {
      ++Buffers;
      if (OnBuffer) OnBuffer(Buffers);
    });
    OnClose = [this](TCloseAction&) { Closed = true; };
  }

  std::optional<std::string> Display() const {
    if (ResultLabel.Visible()) return ResultLabel.Caption();
    if (!InfoLabel.Visible()) return std::nullopt;
    return InfoLabel.Caption();
  }
};

struct TPipe {
  int Read = -1;
  int Write = -1;
  TPipe() {
    int fds[2];
    if (pipe(fds) == 0) {
      Read = fds[0];
      Write = fds[1];
    }
  }
  ~TPipe() {
    CloseWrite();
    if (Read >= 0) close(Read);
  }
  void Send(const std::string& text) const {
    ASSERT_EQ(write(Write, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  void CloseWrite() {
    if (Write >= 0) close(Write);
    Write = -1;
  }
};

class ConsoleViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application.Initialize();
    Application.CreateForm(Form);
    Output = std::tmpfile();
    ASSERT_NE(Output, nullptr);
    View = std::make_unique<TConsoleView>(Application, Input.Read, Output);
    View->DisplayLine = [this] { return Form->Display(); };
    View->Clock = [this] { return Form->Buffers * 0.25; };
  }
  void TearDown() override {
    View.reset();
    for (int id : IdleIds) Application.RemoveIdleHandler(id);
    Application.DestroyForms();
    Application.ProcessMessages();
    if (Output) std::fclose(Output);
  }

  // Delivers a buffer whenever the loop is idle, up to a limit, then closes
  // the form as the buffer count option does.
  void DeliverBuffers(int limit) {
    IdleIds.push_back(Application.AddIdleHandler([this, limit] {
      if (Form->Buffers >= limit) {
        PostMessage(Form->Handle(), WM_CLOSE, 0, 0);
        return false;
      }
      if (MessageQueue::Pending() == 0) PostMessage(Form->Handle(), MM_WIM_DATA, 0, 0);
      return true;
    }));
  }

  std::vector<std::string> Printed() const {
    std::vector<std::string> lines;
    std::rewind(Output);
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, Output)) {
      std::string line = buffer;
      if (!line.empty() && line.back() == '\n') line.pop_back();
      lines.push_back(line);
    }
    return lines;
  }

  TDemoForm* Form = nullptr;
  TPipe Input;
  std::FILE* Output = nullptr;
  std::unique_ptr<TConsoleView> View;
  std::vector<int> IdleIds;
};

TEST_F(ConsoleViewTest, PrintsTheStartDisplayEachChangeOnceAndEveryReading) {
  Form->InfoLabel.Caption = "initialisation";
  Form->OnBuffer = [this](int buffer) {
    switch (buffer) {
      case 2:  // several steps of one handler make one line
        Form->InfoLabel.Caption = "adjusting";
        Form->InfoLabel.Caption = "adjusting frequency";
        break;
      case 3:  // nothing the display shows
        Form->HiddenLabel.Caption = "hidden";
        Form->InfoLabel.Caption = "adjusting frequency";
        break;
      case 4:
      case 5:  // the same reading twice is printed twice
        Form->ResultLabel.Caption = "100 nF";
        Form->ResultLabel.Visible = true;
        View->Reading();
        break;
      case 6:  // a result shown again without a reading is no new line
        Form->ResultLabel.Caption = "100 nF";
        break;
      case 7:
        Form->ResultLabel.Caption = "101 nF";
        View->Reading();
        break;
    }
  };
  DeliverBuffers(8);
  Application.Run();
  EXPECT_EQ(Printed(), (std::vector<std::string>{
                           "[   0.00 s] initialisation", "[   0.50 s] adjusting frequency",
                           "[   1.00 s] 100 nF", "[   1.25 s] 100 nF", "[   1.75 s] 101 nF"}));
  EXPECT_TRUE(Form->Closed);
}

TEST_F(ConsoleViewTest, ADisplayWithNothingToShowPrintsNothingAndTheSameTextLaterPrintsAgain) {
  Form->InfoLabel.Caption = "calibration done";
  Form->OnBuffer = [this](int buffer) { Form->InfoLabel.Visible = buffer != 1; };
  DeliverBuffers(2);
  Application.Run();
  EXPECT_EQ(Printed(), (std::vector<std::string>{"[   0.00 s] calibration done",
                                                 "[   0.50 s] calibration done"}));
}

// A script: "mark" notes the buffer it was read at, "wait N" holds the input
// until N more buffers have come, "quit" ends the run.
TEST_F(ConsoleViewTest, AScriptKeepsStepWithTheBuffersInVirtualTime) {
  std::vector<std::pair<std::string, int>> received;
  int resumeAt = -1;
  View->Input.OnLine = [&](const std::string& line) {
    received.emplace_back(line, Form->Buffers);
    if (line.starts_with("wait ")) {
      resumeAt = Form->Buffers + std::stoi(line.substr(5));
      return false;
    }
    if (line == "quit") Application.Terminate();
    return true;
  };
  Form->OnBuffer = [&](int buffer) {
    if (buffer == resumeAt) View->Input.Resume();
  };
  Input.Send("mark\nwait 3\nmark\nwait 10\nmark\nquit\nnever\n");
  DeliverBuffers(1000);
  Application.Run();
  EXPECT_EQ(
      received,
      (std::vector<std::pair<std::string, int>>{
          {"mark", 0}, {"wait 3", 0}, {"mark", 3}, {"wait 10", 3}, {"mark", 13}, {"quit", 13}}));
  EXPECT_EQ(Form->Buffers, 13);  // no buffer slipped in between a resume and the next line
  EXPECT_TRUE(Form->Closed);     // quit closes the form normally
}

TEST_F(ConsoleViewTest, TheEndOfInputComesAfterTheLastLineAndTheRunGoesOn) {
  std::vector<std::string> received;
  int endsAt = -1;
  View->Input.OnLine = [&](const std::string& line) {
    received.push_back(line);
    return true;
  };
  View->Input.OnEnd = [&] { endsAt = Form->Buffers; };
  Input.Send("dut open\r\ndut short");  // a carriage return and no last line end
  Input.CloseWrite();
  DeliverBuffers(20);
  Application.Run();
  EXPECT_EQ(received, (std::vector<std::string>{"dut open", "dut short"}));
  EXPECT_EQ(endsAt, 0);
  EXPECT_EQ(Form->Buffers, 20);
}

TEST_F(ConsoleViewTest, AClosedStandardInputEndsTheInputNotTheRun) {
  bool ended = false;
  View.reset();  // the new view must not take over the old one's loop
  View = std::make_unique<TConsoleView>(Application, -1, Output);
  View->Input.OnLine = [](const std::string&) { return true; };
  View->Input.OnEnd = [&] { ended = true; };
  DeliverBuffers(5);
  Application.Run();
  EXPECT_TRUE(ended);
  EXPECT_EQ(Form->Buffers, 5);
}

// The meter on a real card waits in poll; messages from another thread and the
// stop signals must wake it.
TEST_F(ConsoleViewTest, StopSignalsCloseTheFormNormallyAndThePreviousActionsComeBack) {
  for (int number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(number);
    if (Application.MainForm() == nullptr) {
      Application.Initialize();
      Application.CreateForm(Form);
    }
    View.reset();
    struct sigaction before {};
    sigaction(number, nullptr, &before);
    View = std::make_unique<TConsoleView>(Application, Input.Read, Output);
    std::thread card([this, number] {
      for (int i = 0; i < 3; ++i) PostMessage(Form->Handle(), MM_WIM_DATA, 0, 0);
      while (Form->Buffers < 3) std::this_thread::yield();
      kill(getpid(), number);
    });
    Application.Run();
    card.join();
    EXPECT_TRUE(Form->Closed);
    EXPECT_EQ(Form->Buffers, 3);
    View.reset();
    struct sigaction after {};
    sigaction(number, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
    Application.DestroyForms();
  }
}

// `yes | brindavel --console --fast`: lines without end, each one answered at
// once, must not hold virtual time still. Each line read puts another in, so
// the input is never empty.
TEST_F(ConsoleViewTest, AFloodOfLinesStillLetsTheCardDeliver) {
  fcntl(Input.Write, F_SETFL, O_NONBLOCK);
  const std::string line = "y\n";
  while (write(Input.Write, line.data(), line.size()) > 0) {
  }
  constexpr int Buffers = 50;
  constexpr long GiveUp = 100000;  // lines without a buffer: time stands still
  long received = 0;
  long receivedByLastBuffer = -1;
  View->Input.OnLine = [&](const std::string&) {
    if (write(Input.Write, line.data(), line.size()) < 0) ADD_FAILURE() << "the pipe is full";
    if (++received > GiveUp && Form->Buffers < Buffers) Application.Terminate();
    return true;
  };
  Form->OnBuffer = [&](int buffer) {
    if (buffer == Buffers) receivedByLastBuffer = received;
  };
  DeliverBuffers(Buffers);
  Application.Run();
  EXPECT_EQ(Form->Buffers, Buffers);
  EXPECT_TRUE(Form->Closed);
  EXPECT_GT(receivedByLastBuffer, 0) << "and the lines were read meanwhile";
  EXPECT_LE(receivedByLastBuffer, (Buffers + 1) * (LinesPerIdleTurn + 1));
}

// `brindavel --console > /dev/full`: a display nobody can read ends the run as
// a stop signal does, and says why.
TEST_F(ConsoleViewTest, ADisplayThatCannotBeWrittenClosesTheForm) {
  std::FILE* full = std::fopen("/dev/full", "w");
  if (full == nullptr) GTEST_SKIP() << "no /dev/full here";
  View.reset();
  View = std::make_unique<TConsoleView>(Application, Input.Read, full);
  View->DisplayLine = [this] { return Form->Display(); };
  Form->InfoLabel.Caption = "initialisation";
  DeliverBuffers(1000);
  Application.Run();
  EXPECT_TRUE(Form->Closed);
  EXPECT_EQ(View->WriteError(), ENOSPC);
  EXPECT_LT(Form->Buffers, 1000);
  View.reset();
  std::fclose(full);
}

TEST(ConsoleViewFormat, TimeStampsAreSevenWideWithTwoDecimalsAndAPointInAnyLocale) {
  const std::map<double, std::string> cases{{0.0, "[   0.00 s] x"},
                                            {12.34, "[  12.34 s] x"},
                                            {0.005, "[   0.01 s] x"},
                                            {1234.5, "[1234.50 s] x"},
                                            {12345.678, "[12345.68 s] x"}};
  const bool comma = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  for (const auto& [seconds, expected] : cases)
    EXPECT_EQ(TConsoleView::FormatLine(seconds, "x"), expected);
  std::setlocale(LC_ALL, "C");
  if (!comma) GTEST_SKIP() << "no comma locale to check against";
}

}  // namespace
