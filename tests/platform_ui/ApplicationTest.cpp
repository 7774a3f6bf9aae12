/*
 * Checks how the global Application creates forms, runs its message loop and asks for help.
 * TLoggingForm writes its events to the shared Log, so a test can compare their order as a whole.
 * Runs are ended by closing the main form, by Terminate from an idle handler or another thread, or
 * by a loop put in place of the built-in one. As Application, Log and MainForm outlive a test, the
 * fixture resets them around each one.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/ui/Application.h"

namespace {

// The Windows message that announces a filled recording buffer; here LParam carries just a running
// number.
constexpr UINT MM_WIM_DATA = 0x3C0;

std::vector<std::string> Log;
class TLoggingForm;
TLoggingForm* MainForm = nullptr;

class TLoggingForm : public TForm {
 public:
  TLoggingForm() {
    // Shows that CreateForm stores the form in the caller's variable before OnCreate runs, which
    // handlers that use the global pointer rely on.
    OnCreate = [this] { Log.push_back(MainForm == this ? "create, reference set" : "create"); };
    OnActivate = [] { Log.push_back("activate"); };
    OnClose = [](TCloseAction&) { Log.push_back("close"); };
    AddMessageHandler(MM_WIM_DATA, [this](const TMessage& m) {
      Log.push_back("buffer " + std::to_string(m.LParam));
      if (m.LParam == CloseAfter) Close();
    });
  }
  // The default of -1 matches none of the buffer numbers, which start at 1, so the form stays open
  // unless a test sets it.
  LPARAM CloseAfter = -1;
};

class ApplicationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log.clear();
    Application.Initialize();
  }
  void TearDown() override {
    // Handlers, the run loop and the help engine may refer to local variables of the finished
    // test, so they go before anything else runs. MainForm is cleared once its form is destroyed,
    // and the last call drains messages still waiting.
    for (int id : IdleIds) Application.RemoveIdleHandler(id);
    Application.SetRunLoop({});
    SetHelpEngine({});
    Application.HelpFile.clear();
    Application.DestroyForms();
    MainForm = nullptr;
    Application.ProcessMessages();
  }
  std::vector<int> IdleIds;
};

TEST_F(ApplicationTest, RunActivatesOnceDeliversAndEndsWhenTheMainFormCloses) {
  Application.CreateForm(MainForm);
  // This form is not stored in MainForm and so logs plain "create". The first form created remains
  // the main one.
  auto& second = Application.CreateForm<TLoggingForm>();
  EXPECT_EQ(Application.MainForm(), MainForm);
  MainForm->CloseAfter = 3;
  // A card in virtual time delivers when the loop has nothing else to do.
  LPARAM next = 1;
  // Posts one number per idle turn and returns true while there was work. It could go on to 5, but
  // buffer 3 closes the main form, so 4 and 5 must not appear in the log.
  IdleIds.push_back(Application.AddIdleHandler([&] {
    if (next > 5) return false;
    PostMessage(MainForm->Handle(), MM_WIM_DATA, 0, next++);
    return true;
  }));
  Application.Run();
  EXPECT_EQ(Log, (std::vector<std::string>{"create, reference set", "create", "activate",
                                           "buffer 1", "buffer 2", "buffer 3", "close"}));
  EXPECT_TRUE(MainForm->Closed());
  EXPECT_FALSE(second.Closed());  // only the main form ends the run
}

TEST_F(ApplicationTest, TerminateEndsTheLoopAndTheMainFormStillCloses) {
  Application.CreateForm(MainForm);
  IdleIds.push_back(Application.AddIdleHandler([] {
    Application.Terminate();
    return false;
  }));
  Application.Run();
  EXPECT_EQ(Log, (std::vector<std::string>{"create, reference set", "activate", "close"}));
}

TEST_F(ApplicationTest, TerminateFromAnotherThreadWakesTheWaitingLoop) {
  Application.CreateForm(MainForm);
  std::thread stopper([] {
    // The pause gives Run time to reach its wait with nothing to do. If Terminate did not wake it,
    // Run would not return and the test would hang.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Application.Terminate();
  });
  Application.Run();
  stopper.join();
  EXPECT_TRUE(MainForm->Closed());
}

TEST_F(ApplicationTest, AViewsLoopReplacesTheHeadlessOne) {
  Application.CreateForm(MainForm);
  bool shownBeforeLoop = false;
  Application.SetRunLoop([&](TApplication& app) {
    // Run must have shown and activated the main form before it hands control to the replacement
    // loop. That loop ends because closing the main form sets Terminated.
    shownBeforeLoop = MainForm->Visible() && MainForm->Active();
    PostMessage(MainForm->Handle(), WM_CLOSE, 0, 0);  // the user closes the window
    while (!app.Terminated()) app.ProcessMessages();
  });
  Application.Run();
  EXPECT_TRUE(shownBeforeLoop);
  EXPECT_EQ(Log, (std::vector<std::string>{"create, reference set", "activate", "close"}));
}

TEST_F(ApplicationTest, HelpJumpAsksForTheContentsThenTheTopic) {
  struct Request {
    HWND Window;
    std::string File;
    UINT Command;
    std::string Macro;
  };
  std::vector<Request> requests;
  bool contentsShown = true;
  SetHelpEngine([&](HWND w, const std::string& file, UINT command, std::uintptr_t data) {
    // For HELP_COMMAND the data is the address of the macro's text, which is copied here so that
    // the record does not depend on the pointer later.
    std::string macro = command == HELP_COMMAND ? reinterpret_cast<const char*>(data) : "";
    requests.push_back({w, file, command, macro});
    // Fails only a contents request, and only once contentsShown has been cleared, to test a jump
    // whose first step is refused.
    return command != HELP_CONTENTS || contentsShown;
  });
  Application.CreateForm(MainForm);

  EXPECT_FALSE(Application.HelpJump(""));  // no help file: the engine is not asked
  EXPECT_TRUE(requests.empty());

  Application.HelpFile = "BRINDAVEL.hlp";
  EXPECT_TRUE(Application.HelpJump(""));
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].Command, HELP_CONTENTS);
  EXPECT_EQ(requests[0].File, "BRINDAVEL.hlp");
  EXPECT_EQ(requests[0].Window, MainForm->Handle());
  EXPECT_EQ(requests[1].Command, HELP_COMMAND);
  EXPECT_EQ(requests[1].Macro, "JumpID(\"\",\"\")");

  contentsShown = false;
  requests.clear();
  EXPECT_FALSE(Application.HelpJump(""));
  EXPECT_EQ(requests.size(), 1u);  // no topic after a failed contents page

  SetHelpEngine({});
  EXPECT_FALSE(Application.HelpCommand(HELP_CONTENTS, 0));  // no engine installed
}

}  // namespace
